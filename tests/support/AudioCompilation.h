// A second compilation: two silent audio tracks, with CD-TEXT if a test gives it some.
#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "vesk/Compilation.h"

namespace vesk::test {

struct TitleList : CAbstractCDTextInfo {
    explicit TitleList(std::vector<std::string> titles) : titles(std::move(titles)) {}

    CAbstractCDTextInfo* Clone() const override { return new TitleList(*this); }
    void AppendTrack(const char* title, const char*, int, int) override { titles.push_back(title); }
    void InsertTrack(const char* title, const char*, int, int, int) override {
        titles.insert(titles.begin(), title);
    }

    std::vector<std::string> titles;
};

class SilentTrack : public CTransferItem {
public:
    SilentTrack(std::uint32_t sectors, CTransferItem* next) : m_next(next) {
        m_trackInfo.mode = TRM_AUDIO_NOPRE;
        m_trackInfo.lastIndex = 1;
        m_trackInfo.indexLength[0] = TRACKINFO::kStandardPregap;
        m_trackInfo.indexLength[1] = sectors;
    }

    const char* Name() override { return "silence"; }
    int Open() override {
        m_left = m_trackInfo.indexLength[1] * CTrackModeInfos::Get(TRM_AUDIO_NOPRE).blockSize;
        return 0;
    }
    int Read(void* buffer, unsigned long size, unsigned long* count) override {
        *count = std::min(size, m_left);
        m_left -= *count;
        std::fill_n(static_cast<char*>(buffer), *count, 0);
        return 0;
    }
    int Close() override { return 0; }
    CTransferItem* GetNext() override { return m_next; }
    int SetIndex0Length(unsigned long) override { return 1; }

private:
    CTransferItem* m_next;
    unsigned long m_left = 0;
};

struct AudioCompilation : CGeneratingCompilation {
    // Both tracks with their pregaps.
    static constexpr std::uint32_t kSectors = 150 + 10 + 150 + 20;

    const char* Name() override { return "audio compilation"; }
    CCompilation* GetISO9660Compilation() override { return nullptr; }

    int Prepare(CProgress&, CCompilation&, CAbstractTransfer*, const CTransferSettings*) override {
        return prepareResult;
    }
    // Gives back what it was told about the sessions.
    int VerifyItems(CProgress&, const CRecorderSelection&, int&, int, int, int two) override {
        return two;
    }
    int NumSessions() override { return 1; }
    CAbstractCDTextInfo* GetCDTextInfo() override { return text ? &*text : nullptr; }
    CTransferItem* FirstTransferItem(unsigned int) override { return first; }
    const char* GetMCN() override { return "0123456789012"; }
    void End() override { ++timesEnded; }

    SilentTrack track2{20, nullptr};
    SilentTrack track1{10, &track2};
    CTransferItem* first = &track1;
    std::optional<TitleList> text;
    int prepareResult = 0;
    int timesEnded = 0;
};

}  // namespace vesk::test
