// CD sectors as ECMA-130 and CD-ROM XA define them: error detection and correction, scrambling and
// the sub-channel. Every generator library exports all of this under these plain names.
//
// A "sector" has 2352 bytes. A "block" has 2336: a Mode 2 sector from its sub-header on. A result
// of type int is 1 for success or a match and 0 otherwise. Any thread may call any function, with
// the one exception that ConvertPackedToRawSubChannel states.
#pragma once

#include <array>
#include <cstdint>

#include "vesk/Export.h"
#include "vesk/TrackInfo.h"

namespace vesk {

// The bytes of a T, least significant first, at any address.
template <typename T>
class LittleEndian;

// Minute, second and frame, one BCD byte each. Wherever a function takes a `header`, the mode byte
// follows these three in memory and all four are read.
struct SectHeaderMSF;

inline constexpr int kRawSectorSize = 2352;
// One byte for each frame: bit 7 is P, bit 6 is Q and bits 5 to 0 are R to W.
inline constexpr int kSubChannelSize = 96;

// Whether the header takes part in the parity. In Mode 2, which is any value but 0, it counts as
// zeros.
enum TrackModeType : int { kMode1Parity = 0, kMode2Parity = 1 };

enum SectorKind : int {
    kMode1Sector = 0,
    kMode2Form1Sector = 1,
    kMode2Form2Sector = 2,
    kBlankSector = 3,
    kUnknownSector = 4,
};

// The P and Q channels of one sector.
struct QDATAtag {
    std::uint8_t data[10];  // Control and ADR, then track, index and addresses.
    std::uint8_t crc[2];    // High byte first.
    std::uint8_t zero[3];
    std::uint8_t pFlag;  // 0x80 or 0.
};
static_assert(sizeof(QDATAtag) == 16);

// Indexed by an element of GF(2^8) over x^8 + x^4 + x^3 + x^2 + 1, in which alpha is 2.
using GaloisTable = std::array<std::uint8_t, 256>;

extern "C" {

// Tables

// The EDC of each single byte.
VESK_EXPORT extern const std::array<std::uint32_t, 256> cd_crc_table;
// Logarithms to the base alpha; 255 for 0.
VESK_EXPORT extern const GaloisTable index_of;
// The 256 products with alpha.
VESK_EXPORT extern const std::uint8_t* const pPolyMTableI1;
// The quotients by alpha + 1.
VESK_EXPORT extern const GaloisTable PolyDivisionTable;
// Row i holds the products with the weight of position i: alpha^(25 - i) and alpha^(44 - i).
VESK_EXPORT extern const std::array<GaloisTable, 24> PParWeightTab;
VESK_EXPORT extern const std::array<GaloisTable, 43> QParWeightTab;
// For each Q diagonal its 43 data words and 2 parity words, counted from byte 12 of the sector.
VESK_EXPORT extern const std::array<std::array<std::uint16_t, 45>, 26> QParIndexTab;
// For bytes 12 to 2351.
VESK_EXPORT extern const std::array<std::uint8_t, 2340> ScrambleTable;
// For x^16 + x^12 + x^5 + 1.
VESK_EXPORT extern const std::array<std::uint16_t, 256> SubChannelCRCTable;
// By how many packs each symbol of an R-W pack is delayed, and which place it takes there.
VESK_EXPORT extern const std::array<std::uint8_t, 24> RWInterleaveDelayTab;
VESK_EXPORT extern const std::array<std::uint8_t, 24> RWInterleavePositionTab;

// Error detection and parity

VESK_EXPORT const std::uint32_t* GetCD_CRCTable();
VESK_EXPORT int GenEDC(unsigned char* data, unsigned long length, LittleEndian<std::uint32_t>* out);
// Fills in the P and Q parity of a sector. `mode` is a TrackModeType.
VESK_EXPORT int GenECC(unsigned char* sector, int mode);
// The first parity symbol of a vector, from the plain and the weighted sum of its data symbols.
// The second one is `sum` XOR the first.
VESK_EXPORT unsigned char GetP1Byte(unsigned char sum, unsigned char weightedSum);
// The same for the low and the high bytes at once.
VESK_EXPORT unsigned short GetP1(unsigned short sum, unsigned short weightedSum);

// Building sectors. A `subHeader` has 8 bytes. Each input may already lie at its place in `out`.

// From 2048 bytes of data.
VESK_EXPORT int GenECCAndEDC_Mode1(const unsigned char* data, const SectHeaderMSF* header,
                                   unsigned char* out);
VESK_EXPORT int GenECCAndEDC_Mode2Form1(const unsigned char* data, const SectHeaderMSF* header,
                                        const unsigned char* subHeader, unsigned char* out);
// From 2324 bytes of data.
VESK_EXPORT int GenECCAndEDC_Mode2Form2(const unsigned char* data, const SectHeaderMSF* header,
                                        const unsigned char* subHeader, unsigned char* out);
// The first `length` bytes, at most 2336, of the Form 1 block for 2048 bytes of data. A null
// `subHeader` stands for zeros, and `out` may overlap the inputs in any way.
VESK_EXPORT int Convert2kToMode2Form1(const unsigned char* data, unsigned char* out,
                                      unsigned int length, const unsigned char* subHeader);
VESK_EXPORT int Convert2kToMode2Form1With2336(const unsigned char* data, unsigned char* out,
                                              const unsigned char* subHeader);
VESK_EXPORT int Convert2kToMode2Form1With2332(const unsigned char* data, unsigned char* out,
                                              const unsigned char* subHeader);
// Puts the sync pattern and the header in front of a block, which stays as it is.
VESK_EXPORT int ConvertMode2_2336_to_2352(unsigned char* in, const SectHeaderMSF* header,
                                          unsigned char* out);
// A sector of zero data for TRM_DATA_RAW_MODE1 and TRM_DATA_RAW_MODE2. With any other mode it
// writes nothing and still returns 1.
VESK_EXPORT int GenRawEmptySector(unsigned char* out, TRACKMODE mode, unsigned long lba, int);
// Clears the 96 sub-channel bytes behind a sector.
VESK_EXPORT int GenEmptyAudio96Sector(unsigned char* sector, int, unsigned char, unsigned long,
                                      int);

// Checking. Only with `correct` do these write, and a sector that fails may then be changed too.

// Whether each vector of that parity holds. `correct` mends one wrong byte in each, unless it is
// the vector's last parity byte.
VESK_EXPORT int CheckQParity(unsigned char* sector, TrackModeType mode, int correct);
VESK_EXPORT int CheckPParity(unsigned char* sector, TrackModeType mode, int correct);
// Whether the EDC matches, or else both parities hold. In that case `correct` renews the EDC.
VESK_EXPORT int CheckECCAndEDC_Mode1(unsigned char* sector, int correct);
VESK_EXPORT int CheckECCAndEDC_Mode2Form1(unsigned char* sector, int correct);
VESK_EXPORT int CheckECCAndEDC_Mode2Form1_2336(unsigned char* block, int correct);
// Whether the EDC matches or is 0, which stands for none. Form 2 has no parity to mend the data
// with: `correct` makes the EDC match whatever is there.
VESK_EXPORT int CheckECCAndEDC_Mode2Form2(unsigned char* sector, int correct);
VESK_EXPORT int CheckECCAndEDC_Mode2Form2_2336(unsigned char* block, int correct);

// Sectors as a drive delivers them

// Both give kUnknownSector for null.
VESK_EXPORT SectorKind IdentifyTrack(const unsigned char* sector);
VESK_EXPORT SectorKind IdentifyTrackFor2336(const unsigned char* block);
// Each of these four undoes itself.
VESK_EXPORT int ScrambleSector(unsigned char* sector);
VESK_EXPORT int ByteSwap2352(unsigned char* sector);
VESK_EXPORT int WordSwap2352(unsigned char* sector);
// Swaps the bytes of each pair if `from` and `to` differ in bit 0, and the 16-bit words of each
// pair if they differ in bit 1. An incomplete last pair stays as it is.
VESK_EXPORT int SwapByteWord(unsigned char* buffer, unsigned long length, unsigned short from,
                             unsigned short to);
// Descrambles the sector and swaps its bytes, or its bytes and words, as far as is needed for its
// header to name `lba`. If nothing helps, or for null, the result is 0 and nothing has changed.
VESK_EXPORT int NormalizeRawSector(unsigned char* sector, unsigned long lba);

// The sub-channel. `raw`, `rw` and `packed` have 96 bytes, and `raw` may be one of the inputs.

// The CRC of the Q channel, inverted as it is recorded.
VESK_EXPORT unsigned short CalcSubChannelCRC(const unsigned char* data, unsigned long length);
// Fills `q` in any case, and says whether its CRC is right.
VESK_EXPORT int ExtractPQDataFromRaw(QDATAtag* q, unsigned char* raw);
// `pq` is a QDATAtag, whose CRC is renewed first. R to W come from `rw`, or are zero for null.
VESK_EXPORT int MergePQ16WithRWRaw(unsigned char* raw, unsigned char* pq, const unsigned char* rw);
// Interleaves the four R-W packs of sector `index` of a stream; P and Q are left zero. Symbols that
// are delayed into the next two sectors wait in `ring`, 192 bytes that start as zeros. A null
// `ring` stands for the library's own, below, and its count for `index`: that one has no lock and
// serves one stream at a time.
VESK_EXPORT int ConvertPackedToRawSubChannel(unsigned char* packed, unsigned char* raw,
                                             unsigned char* ring, int index);
VESK_EXPORT extern unsigned char SingleThreadedRingBuffer[2 * kSubChannelSize];
VESK_EXPORT extern unsigned int SingleThreadedRingCount;

}  // extern "C"

}  // namespace vesk
