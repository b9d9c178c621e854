// The error detection code of ECMA-130, 14.3.

#include "common/Endian.h"
#include "vesk/CdSectors.h"

namespace vesk {
namespace {

// (x^16 + x^15 + x^2 + 1)(x^16 + x^2 + x + 1), lowest power first.
constexpr std::uint32_t kPolynomial = 0xD8018001;
constexpr int kSliceSize = 16;

using Table = std::array<std::uint32_t, 256>;

// Table n holds the EDC of each byte with n zero bytes behind it. The code is linear, so the bytes
// of a slice can be looked up side by side instead of each waiting for the one before.
constexpr auto kTables = [] {
    std::array<Table, kSliceSize> tables{};
    for (std::uint32_t byte = 0; byte < 256; ++byte) {
        std::uint32_t edc = byte;
        for (Table& table : tables) {
            for (int bit = 0; bit < 8; ++bit) edc = edc >> 1 ^ (edc & 1 ? kPolynomial : 0);
            table[byte] = edc;
        }
    }
    return tables;
}();

std::uint32_t AddSlice(std::uint32_t edc, const unsigned char* slice) {
    // Only the first four bytes meet the EDC so far. They come last, so that the rest is done by
    // the time that it is known.
    std::uint32_t sum = 0;
#pragma GCC unroll 16
    for (int i = kSliceSize - 1; i >= 0; --i) {
        const std::uint8_t carried = i < 4 ? edc >> 8 * i : 0;
        sum ^= kTables[kSliceSize - 1 - i][slice[i] ^ carried];
    }
    return sum;
}

}  // namespace

constexpr Table cd_crc_table = kTables[0];

const std::uint32_t* GetCD_CRCTable() { return cd_crc_table.data(); }

int GenEDC(unsigned char* data, unsigned long length, LittleEndian<std::uint32_t>* out) {
    std::uint32_t edc = 0;
    for (; length >= kSliceSize; length -= kSliceSize, data += kSliceSize) {
        edc = AddSlice(edc, data);
    }
    for (; length > 0; --length, ++data) edc = edc >> 8 ^ kTables[0][(edc ^ *data) & 0xFF];
    *out = edc;
    return 1;
}

}  // namespace vesk
