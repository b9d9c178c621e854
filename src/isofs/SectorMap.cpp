/*
 * Reserves runs of sectors in a growing bit set. AllocateSpace has FindFreeRun choose a run or
 * IsRunFree test one, which may enlarge the set, and only then marks the sectors. Each run that it
 * marks, fixed or not, moves the place where the next search begins.
 */
#include "isofs/SectorMap.h"

#include <algorithm>

#include "common/Arithmetic.h"

namespace vesk {

int SectorMap::AllocateSpace(FixedSECNOType kind, std::int32_t& start, long long bytes) {
    if (bytes < 0 || SectorsFor(bytes) >= kLastSectorNumber) return 0;
    const auto sectors = static_cast<std::int32_t>(SectorsFor(bytes));

    std::int32_t first = start;
    if (!(kind == kNotFixed ? FindFreeRun(first, sectors) : IsRunFree(first, sectors))) return 0;
    if (sectors > 0) {
        InclRange(first, sectors);
        m_nextFree = first + sectors;
        m_highWaterMark = std::max(m_highWaterMark, m_nextFree);
    }
    start = first;
    return 1;
}

bool SectorMap::FindFreeRun(std::int32_t& first, std::int32_t sectors) {
    for (first = m_nextFree; FindClr(first);) {
        std::int32_t end = first;
        const bool endsAtReservation = FindSet(end, sectors + 1);
        // The run must be longer than needed, so that a free sector remains behind it for the next
        // search: 3 sectors from 10 on need 10 to 13 free.
        if (end - first > sectors) return true;
        if (endsAtReservation) {
            first = end;
        } else if (!Double()) {
            break;
        }
    }
    return false;
}

bool SectorMap::IsRunFree(std::int32_t first, std::int32_t sectors) {
    if (sectors == 0) return true;
    // Subtracting here keeps first + sectors from overflowing below.
    if (first < 0 || first >= kLastSectorNumber - sectors) return false;
    // A sector stays free behind the run, because the next search starts there.
    while (first + sectors >= GetSize()) {
        if (!Double()) return false;
    }
    return !FindSet(first, sectors);
}

bool SectorMap::Double() {
    const long long size = std::min<long long>(2LL * GetSize(), kLastSectorNumber);
    return size > GetSize() && Resize(static_cast<std::int32_t>(size));
}

}  // namespace vesk
