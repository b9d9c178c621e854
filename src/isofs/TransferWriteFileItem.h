#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "common/TransferChainWriteItem.h"
#include "isofs/SubHeaderMap.h"
#include "vesk/FileItem.h"

namespace vesk {

// The way out for every sector of an ISO 9660 image: it counts them, makes CD-XA blocks of them if
// asked to, and takes the forks from the host's files or from the cache. One pass runs at a time.
//
// A caching pass goes through the whole image without delivering any of it, and copies the forks
// that ask for it into the cache file, as they would go out. A later pass meets them in that order.
class CTransferWriteFileItem : public virtual CTransferChainWriteItem {
protected:
    // Sends the sectors of a fork of `size` bytes. A file that cannot be opened or ends early gives
    // zeros and an error, and the image goes on. False if it cannot go on.
    bool writeFile(CFileItem& item, ForkType fork, long long size);
    // Sends whole sectors, or with `isMode2` whole 2336-byte blocks. Returns 0 for success.
    int ConvertAndWrite(unsigned char* bytes, unsigned long length, int isMode2);
    void Convert2048Blocks(const unsigned char* source, unsigned char* target, unsigned int count,
                           std::int32_t firstSector);

    // Brackets a caching pass into a file that stands behind the `start` bytes of other items.
    void BeginCaching(PFile& file, long long start, long long limit);
    void EndCaching();
    // Before every other pass. After one that was cut short, the cache stands somewhere within.
    void RewindUnfinishedCache();

    int xaMode = 0;                         // Sectors go out as 2336-byte blocks.
    CSubHeaderMap* subHeaderMap = nullptr;  // Not owned. There is one exactly in xaMode.
    int fillMode = 0;                       // Blocks get a sub-header of zeros.
    int cachingMode = 0;                    // The pass is a caching pass.
    int cacheFailed = 0;                    // This pass caches no further fork.
    PFile* cacheFile = nullptr;             // Not owned.
    // Both count on from m_cacheStart: to the end of the last fork that the cache holds whole, and
    // to the end of the last fork met in this pass that asks for the cache.
    long long cachedBytes = 0;
    long long cacheReadPos = 0;
    long long cacheLimit = 0;  // 0 for none.
    int cacheValid = 0;
    int cacheOverflow = 0;
    std::int32_t totalSectors = 0;
    CProgress* progress = nullptr;   // That of the running operation, if it has one.
    std::int32_t currentSector = 0;  // The next one to go out.
    std::int32_t sessionStart = 0;

    long long m_cacheStart = 0;
    // Where our first byte is in cacheFile. For a file of the host's, where the first pass found
    // it.
    std::optional<long long> m_cacheOrigin;

private:
    // Where the bytes of a fork come from.
    struct ForkSource {
        bool IsCache() const { return file && !ownFile; }

        CFileItem& item;
        PFile* file = nullptr;  // Null stands for zeros.
        std::unique_ptr<PFile> ownFile = nullptr;
        long long unread = 0;  // What the file still owes. Zeros fill the last sector.
    };

    // These return 1 for success. A failure of a file has been reported.
    int TrfOpenFile(ForkSource& source, ForkType fork, long long size);
    int TrfReadFile(ForkSource& source, unsigned char* buffer, unsigned long length);
    int TrfWriteTrack(unsigned char* bytes, unsigned long length, int isMode2);
    int TrfCloseFile(ForkSource& source);
    static int OpenOwnFile(ForkSource& source, ForkType fork);
    bool CopyFork(ForkSource& source, long long size);
    int BlockSize() const { return xaMode ? kMode2BlockSize : kSectorSize; }

    std::vector<unsigned char> m_piece;
    std::vector<unsigned char> m_converted;
};

}  // namespace vesk
