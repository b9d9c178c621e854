// Builds whole sectors around user data.

#include <algorithm>
#include <cstring>

#include "common/sectors/Layout.h"

namespace vesk {
namespace {

using namespace sectors;

// The source may already be the field itself or overlap it, as when a sector is built inside its
// own buffer, so the copy is skipped or left to memmove. It must offer as many bytes as the field
// has.
template <typename Field>
void Fill(Field& field, const void* source) {
    if (source != &field) std::memmove(BytesOf(field), source, sizeof field);
}

template <typename Sector>
void FillSyncAndHeader(Sector& sector, const SectHeaderMSF* header) {
    // This copies four bytes, not just the address: the mode byte must follow directly behind what
    // `header` points to, as it does in Header.
    Fill(sector.header, header);
    sector.sync = kSync;
}

template <typename Block>
void FillMode2(Mode2Sector<Block>& sector, const unsigned char* data, const SectHeaderMSF* header,
               const unsigned char* subHeader) {
    // The data moves first, because it may come from the front of the output buffer, which the
    // subheader, header and sync then overwrite.
    Fill(sector.block.data, data);
    Fill(sector.block.subHeader, subHeader);
    FillSyncAndHeader(sector, header);
    // The EDC covers the subheader and the data, 2056 bytes in Form 1 and 2332 in Form 2, so both
    // must be in place by now.
    sector.block.edc = EdcOf(sector.block);
}

constexpr unsigned char kZeros[kSectorSize] = {};

}  // namespace

int GenECCAndEDC_Mode1(const unsigned char* data, const SectHeaderMSF* header, unsigned char* out) {
    auto& sector = As<Mode1Sector>(out);
    Fill(sector.data, data);
    FillSyncAndHeader(sector, header);
    // In Mode 1 the EDC also covers the sync and the header, so they are written before it.
    sector.edc = EdcOf(sector);
    // GenECC reads these eight bytes as part of its data rows, so they are cleared before it runs.
    sector.intermediate = {};
    return GenECC(out, kMode1Parity);
}

int GenECCAndEDC_Mode2Form1(const unsigned char* data, const SectHeaderMSF* header,
                            const unsigned char* subHeader, unsigned char* out) {
    FillMode2(As<Form1Sector>(out), data, header, subHeader);
    return GenECC(out, kMode2Parity);
}

int GenECCAndEDC_Mode2Form2(const unsigned char* data, const SectHeaderMSF* header,
                            const unsigned char* subHeader, unsigned char* out) {
    FillMode2(As<Form2Sector>(out), data, header, subHeader);
    return 1;
}

// The sector is built in a local, so `data` may overlap `out`. The zero address does no harm,
// because neither the EDC nor the parity of Mode 2 depends on the header. A short length cuts the
// Q parity at the end: 2332 leaves out its last four bytes.
int Convert2kToMode2Form1(const unsigned char* data, unsigned char* out, unsigned int length,
                          const unsigned char* subHeader) {
    const Header header{};
    Form1Sector sector;
    GenECCAndEDC_Mode2Form1(data, &header.address, subHeader ? subHeader : kZeros, BytesOf(sector));
    std::memcpy(out, &sector.block, std::min<std::size_t>(length, sizeof sector.block));
    return 1;
}

int Convert2kToMode2Form1With2336(const unsigned char* data, unsigned char* out,
                                  const unsigned char* subHeader) {
    return Convert2kToMode2Form1(data, out, kMode2BlockSize, subHeader);
}

int Convert2kToMode2Form1With2332(const unsigned char* data, unsigned char* out,
                                  const unsigned char* subHeader) {
    constexpr int kLength = CTrackModeInfos::Get(TRM_DATA_MODE2_2332).blockSize;
    return Convert2kToMode2Form1(data, out, kLength, subHeader);
}

// EDC and parity come along unchanged and fit any address. As the whole block is copied, either
// form will do.
int ConvertMode2_2336_to_2352(unsigned char* in, const SectHeaderMSF* header, unsigned char* out) {
    auto& sector = As<Form1Sector>(out);
    Fill(sector.block, in);
    FillSyncAndHeader(sector, header);
    return 1;
}

int GenRawEmptySector(unsigned char* out, TRACKMODE mode, unsigned long lba, int) {
    Header header{};
    // The cast gives an address before zero its sign back: 0xFFFFFF6A becomes -150.
    header.address = static_cast<std::int32_t>(lba);
    switch (mode) {
        case TRM_DATA_RAW_MODE1:
            header.mode = 1;
            return GenECCAndEDC_Mode1(kZeros, &header.address, out);
        case TRM_DATA_RAW_MODE2:
            header.mode = 2;
            return GenECCAndEDC_Mode2Form1(kZeros, &header.address, kZeros, out);
        default:
            return 1;
    }
}

// Writes the sub-channel alone, so the buffer must reach that far behind the main channel.
int GenEmptyAudio96Sector(unsigned char* sector, int, unsigned char, unsigned long, int) {
    std::fill_n(sector + kRawSectorSize, kSubChannelSize, 0);
    return 1;
}

}  // namespace vesk
