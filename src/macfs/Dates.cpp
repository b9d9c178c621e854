/*
 * Converts times to HFS dates, and the host items' broken-down times to seconds through a small
 * cache.
 */
#include "macfs/Dates.h"

#include <algorithm>
#include <limits>

#include "pal/PortableTime.h"

namespace vesk {
namespace {

constexpr int kSecondsPerHour = 3600;
constexpr unsigned int kTmFirstYear = 1900;

}  // namespace

std::int64_t TotalTimeOffsetForLocal() {
    return TotalTimeOffsetForGMT() + kSecondsPerHour * CPortableTime::GetCurrentGMTOffset();
}

std::uint32_t HFSDate(std::int64_t secondsSince1904) {
    // Clamped in 64 bits before narrowing, so -5 gives 0 and does not wrap.
    return std::clamp<std::int64_t>(secondsSince1904, 0, std::numeric_limits<std::uint32_t>::max());
}

std::int64_t CEntryTimes::TimeOf(CFileSystemItem& item) {
    std::tm time{};
    item.getEntryTime(&time);
    const std::array fields{time.tm_year, time.tm_mon, time.tm_mday, time.tm_hour,
                            time.tm_min,  time.tm_sec, time.tm_isdst};

    // Times with the same second share a slot, so the fields are compared in full. A leap second,
    // 60, falls into slot 0.
    auto& answer = m_bySecond[static_cast<unsigned int>(time.tm_sec) % m_bySecond.size()];
    if (!answer || answer->fields != fields) {
        // std::tm counts years from 1900 and months from 0.
        const CPortableTime converted(time.tm_year + kTmFirstYear, time.tm_mon + 1, time.tm_mday,
                                      time.tm_hour, time.tm_min, time.tm_sec, time.tm_isdst);
        answer = Answer{fields, converted.GetTime()};
    }
    return answer->seconds;
}

}  // namespace vesk
