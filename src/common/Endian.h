// Fields of fixed byte order for records on disc. They have no alignment and no padding, and a
// default-constructed one keeps its bytes: write `Record record{}` to start from zeros.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace vesk {

template <typename T, std::endian Order>
class EndianField {
    static_assert(std::is_integral_v<T>, "name the width: std::uint32_t and its kin");

public:
    EndianField() = default;
    constexpr EndianField(T value) : m_bytes{} {
        const auto bits = static_cast<std::make_unsigned_t<T>>(value);
#pragma GCC unroll 8
        for (std::size_t i = 0; i < sizeof(T); ++i) {
            m_bytes[i] = static_cast<std::uint8_t>(bits >> ShiftOf(i));
        }
    }

    constexpr operator T() const {
        std::make_unsigned_t<T> bits = 0;
#pragma GCC unroll 8
        for (std::size_t i = 0; i < sizeof(T); ++i) {
            bits |= static_cast<decltype(bits)>(m_bytes[i]) << ShiftOf(i);
        }
        return static_cast<T>(bits);
    }

private:
    static constexpr std::size_t ShiftOf(std::size_t byte) {
        return 8 * (Order == std::endian::little ? byte : sizeof(T) - 1 - byte);
    }

    std::uint8_t m_bytes[sizeof(T)];
};

template <typename T>
class BigEndian : public EndianField<T, std::endian::big> {
public:
    using EndianField<T, std::endian::big>::EndianField;
};

template <typename T>
class LittleEndian : public EndianField<T, std::endian::little> {
public:
    using EndianField<T, std::endian::little>::EndianField;
};

// ECMA-119, 7.2.3 and 7.3.3: the value in both byte orders.
template <typename T>
class DoubleEndian {
public:
    DoubleEndian() = default;
    constexpr DoubleEndian(T value) : m_little(value), m_big(value) {}

    constexpr operator T() const { return m_little; }

private:
    LittleEndian<T> m_little;
    BigEndian<T> m_big;
};

static_assert(sizeof(DoubleEndian<std::uint32_t>) == 8 && alignof(BigEndian<std::int64_t>) == 1);
static_assert(std::is_trivial_v<DoubleEndian<std::uint16_t>>);

}  // namespace vesk
