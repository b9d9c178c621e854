#pragma once

#include <cstdint>

#include "common/Endian.h"
#include "vesk/TrackInfo.h"

namespace vesk {

// The sector of an El Torito boot catalog. Its bytes are the host's.
struct CBootCatalog {
    // El Torito, 2.2.
    struct Entry {
        static constexpr std::uint8_t kHardDiskEmulation = 4;  // Value of `mediaType`.

        std::uint8_t bootIndicator;
        std::uint8_t mediaType;
        LittleEndian<std::uint16_t> loadSegment;
        std::uint8_t systemType;
        std::uint8_t unused1;
        LittleEndian<std::uint16_t> sectorCount;
        LittleEndian<std::uint32_t> loadRBA;  // The first sector of the boot image.
        std::uint8_t unused2[20];
    };

    static constexpr int kEntrySize = 32;

    // The bytes in use, of a catalog whose buffer has `bufferSize` bytes. -1 if a section, or the
    // entry that would end the catalog, does not fit into the buffer.
    int SpaceNeeded(unsigned int bufferSize) const;
    // The same in entries, or -1.
    int size(unsigned int bufferSize) const;

    std::uint8_t validationEntry[kEntrySize];
    Entry defaultEntry;
    std::uint8_t sections[kSectorSize - 2 * kEntrySize];
};
static_assert(sizeof(CBootCatalog::Entry) == CBootCatalog::kEntrySize);
static_assert(sizeof(CBootCatalog) == kSectorSize);

}  // namespace vesk
