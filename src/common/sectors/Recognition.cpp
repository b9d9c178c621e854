// Tells what a drive has delivered, and undoes its scrambling and its byte order.

#include <algorithm>

#include "common/sectors/Layout.h"

namespace vesk {
namespace {

using namespace sectors;

using Scrambled = std::array<std::uint8_t, kRawSectorSize - sizeof(Sync)>;

// Bits of SwapByteWord's orders.
constexpr unsigned short kBytesSwapped = 1;
constexpr unsigned short kWordsSwapped = 2;

// Exchanges neighbouring groups of `width` bytes: with a width of 2, the bytes 1 2 3 4 become 3 4
// 1 2. A rest shorter than two groups stays as it is.
void SwapPairs(unsigned char* bytes, unsigned long length, unsigned long width) {
    for (; length >= 2 * width; length -= 2 * width, bytes += 2 * width) {
        std::swap_ranges(bytes, bytes + width, bytes + width);
    }
}

// Swaps the sector until it bears the address.
bool FindByteOrder(Mode1Sector& sector, std::int32_t lba) {
    if (sector.header.address == lba) return true;
    ByteSwap2352(BytesOf(sector));
    if (sector.header.address == lba) return true;
    // This comes on top of the byte swap, so the third attempt reverses each group of four bytes.
    // If it fails too, the sector is left swapped.
    WordSwap2352(BytesOf(sector));
    return sector.header.address == lba;
}

// Looks at the sync, the first submode and the EDC field, not at the data. The caller has already
// found the mode to be 0.
bool LooksBlank(const Form2Sector& sector) {
    return sector.sync == Sync{} && sector.block.subHeader[0].subMode == 0 && sector.block.edc == 0;
}

}  // namespace

// ECMA-130, Annex B: a shift register for x^15 + x + 1 that starts at 1.
constexpr Scrambled ScrambleTable = [] {
    Scrambled table{};
    unsigned int shiftRegister = 1;
    for (std::uint8_t& byte : table) {
        for (int bit = 0; bit < 8; ++bit) {
            // Bits leave the register lowest first. The initial 1 makes the first byte 0x01, and
            // its feedback next comes out as the top bit of the second, 0x80.
            byte |= (shiftRegister & 1) << bit;
            const unsigned int feedback = (shiftRegister ^ shiftRegister >> 1) & 1;
            shiftRegister = shiftRegister >> 1 | feedback << 14;
        }
    }
    return table;
}();

SectorKind IdentifyTrack(const unsigned char* sector) {
    if (!sector) return kUnknownSector;
    const auto& fields = As<Form2Sector>(sector);
    // The upper three bits of the mode byte are ignored, so 0xE1 still counts as Mode 1. The sync
    // is not examined for Modes 1 and 2.
    switch (fields.header.mode & Header::kModeBits) {
        case 0:
            return LooksBlank(fields) ? kBlankSector : kUnknownSector;
        case 1:
            return kMode1Sector;
        case 2:
            return IdentifyTrackFor2336(sector + offsetof(Form2Sector, block));
        default:
            return kUnknownSector;
    }
}

SectorKind IdentifyTrackFor2336(const unsigned char* block) {
    if (!block) return kUnknownSector;
    // Only the first of the two subheader copies is read, and a block without the bit counts as
    // Form 1.
    return As<SubHeader>(block).subMode & SubHeader::kForm2 ? kMode2Form2Sector : kMode2Form1Sector;
}

// XOR undoes itself, so the same call scrambles and unscrambles. The sync stays out of it.
int ScrambleSector(unsigned char* sector) {
    for (std::size_t i = 0; i < ScrambleTable.size(); ++i) {
        sector[sizeof(Sync) + i] ^= ScrambleTable[i];
    }
    return 1;
}

int ByteSwap2352(unsigned char* sector) {
    return SwapByteWord(sector, kRawSectorSize, 0, kBytesSwapped);
}

int WordSwap2352(unsigned char* sector) {
    return SwapByteWord(sector, kRawSectorSize, 0, kWordsSwapped);
}

// Each bit in which the two orders differ costs one swap, and equal orders change nothing. Both
// swaps are their own inverse, so exchanging `from` and `to` gives the same result.
int SwapByteWord(unsigned char* buffer, unsigned long length, unsigned short from,
                 unsigned short to) {
    if ((from ^ to) & kBytesSwapped) SwapPairs(buffer, length, 1);
    if ((from ^ to) & kWordsSwapped) SwapPairs(buffer, length, kWordSize);
    return 1;
}

int NormalizeRawSector(unsigned char* sector, unsigned long lba) {
    if (!sector) return 0;
    for (const bool scrambled : {false, true}) {
        // Each attempt needs a fresh copy, because FindByteOrder leaves a failed one swapped. The
        // caller's sector is written only once the address matches, and so survives a result of 0
        // unchanged.
        Mode1Sector copy = As<Mode1Sector>(sector);
        if (scrambled) ScrambleSector(BytesOf(copy));
        if (FindByteOrder(copy, static_cast<std::int32_t>(lba))) {
            As<Mode1Sector>(sector) = copy;
            return 1;
        }
    }
    return 0;
}

}  // namespace vesk
