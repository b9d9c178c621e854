// Conversion between 8-bit text and 16-bit text (UTF-16, native or BigEndian<unsigned short>).
//
// 8-bit text is in the character set of the locale or, if the text does not fit that, in the first
// of a fixed list that it does fit, beginning with UTF-8. Code pages and flags are not read.
//
// `count` is the most source units that are read, so with a count a source needs no terminator. A
// destination must have room for the result and a terminator: at worst four bytes for each 16-bit
// unit, and one unit for each byte. A null destination stands for a new array, which the caller
// frees with delete[]. ConvertPortableStringType needs no such care. Any thread may call these.
#pragma once

#include <optional>
#include <type_traits>

#include "common/Endian.h"
#include "pal/BasicString.h"
#include "pal/Characters.h"
#include "pal/Units.h"
#include "vesk/NameBuffer.h"

namespace vesk {

// Both return the size of the whole result with its terminator, or 0 if no character set fits,
// as with half a surrogate pair. What fits `capacity` goes to the destination, if there is one,
// and is always terminated.
int WideCharToMultiByte(unsigned int codePage, unsigned long flags, const unsigned short* source,
                        int count, char* destination, int capacity, const char* defaultChar,
                        int* usedDefault);
int MultiByteToWideChar(unsigned int codePage, unsigned long flags, const char* source, int count,
                        unsigned short* destination, int capacity);

// The system's error code after a conversion that failed.
unsigned long GetLastConversionError();

namespace detail {

// Nothing if no character set fits.
std::optional<CBasicString<char>> TryNarrow(const CBasicString<unsigned short>& text);
std::optional<CBasicString<unsigned short>> TryWiden(const CBasicString<char>& text);

CBasicString<char> Narrow(CBasicString<unsigned short> text);
CBasicString<unsigned short> Widen(const CBasicString<char>& text);

template <typename D, typename S>
CBasicString<D> CopyUnits(const S* source, int count) {
    const int length = static_cast<int>(UnicodeStringLen(source, count));
    CBasicString<D> copy(D{}, length);
    ConvertUnicodeGeneric(source, copy.GetBuffer(length), length);
    return copy;
}

}  // namespace detail

// Both return the destination, or null for a null source or if no character set fits.
template <typename S>
char* ConvertUnicodeToMultiByte(unsigned int /*codePage*/, const S* source, char* destination,
                                int count = kWholeText) {
    const auto text = detail::TryNarrow(detail::CopyUnits<unsigned short>(source, count));
    return source && text ? ConvertUnicodeGeneric<char>(*text, destination) : nullptr;
}

template <typename D>
D* ConvertUnicodeFromMultiByte(unsigned int /*codePage*/, const char* source, D* destination,
                               int count = kWholeText) {
    const auto text = detail::TryWiden(detail::CopyUnits<char>(source, count));
    return source && text ? ConvertUnicodeGeneric<unsigned short>(*text, destination) : nullptr;
}

// The text as a string of char or unsigned short; empty for a null source. Never fails: half a
// surrogate pair becomes '_' in 8-bit text, and what still fits no character set is copied as
// ConvertUnicodeGeneric does, with '_' for a zero byte that would cut the text.
template <typename S, typename D>
CBasicString<D> ConvertPortableStringTypeWithCodePage(unsigned int /*codePage*/, const S* source,
                                                      int count = kWholeText) {
    if constexpr (SameCharacterSet<S, D>) {
        return detail::CopyUnits<D>(source, count);
    } else if constexpr (std::is_same_v<D, char>) {
        return detail::Narrow(detail::CopyUnits<unsigned short>(source, count));
    } else {
        return detail::Widen(detail::CopyUnits<char>(source, count));
    }
}

template <typename S, typename D>
CBasicString<D> ConvertPortableStringType(const S* source, int count = kWholeText) {
    return ConvertPortableStringTypeWithCodePage<S, D>(kDefaultCodePage, source, count);
}

// The same into an array. Both return the destination, or null for a null source.
template <typename S, typename D>
requires(!SameCharacterSet<S, D>) D* ConvertUnicodeWithCodePage(unsigned int codePage,
                                                                const S* source, D* destination,
                                                                int count = kWholeText) {
    if (!source) return nullptr;
    using Unit = std::conditional_t<std::is_same_v<D, char>, char, unsigned short>;
    return ConvertUnicodeGeneric<Unit>(
        ConvertPortableStringTypeWithCodePage<S, Unit>(codePage, source, count), destination);
}

template <typename S, typename D>
requires(!SameCharacterSet<S, D>) D* ConvertUnicode(const S* source, D* destination,
                                                    int count = kWholeText) {
    return ConvertUnicodeWithCodePage(kDefaultCodePage, source, destination, count);
}

// One of the host's Joliet names as a string of char or unsigned short; empty for null.
template <typename D>
CBasicString<D> TextOfJolietName(const CFileSystemNameBuffer* name) {
    using Unit = BigEndian<unsigned short>;
    if (!name) return {};
    return ConvertPortableStringType<Unit, D>(reinterpret_cast<const Unit*>(name->begin()),
                                              static_cast<int>(name->size() / sizeof(Unit)));
}

// The same in ASCII, with `replacement` for each other character: a surrogate pair is one, and so
// is half of one.
CBasicString<char> AsciiTextOfJolietName(const CFileSystemNameBuffer* name, char replacement);

}  // namespace vesk
