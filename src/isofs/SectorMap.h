#pragma once

#include <cstdint>
#include <limits>

#include "isofs/LargeSet.h"
#include "vesk/FileItem.h"

namespace vesk {

inline constexpr std::int32_t kLastSectorNumber = std::numeric_limits<std::int32_t>::max();

// Hands out the sectors of the data area, counted from its start. It grows as it needs to.
class SectorMap : public LargeSet {
public:
    using LargeSet::LargeSet;

    // Reserves the sectors for so many bytes: for kNotFixed in the first free run behind the last
    // reservation that is longer than needed, which `start` is set to, and otherwise at `start`.
    // Returns 1, or 0 with nothing reserved.
    int AllocateSpace(FixedSECNOType kind, std::int32_t& start, long long bytes);
    // One more than the highest sector that is reserved.
    std::int32_t SectorsOfData() const { return m_highWaterMark; }

private:
    bool FindFreeRun(std::int32_t& first, std::int32_t sectors);
    bool IsRunFree(std::int32_t first, std::int32_t sectors);
    bool Double();

    std::int32_t m_nextFree = 0;
    std::int32_t m_highWaterMark = 0;
};

}  // namespace vesk
