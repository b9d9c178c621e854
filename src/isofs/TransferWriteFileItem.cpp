/*
 * Copies forks to the track or to a cache file. writeFile opens a source, CopyFork reads it in
 * pieces and converts them if need be, and TrfWriteTrack passes them on. Between BeginCaching and
 * EndCaching the blocks go to the cache and none to the track, yet currentSector moves on as in a
 * real run. Afterwards cached items can come from the cache, which is read straight through
 * without seeking, so their forks must be asked for in the order in which they were cached.
 */
#include "isofs/TransferWriteFileItem.h"

#include <algorithm>
#include <cerrno>

#include "common/Arithmetic.h"
#include "common/Fork.h"
#include "common/Report.h"
#include "pal/PortableFile.h"
#include "pal/PortableSystem.h"
#include "vesk/CdSectors.h"

namespace vesk {
namespace {

constexpr char kSource[] = "../../Isofs/TransferWriteFileItem";
constexpr ErrorOrigin kCannotOpen{kSource, 111};
constexpr ErrorOrigin kCannotClose{kSource, 138};
constexpr ErrorOrigin kCannotRead{kSource, 181};
constexpr ErrorOrigin kCacheEndsEarly{kSource, 194};
constexpr ErrorOrigin kCannotWriteCache{kSource, 220};
constexpr ErrorOrigin kNeedsXA{kSource, 160};
constexpr ErrorOrigin kEndedEarly{kSource, 186};

constexpr int kLargestPiece = 65536;
constexpr unsigned long kSectorsPerConversion = 40;

// Call it straight after the operation that failed.
void ReportSystemError(TransferErrorCode code, PFile& file, CItem& item, ErrorOrigin origin) {
    const unsigned long systemCode = CPortableSystem::GetLastError();
    ReportFileError(code, systemCode, NameOfFile(&file, item), origin);
}

bool IsSymbolicLink(PFile& file, CItem& item) {
    // The boot image's name is no path, though the current folder may hold a link of that name.
    if (item.IsItem(kBootImageItemKind)) return false;
    return CPortableFile(NameOf(file).c_str(), CPortableFile::kReadWrite).IsLink();
}

}  // namespace

bool CTransferWriteFileItem::writeFile(CFileItem& item, ForkType fork, long long size) {
    fillMode = 0;
    ForkSource source{item};
    // The result matters only to the cache. A source that did not open has no file, and
    // TrfReadFile then delivers zeros, so the fork still fills its sectors and those behind it
    // keep their place.
    if (!TrfOpenFile(source, fork, size) && cachingMode) cacheFailed = 1;

    bool written = true;
    if (cachingMode && (cacheFailed || !item.isCached())) {
        currentSector += SectorsFor(size);
    } else {
        written = CopyFork(source, size);
        // Moves only after a whole fork is stored, so one that was cut short never counts as
        // cached.
        if (cachingMode && written && !cacheFailed) cachedBytes = cacheReadPos;
    }
    TrfCloseFile(source);
    return written;
}

bool CTransferWriteFileItem::CopyFork(ForkSource& source, long long size) {
    if (size > 0 && !xaMode && source.item.DeliversMode2()) {
        ReportFailure("A file of Mode 2 sectors needs a CD-XA image", source.item, kNeedsXA);
        return false;
    }
    // In XA mode the cache already holds finished Mode 2 blocks.
    const bool converts = xaMode && !source.item.DeliversMode2() && !source.IsCache();
    const int readBlockSize = converts ? kSectorSize : BlockSize();
    // Cached forks and Mode 2 files are read in whole blocks. A plain file of 5000 bytes takes 3
    // sectors but owes only 5000 bytes, and TrfReadFile fills the other 1144 with zeros.
    source.unread =
        source.IsCache() || source.item.DeliversMode2() ? SectorsFor(size) * readBlockSize : size;
    m_piece.resize(kLargestPiece);
    if (converts) m_converted.resize(kSectorsPerConversion * kMode2BlockSize);

    for (long long left = SectorsFor(size); left > 0;) {
        const unsigned int sectors = std::min<long long>(left, kLargestPiece / BlockSize());
        if (!TrfReadFile(source, m_piece.data(), sectors * readBlockSize)) return false;
        if (converts) Convert2048Blocks(m_piece.data(), m_converted.data(), sectors, currentSector);
        unsigned char* blocks = converts ? m_converted.data() : m_piece.data();
        if (!TrfWriteTrack(blocks, sectors * BlockSize(), xaMode)) return false;
        left -= sectors;
    }
    return true;
}

int CTransferWriteFileItem::TrfOpenFile(ForkSource& source, ForkType fork, long long size) {
    if (!source.item.isCached()) return cachingMode ? 1 : OpenOwnFile(source, fork);

    // Counted even when the cache cannot be used, to keep the position in step with the forks. A
    // fork is taken from the cache only if its end lies within cachedBytes; one beyond that was
    // not stored whole and comes from its own file.
    cacheReadPos += SectorsFor(size) * BlockSize();
    if (cacheValid && cacheFile && cacheReadPos <= cachedBytes) {
        source.file = cacheFile;
        return 1;
    }
    if (cachingMode && !cacheFailed && cacheLimit != 0 && cacheReadPos > cacheLimit) {
        cacheOverflow = cacheFailed = 1;
    }
    return cachingMode && cacheFailed ? 1 : OpenOwnFile(source, fork);
}

int CTransferWriteFileItem::OpenOwnFile(ForkSource& source, ForkType fork) {
    std::unique_ptr<PFile> file = FileOfFork(source.item, fork);
    if (const int status = file ? file->Status() : ENOENT) {
        ReportFileError(kTransferOpenFailed, status, NameOfFile(file.get(), source.item),
                        kCannotOpen);
        return 0;
    }
    // A symbolic link leaves source.file null, so its sectors are written as zeros, while ownFile
    // still keeps it for closing.
    if (!IsSymbolicLink(*file, source.item)) source.file = file.get();
    source.ownFile = std::move(file);
    return 1;
}

int CTransferWriteFileItem::TrfReadFile(ForkSource& source, unsigned char* buffer,
                                        unsigned long length) {
    const unsigned long owed = source.file ? std::min<long long>(length, source.unread) : 0;
    std::fill(buffer + owed, buffer + length, 0);
    if (owed == 0) return 1;

    source.unread -= owed;
    unsigned long got = 0;
    if (ReadFully(*source.file, buffer, owed, got) != 0) {
        ReportSystemError(kTransferReadFailed, *source.file, source.item, kCannotRead);
        return 0;
    }
    if (got == owed) return 1;

    if (source.IsCache()) {
        ReportSystemError(kTransferCacheReadFailed, *source.file, source.item, kCacheEndsEarly);
        // Later cached forks are then read from their own files.
        cacheValid = 0;
        return 0;
    }
    ReportFileError(kTransferFileEndedEarly, 0, NameOfFile(source.file, source.item), kEndedEarly);
    // The early end does not stop the copy: the reads that follow give zeros up to the fork's
    // planned size.
    source.file = nullptr;
    // Zeros in the cache would later pass for the file's own bytes.
    if (cachingMode) cacheFailed = 1;
    return 1;
}

int CTransferWriteFileItem::TrfWriteTrack(unsigned char* bytes, unsigned long length, int isMode2) {
    unsigned long written = 0;
    if (cachingMode && !cacheFailed &&
        (cacheFile->Write(bytes, length, &written) != 0 || written != length)) {
        const unsigned long systemCode = CPortableSystem::GetLastError();
        ReportFileError(kTransferCacheWriteFailed, systemCode, "", kCannotWriteCache);
        // This ends the storing but not the run; forks left out are later read from their own
        // files.
        cacheFailed = 1;
    }
    return ConvertAndWrite(bytes, length, isMode2) == 0;
}

int CTransferWriteFileItem::TrfCloseFile(ForkSource& source) {
    if (!source.ownFile || source.ownFile->CloseFile() == 0) return 1;
    ReportSystemError(kTransferCloseFailed, *source.ownFile, source.item, kCannotClose);
    return 0;
}

void CTransferWriteFileItem::Convert2048Blocks(const unsigned char* source, unsigned char* target,
                                               unsigned int count, std::int32_t firstSector) {
    for (std::int32_t sector = firstSector; count > 0; --count, ++sector) {
        // The sub-header is fetched anew for each sector, because the map's answer is valid only
        // until the next call.
        Convert2kToMode2Form1With2336(source, target, fillMode ? nullptr : (*subHeaderMap)[sector]);
        source += kSectorSize;
        target += kMode2BlockSize;
    }
}

int CTransferWriteFileItem::ConvertAndWrite(unsigned char* bytes, unsigned long length,
                                            int isMode2) {
    std::int32_t sector = currentSector;
    currentSector += length / (isMode2 ? kMode2BlockSize : kSectorSize);
    const bool stop = progress && progress->Progressed(currentSector - sessionStart, totalSectors);
    if (cachingMode) return stop ? -1 : 0;
    if (!subHeaderMap || isMode2) return WriteToRead(bytes, length);

    // CopyFork passes blocks from m_converted only in XA mode, which has returned above, so the
    // buffer is free for use here.
    m_converted.resize(kSectorsPerConversion * kMode2BlockSize);
    while (sector < currentSector) {
        const auto count = std::min<unsigned long>(currentSector - sector, kSectorsPerConversion);
        Convert2048Blocks(bytes, m_converted.data(), count, sector);
        if (int result = WriteToRead(m_converted.data(), count * kMode2BlockSize)) return result;
        bytes += count * kSectorSize;
        sector += count;
    }
    return 0;
}

void CTransferWriteFileItem::BeginCaching(PFile& file, long long start, long long limit) {
    cacheFile = &file;
    // All of these are positions in the cache file and not byte counts, and `limit` is compared
    // with them as one too.
    m_cacheOrigin = m_cacheStart = cachedBytes = cacheReadPos = start;
    cacheLimit = limit;
    cachingMode = 1;
    cacheFailed = cacheValid = 0;
}

void CTransferWriteFileItem::EndCaching() {
    cachingMode = 0;
    // Set even after a failure, because cachedBytes still ends at the last fork that was stored
    // whole.
    cacheValid = 1;
    cacheReadPos = m_cacheStart;
}

void CTransferWriteFileItem::RewindUnfinishedCache() {
    if (!cacheValid || !cacheFile || cacheReadPos >= cachedBytes) return;
    cacheReadPos = m_cacheStart;
    // Without a known origin there is nothing to seek to, so the file's present position is
    // recorded as the origin for later calls.
    const int result = m_cacheOrigin ? cacheFile->SetFilePos(PFile::kFromStart, *m_cacheOrigin)
                                     : cacheFile->GetFilePos(&m_cacheOrigin.emplace());
    // The files themselves are still there to be read.
    if (result != 0) cacheValid = 0;
}

}  // namespace vesk
