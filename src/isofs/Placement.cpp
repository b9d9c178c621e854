// Giving every fork its place in the sector map.
#include <algorithm>
#include <limits>

#include "isofs/ISOErrors.h"
#include "isofs/ISOTransferItem.h"
#include "pal/DebugOut.h"

namespace vesk {
namespace {

constexpr ErrorOrigin kNoRoomForResourceFork{kISOSource, 1831};
constexpr ErrorOrigin kNoRoomForDataFork{kISOSource, 1858};
constexpr ErrorOrigin kGroupTooLarge{kISOSource, 1894};
constexpr ErrorOrigin kNoRoomForGroup{kISOSource, 1912};
constexpr ErrorOrigin kHostThrew{kISOSource, 1932};
constexpr ErrorOrigin kNegativeLength{kISOSource, 1820};
constexpr ErrorOrigin kForkTooLarge{kISOSource, 1822};
constexpr ErrorOrigin kGroupNotFull{kISOSource, 1898};
constexpr ErrorOrigin kListedTwice{kISOSource, 1940};
constexpr int kCannotAssignSector = -20;

}  // namespace

int CheckForkLengths(CFileItem& file) {
    // A directory record holds a length in 32 bits, so 4294967295 bytes still pass and 4294967296
    // do not.
    constexpr long long kLongestFork = std::numeric_limits<std::uint32_t>::max();
    if (file.dataLength() < 0 || file.dirRecordDataLength() < -1) {
        return ReportFailure("A file has a negative length", file, kNegativeLength);
    }
    if (std::max({file.dataLength(), file.rsrcLength(), file.dirRecordDataLength()}) >
        kLongestFork) {
        return ReportFailure("A file of an ISO 9660 volume must be smaller than 4 GiB", file,
                             kForkTooLarge);
    }
    return 0;
}

CFileItem* CISOTransferItem::firstData_proxy(DataQueryMode mode, void* user) {
    return static_cast<CISOTransferItem*>(user)->firstData(mode);
}

CFileItem* CISOTransferItem::firstData(DataQueryMode mode) {
    if (!isoCompilation) return nullptr;
    return mode == kDataList0 ? isoCompilation->GetFirstDataItem0()
                              : isoCompilation->GetFirstDataItem1();
}

void CISOTransferItem::resetFileStarts(const Gen2FEProcRec& record) {
    for (CFileItem* file = CallFirstData(record, kDataList1); file; file = file->nextData()) {
        if (file->isDataFixed() == kNotFixed) *file->dataStartSec() = 0;
        if (file->isRsrcFixed() == kNotFixed) *file->rsrcStartSec() = 0;
    }
}

// The sector map searches onwards from its last reservation, so list order decides the order of
// the forks it places, and a file's resource fork comes before its data fork. Starts of unfixed
// forks count from the start of the data area until Relocate makes them absolute. `group` outlives
// each pass of the loop because several files fill one group.
int CISOTransferItem::InquireSizeOfData() {
    InterleavedGroup group;
    try {
        if (int result = ListDataFiles()) return result;
        for (CFileItem* file : m_dataFiles) {
            progress->ShowNextStep();
            if (int result = CheckForkLengths(*file)) return result;
            if (int result = PlaceResourceFork(*file)) return result;
            if (int result = PlaceDataFork(*file, group)) return result;
        }
    } catch (const char*) {
        ReportFailure("cannot assign sector, i.e. compilation to large", kHostThrew);
        return kCannotAssignSector;
    }
    // Members still waiting have no start yet, because a group gets its sectors only when its last
    // file joins.
    if (group.members.empty()) return 0;
    return ReportFailure("An interleaved group has fewer files than its gap leaves room for",
                         *group.members.front(), kGroupNotFull);
}

int CISOTransferItem::ListDataFiles() {
    for (const DataQueryMode list : {kDataList0, kDataList1}) {
        for (CFileItem* file = CallFirstData(procRec, list); file; file = file->nextData()) {
            m_dataFiles.push_back(file);
        }
    }
    // The multisession sector points at these, so they are on the disc even if no list has them.
    for (CFileItem* file :
         {isoCompilation->GetMultiSessionInfoItem(), isoCompilation->GetRollbackItem()}) {
        if (file && std::ranges::count(m_dataFiles, file) == 0) m_dataFiles.push_back(file);
    }

    // The copy is sorted by address for IsDataFile, while m_dataFiles keeps the list order for
    // placing. Sorting also brings equal pointers together; a file listed twice would be placed
    // twice and have its start moved twice in relocation.
    m_dataFilesByAddress = m_dataFiles;
    std::ranges::sort(m_dataFilesByAddress);
    const auto twice = std::ranges::adjacent_find(m_dataFilesByAddress);
    if (twice == m_dataFilesByAddress.end()) return 0;
    return ReportFailure("A file is in both of the compilation's data lists", **twice,
                         kListedTwice);
}

bool CISOTransferItem::IsDataFile(CFileItem* file) const {
    return std::ranges::binary_search(m_dataFilesByAddress, file);
}

int CISOTransferItem::PlaceResourceFork(CFileItem& file) {
    std::int32_t& start = *file.rsrcStartSec();
    // A fixed fork takes no room in the map. An empty fork without a fixed place keeps the start
    // it has, and RelocateFileStarts passes over it too.
    if (file.isRsrcFixed() != kNotFixed) {
        start = file.fixedRsrcStartSec();
    } else if (file.rsrcLength() > 0 &&
               !sectorMap->AllocateSpace(kNotFixed, start, file.rsrcLength())) {
        return ReportISOOutOfMemory(kNoRoomForResourceFork);
    }
    return 0;
}

int CISOTransferItem::PlaceDataFork(CFileItem& file, InterleavedGroup& group) {
    const FixedSECNOType kind = file.isDataFixed();
    std::int32_t& start = *file.dataStartSec();
    if (kind != kNotFixed) start = file.fixedDataStartSec();
    // Of the fixed kinds, only kReservedInSession goes on to claim sectors in the map.
    if (kind != kNotFixed && kind != kReservedInSession) return 0;
    if (file.unitSize() != 0) return AddToGroup(file, group);

    file.LockFileItem(1);
    // An empty fork succeeds too: it gets a start but no sectors, so the next fork may begin at
    // the same one.
    if (sectorMap->AllocateSpace(kind, start, file.dataLength())) return 0;
    CDebugOut::DummyOut("WARNING: File was not allocated ! start sector: %d\n", start);
    return ReportISOOutOfMemory(kNoRoomForDataFork);
}

// Collects files until the group is full, then reserves one run for all of them. The first
// member's unit and gap set the count and the step: a unit and a gap of 16384 bytes make 16384 /
// 16384 + 1 = 2 members, whose starts lie 16384 / 2048 = 8 sectors apart.
int CISOTransferItem::AddToGroup(CFileItem& file, InterleavedGroup& group) {
    const long long unit = file.unitSize();
    if (group.members.empty()) {
        group = {{}, file.gapSize() / unit + 1, 0};
        if (group.memberCount < 1 || group.memberCount > InterleavedGroup::kMostMembers) {
            return ReportISOError<CISO9660GeneratorGroupOverflowError>(kGroupTooLarge, &file);
        }
    }
    const long long length = RoundUpToMultiple(file.dataLength(), kSectorSize);
    // Gaps stretch each file, and each member starts one unit after the one before. With 2 members
    // and units of 16384 bytes, a first file of 100000 bytes rounds up to 100352 and needs 200704;
    // a second of 20000 rounds up to 20480 and needs 40960 + 16384 = 57344. The extent is the
    // larger, 200704.
    group.extent =
        std::max(group.extent, group.memberCount * length + unit * std::ssize(group.members));
    group.members.push_back(&file);
    if (std::ssize(group.members) < group.memberCount) return 0;

    std::int32_t start = 0;
    if (!sectorMap->AllocateSpace(kNotFixed, start, group.extent)) {
        return ReportISOOutOfMemory(kNoRoomForGroup);
    }
    const long long step = group.members.front()->unitSize() / kSectorSize;
    for (int i = 0; i < group.memberCount; ++i) {
        *group.members[i]->dataStartSec() = start + i * step;
    }
    group.members.clear();
    return 0;
}

}  // namespace vesk
