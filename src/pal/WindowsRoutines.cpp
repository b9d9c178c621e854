/*
 * Gives the Windows runtime's string and number helpers a portable form by resting each on a
 * standard C or C++ call.
 */
#include "pal/WindowsRoutines.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <iterator>
#include <limits>

namespace vesk {

char* _strlwr(char* text) {
    // The cast matters where char is signed: a byte above 127 would reach tolower as a negative
    // value, which is undefined.
    for (char* at = text; *at; ++at) *at = std::tolower(static_cast<unsigned char>(*at));
    return text;
}

char* _strupr(char* text) {
    for (char* at = text; *at; ++at) *at = std::toupper(static_cast<unsigned char>(*at));
    return text;
}

char* strrev(char* text) {
    std::reverse(text, text + std::strlen(text));
    return text;
}

char* itoa(int value, char* buffer, int radix) {
    constexpr int kLargestRadix = 36;
    // 32 characters hold the longest result, radix 2; radix 10 needs at most 11, as in
    // -2147483648. The terminator is added only in the caller's buffer.
    char digits[std::numeric_limits<unsigned int>::digits];
    char* end = digits;
    if (radix == 10) {
        end = std::to_chars(digits, std::end(digits), value).ptr;
    } else if (radix >= 2 && radix <= kLargestRadix) {
        // The cast drops the sign: -1 in radix 16 gives ffffffff.
        end = std::to_chars(digits, std::end(digits), static_cast<unsigned int>(value), radix).ptr;
    }
    *std::copy(digits, end, buffer) = '\0';
    return buffer;
}

int _getmbcp() { return 0; }

unsigned char* _mbschr(const unsigned char* text, unsigned int character) {
    // Looking for 0 finds the terminator, not null.
    const char* found = std::strchr(reinterpret_cast<const char*>(text), character);
    return reinterpret_cast<unsigned char*>(const_cast<char*>(found));
}

int _memicmp(const void* left, const void* right, unsigned int count) {
    for (unsigned int i = 0; i < count; ++i) {
        const int a = std::toupper(static_cast<const unsigned char*>(left)[i]);
        const int b = std::toupper(static_cast<const unsigned char*>(right)[i]);
        if (a != b) return a < b ? -1 : 1;
    }
    return 0;
}

}  // namespace vesk
