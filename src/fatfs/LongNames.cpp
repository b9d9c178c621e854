// The long names of a directory.
#include <algorithm>
#include <array>
#include <bit>

#include "common/Arithmetic.h"
#include "common/HostTree.h"
#include "common/text/CodePages.h"
#include "common/text/Surrogates.h"
#include "fatfs/Directory.h"
#include "pal/DebugOut.h"

namespace vesk {
namespace {

constexpr int kLongestName = 255;
constexpr int kMostParts = DivideRoundingUp(kLongestName, LFNDirBlock::kUnits);

// The start of the name that FAT has room for. It never ends between the halves of a character.
std::span<const unsigned short> StoredUnits(const CBasicString<unsigned short>& name) {
    const unsigned short* units = name;
    int length = name.GetLength();
    if (length > kLongestName) length = kLongestName - StartsWithPair(units + kLongestName - 1);
    return {units, units + length};
}

// Ties the parts of a long name to the entry that they belong to.
std::uint8_t ChecksumOf(const ShortName& name) {
    std::uint8_t sum = 0;
    for (const char byte : name.Bytes()) sum = std::rotr(sum, 1) + static_cast<std::uint8_t>(byte);
    return sum;
}

// Moves as many units as fit from the front of `rest` into the field.
void FillField(std::span<LittleEndian<std::uint16_t>> field,
               std::span<const unsigned short>& rest) {
    const std::size_t count = std::min(field.size(), rest.size());
    std::copy_n(rest.begin(), count, field.begin());
    rest = rest.subspan(count);
}

}  // namespace

CFSStructureFATDirectory::LongName CFSStructureFATDirectory::GetOriginalName(const Entry& entry) {
    return TextOfJolietName<unsigned short>(
        CEntryName(*entry.item, CFileSystemNameBuffer::kJoliet).Buffer());
}

int CFSStructureFATDirectory::GetNumLFNEntries(const Entry& entry) {
    return DivideRoundingUp(StoredUnits(GetOriginalName(entry)).size(), LFNDirBlock::kUnits);
}

int CFSStructureFATDirectory::DumpLongName(IFSDumpInterface& sink, const LongName& name,
                                           const ShortName& alias) {
    const std::uint8_t checksum = ChecksumOf(alias);
    std::array<LFNDirBlock, kMostParts> blocks;
    int count = 0;
    for (Units rest = StoredUnits(name); !rest.empty(); ++count) {
        const Units part = ExtractNextLFNPart(rest);
        blocks[count] = CreateLFNEntry(part, count + 1, /*isLast=*/rest.empty(), checksum);
    }
    while (count > 0) {
        if (int result = DumpRecord(sink, blocks[--count])) return result;
    }
    return 0;
}

CFSStructureFATDirectory::Units CFSStructureFATDirectory::ExtractNextLFNPart(Units& rest) {
    const Units part = rest.first(std::min<std::size_t>(rest.size(), LFNDirBlock::kUnits));
    rest = rest.subspan(part.size());
    CDebugOut::DummyOut("Split LFN Part: '%s'+'%s'\n", part, rest);
    return part;
}

LFNDirBlock CFSStructureFATDirectory::CreateLFNEntry(Units part, int sequence, bool isLast,
                                                     std::uint8_t checksum) {
    LFNDirBlock block{};
    block.sequence =
        (sequence & LFNDirBlock::kSequenceMask) | (isLast ? LFNDirBlock::kLastPart : 0);
    block.attributes = kLongNameAttributes;
    block.checksum = checksum;
    // A part that ends within its entry is followed by a terminator and then by filler, and some
    // readers refuse the whole volume if the filler is anything else.
    std::array<unsigned short, LFNDirBlock::kUnits> units;
    units.fill(LFNDirBlock::kFiller);
    std::ranges::copy(part, units.begin());
    if (part.size() < units.size()) units[part.size()] = LFNDirBlock::kTerminator;

    Units rest = units;
    FillField(block.units1To5, rest);
    FillField(block.units6To11, rest);
    FillField(block.units12To13, rest);
    return block;
}

}  // namespace vesk
