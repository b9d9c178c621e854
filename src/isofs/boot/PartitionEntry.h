// The partition table of a PC's master boot record, and the addresses in it.
#pragma once

#include <cstdint>

#include "common/Endian.h"

namespace vesk {

// The sector of a hard disk, in bytes.
inline constexpr int kDiskSectorSize = 512;

// A sector of 1 to 63 and the low ten bits of a cylinder, as the BIOS takes them in CX.
class CSectorCylinder {
public:
    CSectorCylinder() = default;
    constexpr CSectorCylinder(int sector, int cylinder)
        : m_sectorAndHighBits((sector & kSectorBits) | (cylinder >> 2 & ~kSectorBits)),
          m_lowBits(cylinder) {}

    constexpr int Sector() const { return m_sectorAndHighBits & kSectorBits; }
    constexpr int Cylinder() const { return (m_sectorAndHighBits & ~kSectorBits) << 2 | m_lowBits; }

private:
    static constexpr int kSectorBits = 0x3F;

    std::uint8_t m_sectorAndHighBits;
    std::uint8_t m_lowBits;
};

// The address of a sector. As a `geometry` it holds the numbers of heads and of sectors to a track.
class CHeadSectorCylinder {
public:
    static constexpr int kMaxCylinders = 1024;

    CHeadSectorCylinder() = default;
    constexpr CHeadSectorCylinder(unsigned char head, int sector, int cylinder)
        : m_head(head), m_sectorCylinder(sector, cylinder) {}
    constexpr CHeadSectorCylinder(std::int32_t lba, const CHeadSectorCylinder& geometry)
        : CHeadSectorCylinder(lba / geometry.Sector() % geometry.Head(),
                              lba % geometry.Sector() + 1,
                              lba / geometry.Sector() / geometry.Head()) {}

    constexpr void init(unsigned char head, int sector, int cylinder) {
        *this = {head, sector, cylinder};
    }

    constexpr unsigned char Head() const { return m_head; }
    constexpr int Sector() const { return m_sectorCylinder.Sector(); }
    constexpr int Cylinder() const { return m_sectorCylinder.Cylinder(); }
    // The sector's number, from 0.
    constexpr std::int32_t LBA(const CHeadSectorCylinder& geometry) const {
        return (Cylinder() * geometry.Head() + Head()) * geometry.Sector() + Sector() - 1;
    }

private:
    std::uint8_t m_head;
    CSectorCylinder m_sectorCylinder;
};

class CPartitionEntry {
public:
    static constexpr std::uint8_t kActive = 0x80;  // Value of Status.

    enum Type : std::uint8_t { kNoType = 0x00, kFAT12 = 0x01, kFAT16 = 0x04, kFAT32 = 0x0B };

    std::uint8_t& Status() { return m_status; }
    CHeadSectorCylinder& Start() { return m_start; }
    std::uint8_t& PartitionType() { return m_type; }
    // The last sector.
    CHeadSectorCylinder& End() { return m_end; }
    LittleEndian<std::uint32_t>& DistOfFirstSector() { return m_firstSector; }
    LittleEndian<std::uint32_t>& NumSectors() { return m_sectorCount; }

private:
    std::uint8_t m_status;
    CHeadSectorCylinder m_start;
    std::uint8_t m_type;
    CHeadSectorCylinder m_end;
    LittleEndian<std::uint32_t> m_firstSector;
    LittleEndian<std::uint32_t> m_sectorCount;
};
static_assert(sizeof(CPartitionEntry) == 16);

}  // namespace vesk
