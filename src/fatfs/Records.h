// The records of a FAT12 or FAT16 volume.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/Endian.h"

namespace vesk {

inline constexpr int kFATSectorSize = 512;
inline constexpr int kNumFATs = 2;
inline constexpr std::uint8_t kFixedDiskMedia = 0xF8;
// Entries 0 and 1 of a table stand for no cluster.
inline constexpr int kFirstCluster = 2;

// The text as a field of N characters: cut, or filled up with spaces.
template <std::size_t N>
constexpr std::array<char, N> SpacePadded(std::string_view text) {
    std::array<char, N> field{};
    for (std::size_t i = 0; i < N; ++i) field[i] = i < text.size() ? text[i] : ' ';
    return field;
}

// The part of the boot sector from byte 32 on, as FAT12 and FAT16 have it.
struct FAT1xEbr {
    LittleEndian<std::uint32_t> totalSectors32;
    std::uint8_t driveNumber;
    std::uint8_t reserved;
    std::uint8_t signature;
    LittleEndian<std::uint32_t> serialNumber;
    std::array<char, 11> label;
    std::array<char, 8> fileSystemType;
};
static_assert(sizeof(FAT1xEbr) == 30);

template <typename Ebr>
struct BootBlockContentEx {
    std::array<std::uint8_t, 3> jump;
    std::array<char, 8> oemName;
    LittleEndian<std::uint16_t> bytesPerSector;
    std::uint8_t sectorsPerCluster;
    LittleEndian<std::uint16_t> reservedSectors;
    std::uint8_t numFATs;
    LittleEndian<std::uint16_t> rootEntries;
    LittleEndian<std::uint16_t> totalSectors16;  // 0 if the count needs the 32-bit field.
    std::uint8_t media;
    LittleEndian<std::uint16_t> sectorsPerFAT;
    LittleEndian<std::uint16_t> sectorsPerTrack;
    LittleEndian<std::uint16_t> heads;
    LittleEndian<std::uint32_t> hiddenSectors;
    Ebr ebr;
    std::uint8_t bootCode[478 - sizeof(Ebr)];
    std::array<std::uint8_t, 2> signature;
};
static_assert(sizeof(BootBlockContentEx<FAT1xEbr>) == kFATSectorSize);

// An 8.3 name, both parts filled up with spaces.
struct ShortName {
    static constexpr std::size_t kBaseLength = 8;
    static constexpr std::size_t kExtensionLength = 3;

    bool operator==(const ShortName&) const = default;
    std::string_view Bytes() const { return {reinterpret_cast<const char*>(this), sizeof *this}; }

    std::array<char, kBaseLength> base;
    std::array<char, kExtensionLength> extension;
};
static_assert(sizeof(ShortName) == 11);

enum DirAttributes : std::uint8_t {
    kVolumeLabelAttribute = 0x08,
    kLongNameAttributes = 0x0F,
    kDirectoryAttribute = 0x10,
};

// A directory entry.
struct DirBlock {
    ShortName name;
    std::uint8_t attributes;
    std::uint8_t unused[10];
    LittleEndian<std::uint16_t> time;
    LittleEndian<std::uint16_t> date;
    LittleEndian<std::uint16_t> firstCluster;
    LittleEndian<std::uint32_t> size;
};
inline constexpr int kDirBlockSize = 32;
static_assert(sizeof(DirBlock) == kDirBlockSize);

// One part of a long name. The parts stand before their DirBlock, the last one first.
struct LFNDirBlock {
    static constexpr int kUnits = 13;
    static constexpr std::uint8_t kSequenceMask = 0x1F;
    static constexpr std::uint8_t kLastPart = 0x40;
    // What stands behind the name in the entry of its last part.
    static constexpr std::uint16_t kTerminator = 0x0000;
    static constexpr std::uint16_t kFiller = 0xFFFF;

    std::uint8_t sequence;
    LittleEndian<std::uint16_t> units1To5[5];
    std::uint8_t attributes;
    std::uint8_t type;
    std::uint8_t checksum;
    LittleEndian<std::uint16_t> units6To11[6];
    LittleEndian<std::uint16_t> firstCluster;
    LittleEndian<std::uint16_t> units12To13[2];
};
static_assert(sizeof(LFNDirBlock) == kDirBlockSize);

}  // namespace vesk
