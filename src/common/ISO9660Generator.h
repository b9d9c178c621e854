#pragma once

#include <memory>
#include <utility>

#include "common/Report.h"
#include "common/TransferChainWriteItem.h"
#include "pal/DebugOut.h"
#include "vesk/Compilation.h"
#include "vesk/Generator.h"

namespace vesk {

// The sectors for which an item keeps room at first. It is no limit.
inline constexpr unsigned long kInitialSectors = 2663999;

// The generator of every image library: the data track of one item T, and around it the tracks and
// the CD-TEXT of the host's second compilation, if there is one.
//
// T is a CTransferChainWriteItem with a default constructor and
//   int Prepare(CProgress&, CCompilation&, const CTransferSettings*, unsigned long initialSectors);
//   End(CProgress*); SetPvdVolumeSize(std::uint32_t); SetNumCopy(unsigned int); ResetCache();
template <typename T>
class CISO9660Generator : public CGenerator {
public:
    CISO9660Generator() { CDebugOut::DummyOut("Constructor called\n"); }

    int Prepare(CProgress& progress, CCompilation& compilation, CAbstractTransfer* transfer,
                const CTransferSettings* settings) override {
        CDebugOut::DummyOut("CISO9660Generator::Prepare()\n");
        m_numSessions = 1;
        m_secondCompilation = compilation.GetSecondCompilation();
        // The CD-TEXT of an earlier compilation would describe tracks that are no longer there.
        m_cdTextInfo.reset();
        if (m_appendedTracks) CutChainBefore(m_ISOTItem, std::exchange(m_appendedTracks, nullptr));

        int result = 0;
        try {
            result = PrepareTracks({progress, compilation, transfer, settings});
            if (result == 0 && m_secondCompilation) AddDataTrackToCDText(compilation);
        } catch (const int thrown) {
            result = thrown != 0 ? thrown : -1;
        }
        if (result != 0) End();
        return result;
    }

    // The second generator is told whether there are two sessions in place of the last argument.
    int VerifyItems(CProgress& progress, const CRecorderSelection& recorders, int& result, int a,
                    int b, int /*c*/) override {
        if (!m_secondCompilation) return 0;
        return m_secondCompilation->VerifyItems(progress, recorders, result, a, b,
                                                m_numSessions == 2);
    }

    int PrepareItems(CProgress& progress) override {
        return m_secondCompilation ? m_secondCompilation->PrepareItems(progress) : 0;
    }

    int NumSessions() override { return m_numSessions; }
    CAbstractCDTextInfo* GetCDTextInfo() override { return m_cdTextInfo.get(); }

    // The data track always opens the last session.
    CTransferItem* FirstTransferItem(unsigned int session) override {
        const auto sessions = static_cast<unsigned int>(m_numSessions);
        if (session >= sessions) return nullptr;
        if (session == sessions - 1) return &m_ISOTItem;
        return m_secondCompilation->FirstTransferItem(0);
    }

    const char* GetMCN() override {
        return m_secondCompilation ? m_secondCompilation->GetMCN() : nullptr;
    }

    void End() override {
        m_ISOTItem.End(nullptr);
        if (m_secondCompilation) m_secondCompilation->End();
    }

    void SetNumCopy(unsigned int copy) override {
        m_ISOTItem.SetNumCopy(copy);
        if (m_secondCompilation) m_secondCompilation->SetNumCopy(copy);
    }

    void ResetCache() override { m_ISOTItem.ResetCache(); }

protected:
    T m_ISOTItem;

private:
    static constexpr char kSource[] = "../../common/ISO9660Generator";
    static constexpr ErrorOrigin kNoFileTree{kSource, 62};

    struct Job {
        CProgress& progress;
        CCompilation& compilation;
        CAbstractTransfer* transfer;
        const CTransferSettings* settings;
    };

    int PrepareTracks(const Job& job) {
        CCompilation* iso = job.compilation.GetISO9660Compilation();
        if (!iso) {
            return ReportFailure("The compilation has no file tree to make an image of",
                                 kNoFileTree);
        }

        CDebugOut::DummyOut("now calling m_ISOTItem.Prepare\n");
        // The tracks of an earlier compilation are no part of this volume.
        if (std::exchange(m_coversChain, false)) m_ISOTItem.SetPvdVolumeSize(0);
        if (int result = PrepareDataTrack(job, *iso)) return result;
        if (!m_secondCompilation) return 0;

        if (int result = m_secondCompilation->Prepare(job.progress, *m_secondCompilation,
                                                      job.transfer, job.settings)) {
            return result;
        }
        if (job.compilation.IsItem(kChainCompilationKind)) {
            if (int result = CoverWholeChain(job, *iso)) return result;
        }
        if (job.compilation.IsDataInSecondSession()) {
            m_numSessions = 2;
        } else {
            m_appendedTracks = m_secondCompilation->FirstTransferItem(0);
            m_ISOTItem.AppendTransferItem(m_appendedTracks);
        }
        return 0;
    }

    int PrepareDataTrack(const Job& job, CCompilation& iso) {
        return m_ISOTItem.Prepare(job.progress, iso, job.settings, kInitialSectors);
    }

    // Prepares the data track once more, now that the length of the other tracks is known.
    int CoverWholeChain(const Job& job, CCompilation& iso) {
        TRACKINFO dataTrack;
        if (m_ISOTItem.TrackInfo(&dataTrack) != 0) return -1;
        const std::uint32_t total = SectorsOfChain(job.compilation.GetFirstTrackItem(0));
        job.compilation.SetDataTrackLength(dataTrack.TrackLengthWithoutIndex0(), 0);

        m_coversChain = true;
        m_ISOTItem.SetPvdVolumeSize(total);
        m_ISOTItem.End(&job.progress);
        return PrepareDataTrack(job, iso);
    }

    // Pregaps included. A track's indexes end at the first one without a length.
    static std::uint32_t SectorsOfChain(CTransferItem* item) {
        std::uint32_t total = 0;
        for (; item; item = item->GetNext()) {
            TRACKINFO track;
            item->TrackInfo(&track);
            for (const std::uint32_t sectors : track.indexLength) {
                if (sectors == 0) break;
                total += sectors;
            }
        }
        return total;
    }

    void AddDataTrackToCDText(CCompilation& compilation) {
        const CAbstractCDTextInfo* theirs = m_secondCompilation->GetCDTextInfo();
        if (!theirs) return;

        m_cdTextInfo.reset(theirs->Clone());
        if (!m_cdTextInfo) {
            CDebugOut::DummyOut("The CD-TEXT cannot be copied\n");
        } else if (compilation.IsDataInSecondSession()) {
            m_cdTextInfo->AppendTrack("Data Track", "", 0, 0);
        } else {
            m_cdTextInfo->InsertTrack("Data Track", "", 0, 0, 0);
        }
    }

    int m_numSessions = 0;
    CGeneratingCompilation* m_secondCompilation = nullptr;
    std::unique_ptr<CAbstractCDTextInfo> m_cdTextInfo;
    CTransferItem* m_appendedTracks = nullptr;  // The first of them in the data track's chain.
    bool m_coversChain = false;
};

}  // namespace vesk
