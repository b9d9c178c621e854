// Whole characters (Unicode code points) in the texts that hold one byte for each.
#pragma once

#include <ranges>
#include <string>

namespace vesk {

inline constexpr char32_t kLastAsciiCharacter = 0x7F;
inline constexpr char32_t kLastLatin1Character = 0xFF;

// One byte for each character, so that a cut by bytes never falls within one; `replacement`
// stands for those above `last`.
template <std::ranges::input_range Characters>
std::string EncodeBytes(const Characters& text, char32_t last, char replacement) {
    std::string bytes;
    for (const auto character : text) {
        const auto code = static_cast<char32_t>(character);
        bytes += code <= last ? static_cast<char>(code) : replacement;
    }
    return bytes;
}

}  // namespace vesk
