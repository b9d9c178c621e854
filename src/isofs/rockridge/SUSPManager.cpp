#include "isofs/rockridge/SUSPManager.h"

#include <algorithm>
#include <span>

#include "common/Arithmetic.h"

namespace vesk {

SUSPManager::ContinuationArea SUSPManager::GetContinuationArea(std::uint32_t size) {
    auto flatpos = static_cast<std::uint32_t>(m_areas.size());
    // Readers fetch a continuation area with one sector read, so it must not straddle two.
    if (flatpos % kSectorSize + size > kSectorSize) {
        flatpos = RoundUpToMultiple(flatpos, kSectorSize);
    }
    m_areas.resize(flatpos + size);
    return {flatpos, size};
}

std::int32_t SUSPManager::GetCASector(const ContinuationArea& area) const {
    const std::size_t index = area.flatpos / kSectorSize;
    return index < m_sectors.size() ? m_sectors[index].number : 0;
}

std::int32_t SUSPManager::GetCAOffset(const ContinuationArea& area) {
    return area.flatpos % kSectorSize;
}

std::uint32_t SUSPManager::AllocationCount() const {
    return std::max<std::size_t>(DivideRoundingUp(m_areas.size(), kSectorSize), m_sectors.size());
}

void SUSPManager::AssignSector(unsigned char* data, std::int32_t number) {
    m_sectors.push_back({number, data});
}

void SUSPManager::RelocateExtSectors(std::int32_t delta) {
    for (ReservedSector& sector : m_sectors) sector.number += delta;
}

void SUSPManager::DumpContinuationAreas() const {
    std::span rest(m_areas);
    for (const ReservedSector& sector : m_sectors) {
        const std::size_t size = std::min<std::size_t>(rest.size(), kSectorSize);
        std::copy_n(rest.begin(), size, sector.data);
        rest = rest.subspan(size);
    }
}

}  // namespace vesk
