#pragma once

#include "vesk/Export.h"
#include "vesk/Progress.h"
#include "vesk/TransferItem.h"
#include "vesk/TransferSettings.h"

namespace vesk {

class CCompilation;

// The CD-TEXT of a disc. The integers are the host's; generators pass 0.
class CAbstractCDTextInfo {
public:
    virtual ~CAbstractCDTextInfo() = default;

    // A copy that the caller owns, or null.
    virtual CAbstractCDTextInfo* Clone() const = 0;
    virtual void AppendTrack(const char* title, const char* artist, int, int) = 0;
    virtual void InsertTrack(const char* title, const char* artist, int, int, int) = 0;
};

// Turns a compilation into tracks. All calls come from one thread, in this order: Prepare; for each
// session FirstTransferItem and the reading of its chain, as often as needed; End.
class CGenerator {
public:
    // Results of GetDiscTocType, as a CD's table of contents has them.
    enum DiscTocType : int { kTocAudioOrMode1 = 0x00, kTocXA = 0x20, kTocUnknown = 0xFF };

    virtual ~CGenerator() = default;

    // Lays the whole image out. Returns 0, or a failure code with the reasons in the calling
    // thread's error list. The compilation and the settings (which may be null) are used until End.
    virtual int Prepare(CProgress& progress, CCompilation& compilation, CAbstractTransfer* transfer,
                        const CTransferSettings* settings) = 0;
    virtual int VerifyItems(CProgress& progress, const CRecorderSelection& recorders, int& result,
                            int, int, int) = 0;
    virtual int PrepareItems(CProgress& /*progress*/) { return 0; }
    virtual int NumSessions() = 0;
    // Owned by the generator; null if there is none.
    virtual CAbstractCDTextInfo* GetCDTextInfo() = 0;
    // Owned by the generator; null if there is no such session.
    virtual CTransferItem* FirstTransferItem(unsigned int session) = 0;
    // The media catalogue number, or null.
    virtual const char* GetMCN() = 0;
    virtual int GetDiscTocType() {
        TRACKINFO track;
        CTransferItem* first = FirstTransferItem(0);
        if (!first || first->TrackInfo(&track) != 0) return kTocUnknown;
        const bool mode2 = CTrackModeInfos::GetDataMode(track.mode) == CTrackModeInfos::kMode2;
        return mode2 ? kTocXA : kTocAudioOrMode1;
    }
    virtual TRACKINFO* GetTrackInfo() { return nullptr; }
    // Frees what Prepare built. Every item must have been closed.
    virtual void End() = 0;
    virtual void SetNumCopy(unsigned int /*copy*/) {}
    // Makes the next reading start at the beginning of the cache again.
    virtual void ResetCache() {}
};

// The entry of libdualfs, libmacfs and libfatfs, to be looked up by name. It never returns null.
// The caller deletes the generator before it unloads the library.
extern "C" VESK_EXPORT CGenerator* OpenGenerator();

}  // namespace vesk
