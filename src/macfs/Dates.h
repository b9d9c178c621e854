// HFS counts seconds from the start of 1904 in 32 bits, which last until February 2040.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "vesk/FileItem.h"

namespace vesk {

// What turns seconds since 1970 into seconds since 1904: in GMT, and on today's local clock.
constexpr std::int64_t TotalTimeOffsetForGMT() { return 2082844800; }
std::int64_t TotalTimeOffsetForLocal();

// A time outside of HFS's range becomes the nearest date within it.
std::uint32_t HFSDate(std::int64_t secondsSince1904);

// Tells the times of the host's items in seconds since 1970. The system's conversion looks at the
// zone file on every call, and neighbours in a tree often share their time, so recent answers are
// remembered.
class CEntryTimes {
public:
    std::int64_t TimeOf(CFileSystemItem& item);

private:
    struct Answer {
        std::array<int, 7> fields;
        std::int64_t seconds;
    };

    std::array<std::optional<Answer>, 60> m_bySecond;
};

}  // namespace vesk
