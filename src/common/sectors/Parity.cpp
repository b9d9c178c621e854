// Computes the P and Q parity of ECMA-130, Annex A.
//
// Every sector of a CD-XA image passes through here, so all vectors of a kind advance together:
// a row holds one symbol of each, and is worked on eight symbols at a time.

#include <cstring>

#include "common/Arithmetic.h"
#include "common/sectors/Layout.h"

namespace vesk {
namespace {

using namespace sectors;

using Symbols = std::uint64_t;

// A whole number of pairs of Symbols, which lets the compiler use 128-bit registers.
constexpr int PaddedRowSize(int vectors) {
    return RoundUpToMultiple<int>(vectors * kWordSize, 2 * sizeof(Symbols));
}

constexpr Symbols TimesAlpha(Symbols symbols) {
    constexpr Symbols kTopBits = 0x8080808080808080;
    constexpr Symbols kReduction = 0x1D1D1D1D1D1D1D1D;  // x^8 = x^4 + x^3 + x^2 + 1
    const Symbols top = symbols & kTopBits;
    const Symbols overflowing = top - (top >> 7);  // 0x7F in each byte that loses its top bit.
    return (symbols ^ top) << 1 ^ (overflowing & kReduction);
}

// Stores the two parity rows for the columns of `rowCount` rows that lie `pitch` bytes apart.
// Reads each row up to its padded size.
template <int Vectors>
void EncodeColumns(const unsigned char* rows, int rowCount, int pitch, std::uint8_t* parity) {
    constexpr int kRowSize = Vectors * kWordSize;
    constexpr int kGroups = PaddedRowSize(Vectors) / sizeof(Symbols);

    // Horner's rule gives the weighted sums.
    Symbols sums[kGroups] = {};
    Symbols weighted[kGroups] = {};
    for (int row = 0; row < rowCount; ++row, rows += pitch) {
#pragma GCC unroll 6
        for (int i = 0; i < kGroups; ++i) {
            Symbols symbols;
            std::memcpy(&symbols, rows + i * sizeof symbols, sizeof symbols);
            sums[i] ^= symbols;
            weighted[i] = TimesAlpha(weighted[i] ^ symbols);
        }
    }
    // The last data symbol is two places from the end of its vector.
    for (Symbols& symbols : weighted) symbols = TimesAlpha(symbols);

#pragma GCC unroll 4
    for (int i = 0; i < kRowSize; ++i) {
        const std::uint8_t sum = BytesOf(sums)[i];
        const std::uint8_t first = PolyDivisionTable[sum ^ BytesOf(weighted)[i]];
        parity[i] = first;
        parity[kRowSize + i] = first ^ sum;
    }
}

void EncodeP(const unsigned char* words, Parity& parity) {
    EncodeColumns<kColumns>(words, kDataRows, kColumns * kWordSize, parity.p);
}

void EncodeQ(const unsigned char* words, Parity& parity) {
    // Each diagonal becomes a column.
    constexpr int kPitch = PaddedRowSize(kDiagonals);
    unsigned char rows[kColumns][kPitch] = {};
    for (int diagonal = 0; diagonal < kDiagonals; ++diagonal) {
#pragma GCC unroll 43
        for (int i = 0; i < kColumns; ++i) {
            std::memcpy(&rows[i][diagonal * kWordSize],
                        words + QParIndexTab[diagonal][i] * kWordSize, kWordSize);
        }
    }
    EncodeColumns<kDiagonals>(BytesOf(rows), kColumns, kPitch, parity.q);
}

}  // namespace

int GenECC(unsigned char* sector, int mode) {
    // The header and the parity lie at the same places in both modes.
    auto& fields = As<Mode1Sector>(sector);
    const Header header = fields.header;
    if (mode != kMode1Parity) fields.header = {};
    EncodeP(sector + sizeof(Sync), fields.parity);
    EncodeQ(sector + sizeof(Sync), fields.parity);
    fields.header = header;
    return 1;
}

unsigned char GetP1Byte(unsigned char sum, unsigned char weightedSum) {
    return PolyDivisionTable[sum ^ weightedSum];
}

unsigned short GetP1(unsigned short sum, unsigned short weightedSum) {
    return GetP1Byte(sum >> 8, weightedSum >> 8) << 8 | GetP1Byte(sum, weightedSum);
}

}  // namespace vesk
