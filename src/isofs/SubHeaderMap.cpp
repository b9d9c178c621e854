/*
 * Finds a sector's sub-header through a cursor that rests on the last entry used in a map of
 * ranges. Look-ups read the cursor's entry before they search, so the cursor must never be end().
 */
#include "isofs/SubHeaderMap.h"

#include <iterator>
#include <limits>

namespace vesk {

ISO9660SubHeaderMap::ISO9660SubHeaderMap()
    : m_cursor(insert({{0, kSectorsCovered}, CDataSubHeader(0, 0, 0)}).first) {}

int ISO9660SubHeaderMap::Insert(std::int32_t first, std::int32_t end, const CSubHeader& subHeader) {
    const auto [entry, inserted] = insert({{first, end}, subHeader});
    // The insertion may have erased the cursor's entry. An empty range changes nothing, so the
    // cursor stays.
    if (inserted) m_cursor = entry;
    return inserted;
}

const unsigned char* ISO9660SubHeaderMap::operator[](std::int32_t sector) {
    m_answer.fill(MoveCursorTo(sector) ? m_cursor->second : CSubHeader());
    return reinterpret_cast<const unsigned char*>(m_answer.data());
}

std::uint32_t ISO9660SubHeaderMap::NumSameForm(std::int32_t sector, std::uint32_t count) {
    if (!MoveCursorTo(sector)) return 0;
    std::uint32_t same = 0;
    for (auto entry = m_cursor; entry != end() && same < count; ++entry) {
        if ((entry->second.subMode ^ m_cursor->second.subMode) & CSubHeader::kForm2) break;
        // Entries count up to their end, so the result can exceed `count`: from sector 90 of an
        // entry that ends at 100 it is 10, even for a count of 5.
        same = entry->first.end() - sector;
    }
    return same;
}

bool ISO9660SubHeaderMap::MoveCursorTo(std::int32_t sector) {
    if (m_cursor->first & sector) return true;
    // sector + 1 would overflow in the search below.
    if (sector == std::numeric_limits<std::int32_t>::max()) return false;

    const auto entry = sector == m_cursor->first.end() ? std::next(m_cursor)
                                                       : equal_range({sector, sector + 1}).first;
    if (entry == end() || !(entry->first & sector)) return false;
    m_cursor = entry;
    return true;
}

}  // namespace vesk
