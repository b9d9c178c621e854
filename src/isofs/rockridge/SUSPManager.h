#pragma once

#include <cstdint>
#include <vector>

namespace vesk {

// Packs the continuation areas of one directory into the sectors that follow its records.
class SUSPManager {
public:
    struct ContinuationArea {
        std::uint32_t flatpos;  // Counted from the start of the first sector.
        std::uint32_t size;
    };

    // A new area of at most one sector, which lies within one.
    ContinuationArea GetContinuationArea(std::uint32_t size);
    // Valid until the next area is made.
    unsigned char* BytesOf(const ContinuationArea& area) { return &m_areas[area.flatpos]; }
    // 0 while the area's sector is not reserved.
    std::int32_t GetCASector(const ContinuationArea& area) const;
    static std::int32_t GetCAOffset(const ContinuationArea& area);

    // The sectors that the areas need, and those of them that are not reserved yet.
    std::uint32_t AllocationCount() const;
    std::uint32_t UnAssignedSectors() const { return AllocationCount() - m_sectors.size(); }
    // Reserves the next sector. Its bytes are not owned.
    void AssignSector(unsigned char* data, std::int32_t number);
    void RelocateExtSectors(std::int32_t delta);
    // Copies the areas into the reserved sectors.
    void DumpContinuationAreas() const;

private:
    struct ReservedSector {
        std::int32_t number;
        unsigned char* data;
    };

    std::vector<unsigned char> m_areas;
    std::vector<ReservedSector> m_sectors;
};

}  // namespace vesk
