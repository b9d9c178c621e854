/*
 * Measures and writes the directory records of one folder. Each added child raises a running byte
 * count at once, so the length is known without a dump, and the position of whatever follows the
 * folder rests on it. DumpStructure later emits links, children, end mark and padding in that
 * order, and must come to the same number of bytes. The set of used 8.3 names serves a single
 * dump.
 */
#include "fatfs/Directory.h"

#include <ctime>

#include "common/text/CodePages.h"
#include "pal/DebugOut.h"

namespace vesk {
namespace {

constexpr int kFixedEntries = 3;  // '.', '..' and the end mark.
constexpr ShortName kSelfName{SpacePadded<8>("."), SpacePadded<3>("")};
constexpr ShortName kParentName{SpacePadded<8>(".."), SpacePadded<3>("")};

constexpr int kTmFirstYear = 1900;
constexpr int kFirstYear = 1980;
constexpr int kLastYear = 2107;

// Seconds are kept in steps of two: 13:45:31 gives 26624 + 1440 + 15 = 28079, which reads back as
// 13:45:30.
constexpr std::uint16_t TimeWord(int hour, int minute, int second) {
    return hour << 11 | minute << 5 | second / 2;
}

// The year takes the bits from 9 up: 15 March 2024 gives 44 * 512 + 3 * 32 + 15 = 22639. A year
// before 1980 would come out negative, so the caller clamps first.
constexpr std::uint16_t DateWord(int year, int month, int day) {
    return (year - kFirstYear) << 9 | month << 5 | day;
}

CPortableTime TimeOf(CFileSystemItem& item) {
    std::tm time{};
    item.getEntryTime(&time);
    return {static_cast<unsigned int>(time.tm_year) + kTmFirstYear,
            time.tm_mon + 1,
            time.tm_mday,
            time.tm_hour,
            time.tm_min,
            time.tm_sec};
}

}  // namespace

long long CFSStructureFATDirectory::GetFATItemLength() {
    return kFixedEntries * kDirBlockSize + m_sizeOfEntries;
}

int CFSStructureFATDirectory::AddDirectoryEntry(CFSStructureFATItem* structure,
                                                CFileSystemItem* item) {
    if (!structure || !item) return 0;
    m_entries.push_back({structure, item});
    // Counted with the name that the item has now; the dump asks for the name again, and a longer
    // one would no longer fit the layout.
    m_sizeOfEntries += GetDirEntrySize(m_entries.back());
    return 1;
}

int CFSStructureFATDirectory::DumpStructure(IFSDumpInterface& sink) {
    // A dump that failed halfway has left its names here, and they would force other aliases on
    // this one.
    m_usedNames = {};
    if (int result = CreateBackAndSelfLinks(sink)) return result;
    // Must precede the first child, or an alias made for it could take the name that a later child
    // spells out itself.
    ReserveLongNames();
    for (const Entry& entry : m_entries) {
        if (int result = DumpDirEntry(sink, entry)) return result;
    }
    m_usedNames = {};  // Or the names of all directories would pile up.
    if (int result = CreateEndOfDirMarker(sink)) return result;
    return PadFATItem(sink);
}

int CFSStructureFATDirectory::CreateBackAndSelfLinks(IFSDumpInterface& sink) {
    const auto dumpLink = [&](const ShortName& name, CFSStructureFATItem* target) {
        DirBlock link = CreateDirBlock(name, kDirectoryAttribute, CPortableTime::GetCurrentTime());
        link.firstCluster = target ? target->GetStartCluster() : 0;
        return DumpRecord(sink, link);
    };
    if (int result = dumpLink(kSelfName, this)) return result;
    return dumpLink(kParentName, m_parent);
}

int CFSStructureFATDirectory::DumpDirEntry(IFSDumpInterface& sink, const Entry& entry) {
    const LongName longName = GetOriginalName(entry);
    const ShortName name =
        GetShortFileName(ConvertPortableStringType<unsigned short, char>(longName));
    CDebugOut::DummyOut("Resulting filename is '%s%s%s'\n", name.base,
                        name.extension.front() == ' ' ? "" : ".", name.extension);

    const bool isFile = entry.item->getDataRef() != nullptr;
    DirBlock block = CreateDirBlock(name, isFile ? 0 : kDirectoryAttribute, TimeOf(*entry.item));
    const long long length = entry.structure->GetFATItemLength();
    if (isFile) block.size = length;
    // For an empty file GetStartCluster would give the cluster of the next item, so the field
    // stays 0.
    if (length > 0) block.firstCluster = entry.structure->GetStartCluster();

    if (int result = DumpLongName(sink, longName, name)) return result;
    return DumpRecord(sink, block);
}

int CFSStructureFATDirectory::CreateEndOfDirMarker(IFSDumpInterface& sink) {
    // A reader stops at a record whose name starts with a zero byte.
    return DumpRecord(sink, DirBlock{});
}

int CFSStructureFATDirectory::GetDirEntrySize(const Entry& entry) {
    return (GetNumLFNEntries(entry) + 1) * kDirBlockSize;
}

DirBlock CFSStructureFATDirectory::CreateDirBlock(const ShortName& name, std::uint8_t attributes,
                                                  const CPortableTime& time) {
    std::uint16_t timeWord = 0;
    std::uint16_t dateWord = 0;
    CalculateDateAndTime(time, timeWord, dateWord);

    DirBlock block{};
    block.name = name;
    block.attributes = attributes;
    block.time = timeWord;
    block.date = dateWord;
    return block;
}

void CFSStructureFATDirectory::CalculateDateAndTime(const CPortableTime& when, std::uint16_t& time,
                                                    std::uint16_t& date) {
    std::tm local;
    when.GetLocalTm(&local);
    // tm_year counts from 1900, so 80 to 207 passes unchanged; less 80, that is the 0 to 127 that
    // seven bits hold.
    if (local.tm_year < kFirstYear - kTmFirstYear) {
        time = TimeWord(0, 0, 0);
        date = DateWord(kFirstYear, 1, 1);
    } else if (local.tm_year > kLastYear - kTmFirstYear) {
        time = TimeWord(23, 59, 59);
        date = DateWord(kLastYear, 12, 31);
    } else {
        time = TimeWord(local.tm_hour, local.tm_min, local.tm_sec);
        date = DateWord(local.tm_year + kTmFirstYear, local.tm_mon + 1, local.tm_mday);
    }
}

}  // namespace vesk
