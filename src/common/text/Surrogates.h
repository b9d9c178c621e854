// UTF-16: a character from kFirstPaired on is a high and a low surrogate with ten bits each.
#pragma once

namespace vesk {

inline constexpr wchar_t kFirstPaired = 0x10000;
inline constexpr int kHighSurrogate = 0xD800;
inline constexpr int kLowSurrogate = 0xDC00;
inline constexpr int kSurrogateBits = 10;
inline constexpr int kSurrogateMask = (1 << kSurrogateBits) - 1;

constexpr bool IsHighSurrogate(int unit) { return (unit & ~kSurrogateMask) == kHighSurrogate; }
constexpr bool IsLowSurrogate(int unit) { return (unit & ~kSurrogateMask) == kLowSurrogate; }
constexpr bool IsSurrogate(int unit) { return IsHighSurrogate(unit) || IsLowSurrogate(unit); }

// Of a zero-terminated text.
constexpr bool StartsWithPair(const unsigned short* text) {
    return IsHighSurrogate(text[0]) && IsLowSurrogate(text[1]);
}

}  // namespace vesk
