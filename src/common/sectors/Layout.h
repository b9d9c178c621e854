// The records that a raw CD sector is made of.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "common/Endian.h"
#include "common/Msf.h"
#include "vesk/CdSectors.h"

namespace vesk::sectors {

// ECMA-130, 14.1.
using Sync = std::array<std::uint8_t, 12>;
inline constexpr Sync kSync{0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};

// ECMA-130, 14.2.
struct Header {
    static constexpr std::uint8_t kModeBits = 0x1F;

    SectHeaderMSF address;
    std::uint8_t mode;
};
static_assert(sizeof(Header) == 4);

// ECMA-130, Annex A. Everything behind the sync pattern is taken as 16-bit words, whose low and
// high bytes are coded apart. The words lie in rows: P guards the columns and adds two rows, and
// Q guards the diagonals of all of these.
inline constexpr int kWordSize = 2;
inline constexpr int kParityWords = 2;
inline constexpr int kColumns = 43;
inline constexpr int kDataRows = 24;
inline constexpr int kRows = kDataRows + kParityWords;
inline constexpr int kDiagonals = kRows;

struct Parity {
    std::uint8_t p[kParityWords * kColumns * kWordSize];
    std::uint8_t q[kParityWords * kDiagonals * kWordSize];
};

// ECMA-130, 14.
struct Mode1Sector {
    Sync sync;
    Header header;
    std::uint8_t data[kSectorSize];
    LittleEndian<std::uint32_t> edc;
    std::array<std::uint8_t, 8> intermediate;
    Parity parity;
};
static_assert(sizeof(Mode1Sector) == kRawSectorSize);

// CD-ROM XA.
struct SubHeader {
    static constexpr std::uint8_t kForm2 = 0x20;  // Bit of `subMode`.

    std::uint8_t file;
    std::uint8_t channel;
    std::uint8_t subMode;
    std::uint8_t coding;
};

struct Form1Block {
    SubHeader subHeader[2];
    std::uint8_t data[kSectorSize];
    LittleEndian<std::uint32_t> edc;
    Parity parity;
};

struct Form2Block {
    SubHeader subHeader[2];
    std::uint8_t data[2324];
    LittleEndian<std::uint32_t> edc;  // 0 for none.
};

template <typename Block>
struct Mode2Sector {
    Sync sync;
    Header header;
    Block block;
};
using Form1Sector = Mode2Sector<Form1Block>;
using Form2Sector = Mode2Sector<Form2Block>;
static_assert(sizeof(Form1Sector) == kRawSectorSize && sizeof(Form2Sector) == kRawSectorSize);

template <typename Record>
Record& As(unsigned char* bytes) {
    return *reinterpret_cast<Record*>(bytes);
}

template <typename Record>
const Record& As(const unsigned char* bytes) {
    return *reinterpret_cast<const Record*>(bytes);
}

template <typename Record>
unsigned char* BytesOf(Record& record) {
    return reinterpret_cast<unsigned char*>(&record);
}

// The EDC that belongs into a Mode 1 sector or a block: it covers all that lies in front of it.
template <typename Record>
LittleEndian<std::uint32_t> EdcOf(Record& record) {
    LittleEndian<std::uint32_t> edc;
    GenEDC(BytesOf(record), offsetof(Record, edc), &edc);
    return edc;
}

}  // namespace vesk::sectors
