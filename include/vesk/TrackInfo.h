#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace vesk {

enum TRACKMODE : std::uint32_t {
    TRM_DATA_MODE1,
    TRM_DATA_MODE2_FORM1_SUB,
    TRM_DATA_MODE2_FORM1_NOSUB,
    TRM_DATA_MODE2_2336,
    TRM_DATA_IDENTIFY_MODE1OR2,
    TRM_DATA_RAW_MODE1,
    TRM_DATA_RAW_MODE2,
    TRM_AUDIO_NOPRE,
    TRM_AUDIO_PRE,
    TRM_DATA_ULTRARAW_MODE1,
    TRM_DATA_ULTRARAW_MODE2,
    TRM_DATA_ULTRARAW_MODE2_FORM1,
    TRM_AUDIO_ULTRARAW_NOPRE,
    TRM_AUDIO_ULTRARAW_PRE,
    TRM_DATA_MODE2_2332,
    TRM_ULTRARAW96_MODE1,
    TRM_AUDIO_ULTRARAW96,
    TRM_ULTRARAW96_MODE2,
    TRM_ILLEGAL_MODE,
};

// The user data of one CD sector, in bytes.
inline constexpr int kSectorSize = 2048;
// A Mode 2 sector from its sub-header on, as a CD-XA image delivers it.
inline constexpr int kMode2BlockSize = 2336;

// The properties of each track mode.
class CTrackModeInfos {
public:
    enum DataMode : int { kAudio, kMode1, kMode2, kMode2Short, kIllegal };

    struct Row {
        TRACKMODE mode;
        DataMode dataMode;
        int blockSize;       // Bytes that a transfer item delivers for each sector.
        int userDataOffset;  // Where the user data begins in a block; -1 if unknown.
        const char* name;
    };

    // Indexed by TRACKMODE.
    static constexpr std::array<Row, TRM_ILLEGAL_MODE + 1> kRows{{
        {TRM_DATA_MODE1, kMode1, 2048, 0, "TRM_DATA_MODE1"},
        {TRM_DATA_MODE2_FORM1_SUB, kMode2, 2056, 8, "TRM_DATA_MODE2_FORM1_SUB"},
        {TRM_DATA_MODE2_FORM1_NOSUB, kMode2Short, 2048, 0, "TRM_DATA_MODE2_FORM1_NOSUB"},
        {TRM_DATA_MODE2_2336, kMode2Short, 2336, 8, "TRM_DATA_MODE2_2336"},
        {TRM_DATA_IDENTIFY_MODE1OR2, kMode2, 2352, -1, "TRM_DATA_IDENTIFY_MODE1OR2"},
        {TRM_DATA_RAW_MODE1, kMode1, 2352, 16, "TRM_DATA_RAW_MODE1"},
        {TRM_DATA_RAW_MODE2, kMode2, 2352, 24, "TRM_DATA_RAW_MODE2"},
        {TRM_AUDIO_NOPRE, kAudio, 2352, 0, "TRM_AUDIO_NOPRE"},
        {TRM_AUDIO_PRE, kAudio, 2352, 0, "TRM_AUDIO_PRE"},
        {TRM_DATA_ULTRARAW_MODE1, kMode1, 2368, 16, "TRM_DATA_ULTRARAW_MODE1"},
        {TRM_DATA_ULTRARAW_MODE2, kMode2, 2368, 24, "TRM_DATA_ULTRARAW_MODE2"},
        {TRM_DATA_ULTRARAW_MODE2_FORM1, kMode2, 2368, 24, "TRM_DATA_ULTRARAW_MODE2_FORM1"},
        {TRM_AUDIO_ULTRARAW_NOPRE, kAudio, 2368, 0, "TRM_AUDIO_ULTRARAW_NOPRE"},
        {TRM_AUDIO_ULTRARAW_PRE, kAudio, 2368, 0, "TRM_AUDIO_ULTRARAW_PRE"},
        {TRM_DATA_MODE2_2332, kMode2Short, 2332, 8, "TRM_DATA_MODE2_2332"},
        {TRM_ULTRARAW96_MODE1, kMode1, 2448, 16, "TRM_ULTRARAW96_MODE1"},
        {TRM_AUDIO_ULTRARAW96, kAudio, 2448, 0, "TRM_AUDIO_ULTRARAW96"},
        {TRM_ULTRARAW96_MODE2, kMode2, 2448, 24, "TRM_ULTRARAW96_MODE2"},
        {TRM_ILLEGAL_MODE, kIllegal, -1, -1, "TRM_ILLEGAL_MODE"},
    }};

    // The row of TRM_ILLEGAL_MODE for a value that is no mode.
    static constexpr const Row& Get(TRACKMODE mode) {
        return kRows[std::min(mode, TRM_ILLEGAL_MODE)];
    }

    // kAudio, kMode1, or kMode2 for everything else.
    static constexpr int GetDataMode(TRACKMODE mode) {
        return std::min(Get(mode).dataMode, kMode2);
    }
};

// The description of one track, exchanged with the host byte for byte. The reserved fields and
// secondMode are the host's; generators leave them as they are.
struct TRACKINFO {
    static constexpr std::uint32_t kIndexCount = 100;
    static constexpr std::uint8_t kDataTrack = 4;  // Value of `control`.
    static constexpr std::uint32_t kStandardPregap = 150;

    std::uint32_t size = 512;
    std::uint8_t reserved1 = 0;
    std::uint8_t control = 0;
    std::uint8_t reserved2[2] = {};
    TRACKMODE mode = TRM_ILLEGAL_MODE;
    TRACKMODE secondMode = TRM_ILLEGAL_MODE;
    std::uint8_t reserved3[28] = {};
    std::uint32_t lastIndex = 0;
    std::uint32_t indexLength[kIndexCount] = {};  // In sectors. Index 0 is the pregap.
    std::uint8_t reserved4[64] = {};

    // The sectors that the track's item delivers.
    std::uint32_t TrackLengthWithoutIndex0() const {
        std::uint32_t sectors = 0;
        for (std::uint32_t i = 1; i <= lastIndex && i < kIndexCount; ++i) sectors += indexLength[i];
        return sectors;
    }
};
static_assert(sizeof(TRACKINFO) == 512);
static_assert(offsetof(TRACKINFO, mode) == 8 && offsetof(TRACKINFO, indexLength) == 48);

}  // namespace vesk
