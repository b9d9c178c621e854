#pragma once

#include <type_traits>

#include "vesk/TrackInfo.h"

namespace vesk {

// For values of 0 or more. The result has the type of the value.
template <typename T>
constexpr T DivideRoundingUp(T value, std::type_identity_t<T> divisor) {
    return value / divisor + (value % divisor != 0);
}

template <typename T>
constexpr T RoundUpToMultiple(T value, std::type_identity_t<T> step) {
    return DivideRoundingUp(value, step) * step;
}

// The 2048-byte sectors that hold so many bytes.
constexpr long long SectorsFor(long long bytes) { return DivideRoundingUp(bytes, kSectorSize); }

}  // namespace vesk
