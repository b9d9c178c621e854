#include "isofs/rockridge/GenRockRidgeInfo.h"

#include <sys/stat.h>

#include <algorithm>

#include "common/Arithmetic.h"
#include "pal/DebugOut.h"

namespace vesk {
namespace {

constexpr std::uint32_t kReadOnlyFolder = S_IFDIR | 0555;
constexpr std::uint32_t kReadOnlyFile = S_IFREG | 0444;

// The bytes of as many whole entries from the front as fit into `room`.
std::size_t SizeOfEntriesWithin(std::span<const unsigned char> entries, int room) {
    int size = 0;
    while (size < std::ssize(entries) && size + entries[size + SuspEntry::kLengthOffset] <= room) {
        size += entries[size + SuspEntry::kLengthOffset];
    }
    return size;
}

}  // namespace

GenRockRidgeInfo::GenRockRidgeInfo(DirRcd* record, int skip, SUSPManager* manager)
    : m_record(record), m_manager(manager), m_skip(skip) {
    m_entries.reserve(DirRcd::kLongest);
}

void GenRockRidgeInfo::AddSUSPRecord(const SuspEntry& entry) {
    const std::size_t end = m_entries.size();
    m_entries.resize(end + entry.length());
    entry.dump(&m_entries[end]);
}

DirRcd* GenRockRidgeInfo::UpdateUseArea() {
    const int room = maxSULength();
    const std::size_t kept = SizeOfEntriesWithin(m_entries, room - SuspCE::kLength);
    const Entries rest = Entries(m_entries).subspan(kept);
    const bool continues = !rest.empty() && m_manager;
    if (continues && room < SuspCE::kLength) return nullptr;

    unsigned char* end = std::copy_n(m_entries.begin(), kept, GetSUSPStart());
    if (continues) {
        if (m_areas.empty()) TakeContinuationAreas(rest);
        WriteContinuation(end, rest);
    }
    SetSUSPLength(kept + (continues ? SuspCE::kLength : 0));
    return m_record;
}

unsigned char* GenRockRidgeInfo::GetSystemUseStart() const {
    return m_record->Bytes() +
           RoundUpToMultiple(DirRcd::kFixedSize + m_record->identifierLength, 2);
}

int GenRockRidgeInfo::maxSULength() const {
    return std::max<int>(DirRcd::kLongest - (GetSUSPStart() - m_record->Bytes()), 0);
}

void GenRockRidgeInfo::SetSUSPLength(std::size_t length) {
    m_record->length = GetSUSPStart() - m_record->Bytes() + length;
    m_record->PadToEven();
}

// What exceeds a sector becomes a chain of areas, each but the last ending in a link to the next.
void GenRockRidgeInfo::TakeContinuationAreas(Entries rest) {
    while (rest.size() > kSectorSize) {
        const std::size_t size = SizeOfEntriesWithin(rest, kSectorSize - SuspCE::kLength);
        m_areas.push_back(m_manager->GetContinuationArea(size + SuspCE::kLength));
        rest = rest.subspan(size);
    }
    m_areas.push_back(m_manager->GetContinuationArea(rest.size()));
}

void GenRockRidgeInfo::WriteContinuation(unsigned char* link, Entries rest) {
    for (const SUSPManager::ContinuationArea& area : m_areas) {
        SuspCE(m_manager->GetCASector(area), SUSPManager::GetCAOffset(area), area.size).dump(link);
        const std::size_t size = &area == &m_areas.back() ? area.size : area.size - SuspCE::kLength;
        link = std::copy_n(rest.begin(), size, m_manager->BytesOf(area));
        rest = rest.subspan(size);
    }
}

void GenRockRidgeInfo::AddAttributes(const CRockRidgeInfo* info, int links) {
    if (info) {
        AddSUSPRecord(SuspPX(info->GetMode(), links, info->GetUID(), info->GetGID()));
        return;
    }
    const bool isFolder = m_record->flags & DirRcd::kDirectory;
    AddSUSPRecord(SuspPX(isFolder ? kReadOnlyFolder : kReadOnlyFile, links, 0, 0));
}

GenRockRidgeInfo_None::GenRockRidgeInfo_None(DirRcd* record, int skip, int links,
                                             const CRockRidgeInfo* info)
    : GenRockRidgeInfo(record, skip, nullptr) {
    AddAttributes(info, links);
}

// Readers that meet two PX entries take either, so there is one.
GenRockRidgeInfo_Identifier::GenRockRidgeInfo_Identifier(DirRcd* record, SUSPManager* manager,
                                                         int skip, bool isXA,
                                                         const CRockRidgeInfo* info, int links)
    : GenRockRidgeInfo(record, skip, manager) {
    const SuspSP sharingProtocol(skip);
    AddSUSPRecord(sharingProtocol);
    if (isXA) {
        // Readers skip the CD-XA field here too, though there is none: some from the start of the
        // area and some from behind SP. An entry has to start at either place.
        AddSUSPRecord(SuspPD(skip - sharingProtocol.length()));
        AddSUSPRecord(SuspPD(sharingProtocol.length()));
    }
    if (record->flags & DirRcd::kDirectory) {
        AddAttributes(info, links);
    } else {
        CDebugOut::DummyOut("Not called correctly. Should be called when creating the root dir!\n");
    }
    AddSUSPRecord(SuspER(
        "RRIP_1991A",
        "THE ROCK RIDGE INTERCHANGE PROTOCOL PROVIDES SUPPORT FOR POSIX FILE SYSTEM SEMANTICS.",
        "PLEASE CONTACT DISC PUBLISHER FOR SPECIFICATION SOURCE. SEE PUBLISHER IDENTIFIER IN "
        "PRIMARY VOLUME DESCRIPTOR FOR CONTACT INFORMATION.",
        1));
}

}  // namespace vesk
