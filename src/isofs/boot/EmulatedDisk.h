#pragma once

#include <cstdint>
#include <span>

#include "isofs/boot/RootSector.h"
#include "isofs/virtualfiles/ComposedPFile.h"
#include "isofs/virtualfiles/MemPFile.h"
#include "isofs/virtualfiles/NullPFile.h"
#include "isofs/virtualfiles/PatchPFile.h"

namespace vesk {

class CRootSectorPatch;

// Bytes 24 to 31 of a FAT boot sector, which tell its code where on which disk the volume lies.
struct HscPatch {
    static constexpr int kOffset = 24;

    LittleEndian<std::uint16_t> sectorsPerTrack;
    LittleEndian<std::uint16_t> heads;
    LittleEndian<std::uint32_t> hiddenSectors;
};
static_assert(sizeof(HscPatch) == 8);

// The smallest disk of whole cylinders that has a track for the master boot record, the partition's
// image, and at least one sector more.
class CDiskLayout {
public:
    // The most whole sectors of an image for which the partition table can address the disk.
    static constexpr long long kMaxImageSectors = 16'450'496;

    explicit CDiskLayout(std::int32_t imageSectors);

    CPartitionEntry Partition(CPartitionEntry::Type type) const;
    HscPatch BootSectorFields() const;
    // The zeros in front of the image and behind it, in bytes.
    long long GapLength() const;
    long long TailLength() const;

private:
    std::int32_t m_imageSectors;
    CHeadSectorCylinder m_geometry;
    std::int32_t m_firstSector;
    std::int32_t m_diskSectors;
};

// The pieces of a hard disk around the image of a partition. The image is never copied.
class CEmulatedDisk {
public:
    using BootSector = std::span<const unsigned char, kDiskSectorSize>;

    // `bootSector` is the start of the image. If it names no FAT file system, the image stays as it
    // is and a warning is filed. Throws std::bad_alloc.
    CEmulatedDisk(PFile& image, long long imageLength, BootSector bootSector, const char* message,
                  const CRootSectorPatch* rootSectorPatch);

    // Both this object and the image must outlive the file.
    void AppendTo(ComposedPFile& file);

    // The type of the partition as the master boot record gives it: the one that the boot sector
    // names, unless the host's patch of the record has put another in its place.
    std::uint8_t PartitionType() const;

private:
    CDiskLayout m_layout;
    CPartitionEntry::Type m_type;
    long long m_imageLength;
    CMemPFile m_masterBootRecord;
    NullPFile m_gap;
    CPatchPFile m_patchedImage;
    NullPFile m_tail;
};

}  // namespace vesk
