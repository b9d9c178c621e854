// Zero-terminated texts of any unit type: char, unsigned short, wchar_t, or a 16-bit field of fixed
// byte order. Nothing here knows a character set; common/text/CodePages.h adds the conversions
// between 8-bit and wider text under the same names.
#pragma once

#include <type_traits>

namespace vesk {

// As a count of units: all of them, up to the terminator.
inline constexpr int kWholeText = -1;

// The code page that the routines without such a parameter pass on. No routine reads it.
inline constexpr unsigned int kDefaultCodePage = 1;

template <typename Source, typename Destination>
concept SameCharacterSet = (sizeof(Source) == 1) == (sizeof(Destination) == 1);

// The units before the terminator; 0 for null. Reads no more than `limit` units.
template <typename T>
unsigned int UnicodeStringLen(const T* text, int limit = kWholeText) {
    if (!text) return 0;
    unsigned int length = 0;
    while (length < static_cast<unsigned int>(limit) && text[length] != 0) ++length;
    return length;
}

// Copies at most `count` units and a terminator, and returns the destination; null for a null
// source. A unit is cut to its low bits or widened, a char as a signed value. A null destination
// stands for a new array with room for the whole source, which the caller frees with delete[].
template <typename S, typename D>
D* ConvertUnicodeGeneric(const S* source, D* destination, int count = kWholeText) {
    if (!source) return nullptr;
    const unsigned int length = UnicodeStringLen(source, count);
    if (!destination) destination = new D[UnicodeStringLen(source) + 1];
    for (unsigned int i = 0; i < length; ++i) {
        // NOLINTNEXTLINE(bugprone-signed-char-misuse)
        destination[i] = static_cast<D>(source[i]);
    }
    destination[length] = 0;
    return destination;
}

template <typename S, typename D>
requires SameCharacterSet<S, D> D* ConvertUnicodeWithCodePage(unsigned int /*codePage*/,
                                                              const S* source, D* destination,
                                                              int count = kWholeText) {
    return ConvertUnicodeGeneric(source, destination, count);
}

template <typename S, typename D>
requires SameCharacterSet<S, D> D* ConvertUnicode(const S* source, D* destination,
                                                  int count = kWholeText) {
    return ConvertUnicodeWithCodePage(kDefaultCodePage, source, destination, count);
}

// Always terminates the copy, so the destination needs room for `count` + 1 units.
template <typename T>
T* UnicodeStrCpy(T* destination, const T* source, int count = kWholeText) {
    return ConvertUnicode(source, destination, count);
}

template <typename T>
T* UnicodeStrCat(T* destination, const T* source) {
    UnicodeStrCpy(destination + UnicodeStringLen(destination), source);
    return destination;
}

// Compares at most `limit` units as unsigned values: -1, 0 or 1.
template <typename T>
int UnicodeStringCmp(const T* left, const T* right, int limit = kWholeText) {
    for (unsigned int i = 0; i < static_cast<unsigned int>(limit); ++i) {
        const auto a = static_cast<std::make_unsigned_t<T>>(left[i]);
        const auto b = static_cast<std::make_unsigned_t<T>>(right[i]);
        if (a != b) return a < b ? -1 : 1;
        if (a == 0) break;
    }
    return 0;
}

}  // namespace vesk
