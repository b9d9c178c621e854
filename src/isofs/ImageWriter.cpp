// A pass through the prepared image: every sector once, in ascending order.
#include "common/Phase.h"
#include "isofs/ISOErrors.h"
#include "isofs/ISOTransferItem.h"

namespace vesk {
namespace {

constexpr ErrorOrigin kInterleaved{kISOSource, 2757};

}  // namespace

int CISOTransferItem::Write(CProgress* passProgress) {
    if (!prepared) return -1;

    progress = passProgress;
    fillMode = 0;
    // Each pass resets the position and fillMode, so the item can be written again after
    // RealDoCaching has run a pass of its own.
    currentSector = sessionStart;
    RewindUnfinishedCache();
    const CPhase phase(progress, kPhaseWritingISO);
    const int result = writeISO();
    progress = nullptr;
    return result;
}

int CISOTransferItem::writeISO() {
    if (int result = WriteSystemArea(0, kSystemAreaSectors)) return result;
    currentSector = startOfVeskMSInfo();
    if (int result = CreateVeskMSInfo(isoCompilation)) return result;
    for (const SectorList* list : ListsInDiscOrder()) {
        if (int result = writeSectorList(*list)) return result;
    }
    // The boot image comes ahead of the forks in the data area and needs its own step, since
    // writeFiles walks m_forks alone.
    if (bootImageItem && !WriteFork(*bootImageItem, kDataFork, bootImageItem->dataLength())) {
        return 1;
    }
    if (int result = writeFiles()) return result;
    if (int result = WriteMoreVirtualStuffWithIncrease(progress)) return result;
    fillMode = 1;
    // With sessionStart 1000, totalSectors 600 and currentSector 1550, 50 sectors of zeros remain
    // to be written.
    return WriteZeroSectors(sessionStart + totalSectors - currentSector);
}

int CISOTransferItem::WriteSystemArea(int /*first*/, int count) { return WriteZeroSectors(count); }

int CISOTransferItem::WriteMoreVirtualStuffWithIncrease(CProgress* passProgress) {
    const int result = WriteMoreVirtualStuff(passProgress);
    // WriteMoreVirtualStuff does not count its sectors. Without this step the final padding would
    // be too long by the extra area.
    currentSector += extraBytes / kSectorSize;
    return result;
}

int CISOTransferItem::writeSectors(unsigned char* bytes, int count, int isMode2) {
    return ConvertAndWrite(bytes, count * (isMode2 ? kMode2BlockSize : kSectorSize), isMode2);
}

// A count of zero or less writes nothing and returns 0, so callers can pass a plain difference of
// two positions.
int CISOTransferItem::WriteZeroSectors(long long count) {
    for (; count > 0; --count) {
        if (int result = writeSectors(zeroSector.data(), 1, 0)) return result;
    }
    return 0;
}

int CISOTransferItem::writeSectorList(const SectorList& list) {
    for (std::int32_t i = 0; i < NoOfSectorsInList(list); ++i) {
        if (int result = writeSectors(list->GetData(i), 1, 0)) return result;
    }
    return 0;
}

int CISOTransferItem::writeFiles() {
    m_nextFork = 0;
    int error = 0;
    // Null ends the loop both behind the last fork and after a failed fill. The error value tells
    // which: it is 0 in the first case.
    while (const PlacedFork* fork = getNextFork(error)) {
        if (fork->IsInterleaved()) return ReportFailure("writeGroup not implemented", kInterleaved);
        if (!WriteFork(*fork->file, fork->type, fork->length)) return -1;
    }
    return error;
}

// Behind the last fork, that is the end of the data area.
std::int32_t CISOTransferItem::nextForkStart() const {
    return m_nextFork < m_forks.size() ? m_forks[m_nextFork].start : EndOfData();
}

// Fills the gap before the next fork. Null if there is no further one, or with an error.
const PlacedFork* CISOTransferItem::getNextFork(int& error) {
    // At sector 1200 with the next fork at 1216, 16 zero sectors go out. The call behind the last
    // fork fills up to EndOfData, where the extra area begins.
    error = WriteZeroSectors(nextForkStart() - currentSector);
    return error == 0 && m_nextFork < m_forks.size() ? &m_forks[m_nextFork++] : nullptr;
}

bool CISOTransferItem::WriteFork(CFileItem& file, ForkType fork, long long length) {
    if (progress) progress->Progressed(&file);
    return writeFile(file, fork, length);
}

int CISOTransferItem::RealDoCaching(CProgress& hostProgress, PFile& cache, long long& bytes,
                                    long long limit, int& overflow) {
    CTransferWriteItem::Close();
    BeginCaching(cache, bytes, limit);
    // Filling the cache is an ordinary pass between BeginCaching and EndCaching, so the item must
    // be prepared.
    const int result = Write(&hostProgress);
    EndCaching();
    bytes = cachedBytes;
    // The flag is raised here but not cleared, so the caller must give it a starting value.
    if (cacheOverflow) overflow = 1;
    return result == 0 && cache.SetFilePos(PFile::kFromStart, bytes) == 0;
}

void CISOTransferItem::SetCachePFileForRead(PFile* cache) {
    cacheFile = cache;
    m_cacheOrigin.reset();
    if (!cache) cacheValid = 0;
}

void CISOTransferItem::ResetCache() {
    // With cachedBytes at 4096, a read position of 4096 returns to m_cacheStart, while one of 2048
    // stays as it is.
    if (cacheReadPos >= cachedBytes) cacheReadPos = m_cacheStart;
}

}  // namespace vesk
