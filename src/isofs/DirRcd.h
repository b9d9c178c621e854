// A directory record, and the fields that go into its system use area.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "common/Endian.h"
#include "isofs/DescriptorFields.h"

namespace vesk {

// ECMA-119, 9.1, with room for the longest record. Within a sector only `length` bytes are the
// record's own, so one is never copied as a whole.
struct DirRcd {
    // The bits of `flags`.
    static constexpr std::uint8_t kHidden = 0x01;
    static constexpr std::uint8_t kDirectory = 0x02;
    static constexpr std::uint8_t kAssociatedFile = 0x04;

    static constexpr int kFixedSize = 33;
    // The length is one byte, and even.
    static constexpr int kLongest = 254;

    unsigned char* Bytes() { return reinterpret_cast<unsigned char*>(this); }
    const unsigned char* Bytes() const { return reinterpret_cast<const unsigned char*>(this); }

    // Both return false, and add nothing, if the record would become too long.
    bool Append(std::span<const unsigned char> bytes) {
        if (length + bytes.size() > kLongest) return false;
        std::ranges::copy(bytes, Bytes() + length);
        length += bytes.size();
        return true;
    }
    template <typename Field>
    bool AppendField(const Field& field) {
        PadToEven();
        return Append({reinterpret_cast<const unsigned char*>(&field), sizeof field});
    }
    void PadToEven() {
        if (length % 2 != 0) Bytes()[length++] = 0;
    }

    std::uint8_t length;
    std::uint8_t extendedAttributeLength;
    DoubleEndian<std::uint32_t> extent;
    DoubleEndian<std::uint32_t> dataLength;
    RecordingTime recordingTime;
    std::uint8_t flags;
    std::uint8_t unitSize;
    std::uint8_t gapSize;
    DoubleEndian<std::uint16_t> volumeSequenceNumber;
    std::uint8_t identifierLength;
    unsigned char identifierAndSystemUse[kLongest - kFixedSize];
};
static_assert(offsetof(DirRcd, identifierAndSystemUse) == DirRcd::kFixedSize);
static_assert(sizeof(DirRcd) == DirRcd::kLongest);

// CD-ROM XA's system use field.
struct CXAExtension {
    static constexpr std::uint16_t kReadableByAll = 0x0555;
    static constexpr std::uint16_t kForm1 = 0x0800;
    static constexpr std::uint16_t kForm2 = 0x1000;
    static constexpr std::uint16_t kDirectory = 0x8000;

    CXAExtension(bool isDirectory, bool isForm2, int fileNumber)
        : attributes(kReadableByAll | (isDirectory ? kDirectory | kForm1
                                       : isForm2   ? kForm2
                                                   : kForm1)),
          fileNumber(fileNumber) {}

    BigEndian<std::uint16_t> group = 0;
    BigEndian<std::uint16_t> owner = 0;
    BigEndian<std::uint16_t> attributes;
    char signature[2] = {'X', 'A'};
    std::uint8_t fileNumber;
    std::uint8_t reserved[5] = {};
};
static_assert(sizeof(CXAExtension) == 14);

// What the Finder knows of a file. It has the shape of a SUSP entry, so others may follow it.
struct AppleExtension {
    char signature[2] = {'A', 'A'};
    std::uint8_t length = 14;
    std::uint8_t version = 2;
    BigEndian<std::uint32_t> fileType;
    BigEndian<std::uint32_t> creator;
    BigEndian<std::uint16_t> finderFlags;
};
static_assert(sizeof(AppleExtension) == 14);

// The room that a record keeps for the UDF side of a volume.
struct ReservedSystemUseField {
    std::uint8_t bits;
    std::uint8_t reserved[5] = {};
};
static_assert(sizeof(ReservedSystemUseField) == 6);

}  // namespace vesk
