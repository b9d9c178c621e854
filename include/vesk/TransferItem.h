#pragma once

#include <cstdint>

#include "vesk/Item.h"
#include "vesk/PFile.h"
#include "vesk/TrackInfo.h"
#include "vesk/TransferSettings.h"

namespace vesk {

class CProgress;
class CTransferChainWriteItem;

// One track: its description and its bytes. Items form a chain and belong to their generator.
//
// From one thread, a host asks TrackInfo, places the track with SetCDPos, calls Open, calls Read
// until the data ends, calls Close and goes on to GetNext. The track is good only if every
// announced sector came and no fatal error is in the host's list after Close.
class CTransferItem : public CItem {
public:
    virtual ~CTransferItem() = default;

    virtual void Adapt(CTransferSettings& /*settings*/) {}

    // Open, Read and Close return 0 for success. A count below `size` marks the end of the data.
    virtual int Open() = 0;
    virtual int Read(void* buffer, unsigned long size, unsigned long* count) = 0;
    virtual int KeepAlive(int) { return 0; }
    virtual int Close() = 0;

    virtual CTransferItem* GetNext() = 0;
    // Null unless further items can be put behind this one.
    virtual CTransferChainWriteItem* GetChainWriteItem() { return nullptr; }

    // Copies the description out. Returns 0, or -1 for a null pointer.
    virtual int TrackInfo(TRACKINFO* out) {
        if (!out) return -1;
        *out = m_trackInfo;
        return 0;
    }
    virtual void SetTrackInfo(TRACKINFO& in) { m_trackInfo = in; }
    // Sets the pregap. Returns 1 for success.
    virtual int SetIndex0Length(unsigned long sectors) = 0;

    // SetMediumType and SetCDPos may lay the image out anew: ask TrackInfo again afterwards.
    virtual void SetMediumType(DISC_MEDIA_TYPE /*type*/, int& /*result*/) {}
    virtual void SetCDPos(std::uint32_t sector) { m_cdPos = sector; }
    virtual std::uint32_t GetCDPos() const { return m_cdPos; }
    virtual int CDPosAvailable() const { return m_cdPos != kNoCDPos; }
    virtual std::uint32_t GetOrigCDPos() { return 0; }
    virtual int IsRelocatable() { return 1; }
    // Non-zero for an item that overwrites sectors at GetCDPos and adds no track.
    virtual int IsReWriteTransferItem() { return 0; }
    virtual int RequiresCDPos(int) { return 0; }
    virtual const void* GetPatchInfos() { return nullptr; }
    virtual CUnknownDrive GetDrive() { return {}; }

    virtual int Cached() { return 0; }
    virtual int OwnCaching() { return 0; }
    // Copies the files that ask for it into `cache`, on the calling thread. `bytes` counts what the
    // cache holds; `overflow` becomes 1 if that would pass `limit` (0: none). Returns 1 for
    // success.
    virtual int DoCaching(CProgress& /*progress*/, PFile& /*cache*/, long long& /*bytes*/,
                          long long /*limit*/, int& /*overflow*/) {
        return 1;
    }
    // The cache to read from, positioned at this item's first byte; null withdraws it. Not owned.
    virtual void SetCachePFileForRead(PFile* /*cache*/) {}

    virtual int DemandMedia(int) { return 1; }
    virtual int IsMediaPresent() { return 1; }
    virtual int FreeMedia() { return 1; }
    virtual int NeedsGUIDuringPrepare() { return 0; }
    virtual int PrepareForEachAction() { return 0; }
    virtual int Prepare(CProgress* /*progress*/) { return 1; }
    virtual int CleanUp() { return 1; }
    virtual int GetNumRemapSectors() const { return 0; }
    virtual int GetRemapSector(int /*index*/, std::int32_t& /*sector*/) const { return 0; }

protected:
    static constexpr std::uint32_t kNoCDPos = 0xFFFFFFFF;

    std::uint32_t m_cdPos = kNoCDPos;
    TRACKINFO m_trackInfo;
};

}  // namespace vesk
