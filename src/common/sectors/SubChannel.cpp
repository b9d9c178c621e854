// The sub-channel of IEC 60908: P and Q, and the interleave of R to W.

#include <algorithm>

#include "common/sectors/Layout.h"

namespace vesk {
namespace {

using namespace sectors;

// Bits of a frame's byte.
constexpr std::uint8_t kPBit = 0x80;
constexpr std::uint8_t kQBit = 0x40;
constexpr std::uint8_t kRToWBits = 0x3F;

constexpr int kPackSize = 24;
constexpr int kPacks = kSubChannelSize / kPackSize;

using Frames = std::array<std::uint8_t, kSubChannelSize>;

// The bit of Q's byte `frame / 8` that the frame carries.
constexpr std::uint8_t QMaskOf(int frame) { return 0x80 >> frame % 8; }

// P has no error protection, so groups of four frames vote on it.
bool IsPSet(const unsigned char* raw) {
    constexpr int kGroupSize = 4;
    int votes = 0;
    for (int i = 0; i < kSubChannelSize; i += kGroupSize) {
        if ((raw[i] | raw[i + 1] | raw[i + 2] | raw[i + 3]) & kPBit) votes += kGroupSize;
    }
    return votes >= kSubChannelSize / 2;
}

BigEndian<std::uint16_t>& CrcOf(QDATAtag& q) { return As<BigEndian<std::uint16_t>>(q.crc); }

}  // namespace

constexpr std::array<std::uint16_t, 256> SubChannelCRCTable = [] {
    constexpr std::uint16_t kPolynomial = 0x1021;
    std::array<std::uint16_t, 256> table{};
    for (int byte = 0; byte < 256; ++byte) {
        std::uint16_t crc = byte << 8;
        for (int bit = 0; bit < 8; ++bit) crc = crc << 1 ^ (crc & 0x8000 ? kPolynomial : 0);
        table[byte] = crc;
    }
    return table;
}();

// Three pairs of symbols change places, and then each is delayed by its place modulo 8.
constexpr std::array<std::uint8_t, kPackSize> RWInterleavePositionTab{
    0, 18, 5, 23, 4, 2, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 1, 19, 20, 21, 22, 3};

constexpr std::array<std::uint8_t, kPackSize> RWInterleaveDelayTab = [] {
    auto delays = RWInterleavePositionTab;
    for (std::uint8_t& delay : delays) delay %= 8;
    return delays;
}();

unsigned char SingleThreadedRingBuffer[2 * kSubChannelSize];
unsigned int SingleThreadedRingCount;

unsigned short CalcSubChannelCRC(const unsigned char* data, unsigned long length) {
    std::uint16_t crc = 0;
    for (unsigned long i = 0; i < length; ++i) {
        crc = crc << 8 ^ SubChannelCRCTable[crc >> 8 ^ data[i]];
    }
    return ~crc;
}

int ExtractPQDataFromRaw(QDATAtag* q, unsigned char* raw) {
    QDATAtag found{};
    for (int frame = 0; frame < kSubChannelSize; ++frame) {
        if (raw[frame] & kQBit) BytesOf(found)[frame / 8] |= QMaskOf(frame);
    }
    found.pFlag = IsPSet(raw) ? kPBit : 0;
    *q = found;
    return CrcOf(found) == CalcSubChannelCRC(found.data, sizeof found.data);
}

int MergePQ16WithRWRaw(unsigned char* raw, unsigned char* pq, const unsigned char* rw) {
    auto& record = As<QDATAtag>(pq);
    QDATAtag q = record;
    CrcOf(q) = CalcSubChannelCRC(q.data, sizeof q.data);
    if (pq != raw) record = q;

    for (int frame = 0; frame < kSubChannelSize; ++frame) {
        const bool qBit = BytesOf(q)[frame / 8] & QMaskOf(frame);
        raw[frame] = (q.pFlag ? kPBit : 0) | (qBit ? kQBit : 0) | (rw ? rw[frame] & kRToWBits : 0);
    }
    return 1;
}

int ConvertPackedToRawSubChannel(unsigned char* packed, unsigned char* raw, unsigned char* ring,
                                 int index) {
    if (!ring) {
        ring = SingleThreadedRingBuffer;
        index = static_cast<int>(SingleThreadedRingCount++);
    }
    const Frames symbols = As<Frames>(packed);

    // The half that waited for this sector is then free for the next but one.
    unsigned char* next = ring + (index & 1) * kSubChannelSize;
    unsigned char* nextButOne = ring + (~index & 1) * kSubChannelSize;
    std::copy_n(nextButOne, kSubChannelSize, raw);
    std::fill_n(nextButOne, kSubChannelSize, 0);

    unsigned char* const targets[] = {raw, next, nextButOne};
    for (int pack = 0; pack < kPacks; ++pack) {
        for (int i = 0; i < kPackSize; ++i) {
            const int delayed = pack + RWInterleaveDelayTab[i];
            targets[delayed / kPacks][delayed % kPacks * kPackSize + RWInterleavePositionTab[i]] =
                symbols[pack * kPackSize + i] & kRToWBits;
        }
    }
    return 1;
}

}  // namespace vesk
