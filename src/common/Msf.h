// Binary-coded decimals and the minute/second/frame addresses of a CD.
#pragma once

#include <cstdint>
#include <type_traits>

namespace vesk {

inline constexpr std::int32_t kFramesPerSecond = 75;
inline constexpr std::int32_t kFramesPerMinute = 60 * kFramesPerSecond;

// Two decimal digits in one byte. Of a value above 99 the last two digits are kept.
template <typename T>
class BCD {
    static_assert(std::is_same_v<T, unsigned char>);

public:
    BCD() = default;
    constexpr BCD(T value) : m_digits(compose(value)) {}
    constexpr operator T() const { return decompose(m_digits); }

    static constexpr T compose(T value) { return (value / 10 % 10) << 4 | value % 10; }
    static constexpr T decompose(T digits) { return (digits >> 4) * 10 + (digits & 0x0F); }

private:
    T m_digits;
};

// One byte has no order.
template <typename T>
using BigEndianBCD = BCD<T>;
template <typename T>
using LittleEndianBCD = BCD<T>;

// A logical sector address. Sector 0 is 00:02:00, and the lead-in counts down from 99:59:74.
template <typename Field>
struct MSF3BYTE_Template {
    static constexpr std::int32_t kSectorZero = 2 * kFramesPerSecond;
    static constexpr std::int32_t kWrapAround = 100 * kFramesPerMinute;

    Field minute;
    Field second;
    Field frame;

    constexpr operator std::int32_t() const {
        return minute * kFramesPerMinute + second * kFramesPerSecond + frame - kSectorZero;
    }

    constexpr MSF3BYTE_Template& operator=(const std::int32_t& lba) {
        const std::int32_t frames = (lba % kWrapAround + kSectorZero + kWrapAround) % kWrapAround;
        minute = frames / kFramesPerMinute;
        second = frames / kFramesPerSecond % 60;
        frame = frames % kFramesPerSecond;
        return *this;
    }
};

// ECMA-130, 14.2: the address in a sector's header.
struct SectHeaderMSF : MSF3BYTE_Template<BigEndianBCD<unsigned char>> {
    constexpr SectHeaderMSF() : MSF3BYTE_Template{} {}
    using MSF3BYTE_Template::operator=;
};
static_assert(sizeof(SectHeaderMSF) == 3);

}  // namespace vesk
