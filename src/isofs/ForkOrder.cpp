// Which forks the ISO item writes, in which order, and with which sub-headers.
#include <algorithm>

#include "common/Fork.h"
#include "isofs/ISOErrors.h"
#include "isofs/ISOTransferItem.h"
#include "pal/DebugOut.h"

namespace vesk {
namespace {

constexpr ErrorOrigin kForkOutsideData{kISOSource, 2740};
constexpr ErrorOrigin kForksOverlap{kISOSource, 2742};
constexpr ErrorOrigin kNothingBehindData{kISOSource, 1870};

PlacedFork ForkOf(CFileItem& file, ForkType type) {
    // A negative length becomes 0, so the tests below need only look for 0.
    return {&file, type, StartOfFork(file, type), std::max(LengthOfFork(file, type), 0LL)};
}

}  // namespace

// Collects the forks that this item writes, by first sector. The sort is stable, so at equal
// starts a file's resource fork stays ahead of its data fork. A misplaced fork ends the run even
// if it is not ours to write.
int CISOTransferItem::OrderForks() {
    for (CFileItem* file : m_dataFiles) {
        for (const ForkType type : {kResourceFork, kDataFork}) {
            const PlacedFork fork = ForkOf(*file, type);
            if (int result = CheckPlaceBehindData(fork)) return result;
            if (IsOursToWrite(fork)) m_forks.push_back(fork);
        }
    }
    std::ranges::stable_sort(m_forks, {}, &PlacedFork::start);
    return CheckForksHaveRoom();
}

bool CISOTransferItem::IsOursToWrite(const PlacedFork& fork) const {
    const FixedSECNOType kind = PlacementOfFork(*fork.file, fork.type);
    if (fork.length == 0) return fork.type == kDataFork && kind == kNotFixed;

    // End is the first sector behind the fork. With a session start of 1000, a fork of 100 sectors
    // at 900 ends at 1000 and is an earlier session's; with a volume of 5000 sectors, one at 6000
    // is a later track's.
    const bool inEarlierSession = fork.start < 0 || fork.End() <= sessionStart;
    const bool inLaterTrack = fork.start >= sessionStart + volumeBytes / kSectorSize;
    return !inEarlierSession && !IsInExtraArea(fork) && !inLaterTrack;
}

bool CISOTransferItem::IsInExtraArea(const PlacedFork& fork) const {
    // Without extra bytes, no fork that has a length can pass both tests.
    return fork.start >= EndOfData() && fork.End() <= EndOfData() + extraBytes / kSectorSize;
}

// What lies behind the data area is the extra area's to write. Anywhere else, nothing would write
// the fork, and its record would point at zeros.
int CISOTransferItem::CheckPlaceBehindData(const PlacedFork& fork) const {
    if (fork.length == 0 || PlacementOfFork(*fork.file, fork.type) != kAfterDataArea ||
        IsInExtraArea(fork)) {
        return 0;
    }
    return ReportFailure(
        "A file is placed behind the data area, where this image has no room for it", *fork.file,
        kNothingBehindData);
}

int CISOTransferItem::CheckForksHaveRoom() {
    // A boot image takes the first sectors of the data: with data from 200 and an image of 4
    // sectors, files may start at 204.
    const long long firstFree =
        startOfData() + (bootImageItem ? SectorsFor(bootImageItem->dataLength()) : 0);
    const PlacedFork* previous = nullptr;
    for (const PlacedFork& fork : m_forks) {
        // The members of a group lie within each other on purpose.
        if (fork.length == 0 || fork.IsInterleaved()) continue;
        if (fork.start < firstFree || fork.End() > EndOfData()) {
            return ReportISOError<CISO9660GeneratorIllegalFileStartError>(kForkOutsideData,
                                                                          fork.file);
        }
        // One neighbour is enough to compare with, because the forks are sorted by start and those
        // checked before do not overlap. A start equal to the previous end is allowed.
        if (previous && fork.start < previous->End()) {
            return ReportFailure("Two files would share a sector\n" + NameOf(*previous->file),
                                 *fork.file, kForksOverlap);
        }
        previous = &fork;
    }
    return 0;
}

// Enters all sectors of both forks under the file's number, not just the last one. Empty forks and
// those with a negative start are left out.
void CISOTransferItem::setEofBitOfLastSectorOfFileInSubHeaderMap(CFileItem& file) {
    const auto number = static_cast<std::uint8_t>(file.fileNumber());
    for (const ForkType type : {kDataFork, kResourceFork}) {
        const PlacedFork fork = ForkOf(file, type);
        if (fork.length == 0 || fork.start < 0 || fork.End() > kLastSectorNumber) continue;
        const auto last = static_cast<std::int32_t>(fork.End() - 1);
        if (type == kDataFork) {
            CDebugOut::DummyOut("FileItem into SubHeaderMap: from BLK %i to BLK %i\n", fork.start,
                                last);
        }
        // The end of the range is exclusive. A fork of three sectors at 100 has its last at 102,
        // so 100 and 101 get the plain sub-header and 102 the one with the end-of-file bit. With a
        // single sector this range is empty.
        subHeaderMap->Insert(fork.start, last, CDataSubHeader(number, 0, 0));
        setSubHeaderAt(last, CDataSubHeader(number, 0, CSubHeader::kEndOfFile));
    }
}

void CISOTransferItem::setSubHeaderAt(std::int32_t sector, const CSubHeader& subHeader) {
    subHeaderMap->Insert(sector, sector + 1, subHeader);
}

}  // namespace vesk
