#include "common/text/WideString.h"

#include <algorithm>

#include "common/text/CodePages.h"

namespace vesk {

namespace {

// One unit at a time: a whole text may go to 8 bits in one character set and come back in another,
// garbled and longer than it was.
unsigned short ToUpper(unsigned short unit) {
    auto bytes = detail::TryNarrow({unit, 1});
    if (!bytes || bytes->MakeUpper() != 1) return unit;
    const unsigned short upper = CONVERT2WCHAR(**bytes);
    return upper ? upper : unit;
}

}  // namespace

template <>
int CBasicString<unsigned short>::MakeUpper() {
    wcsupr(m_buffer.data());
    return CalcLength();
}

unsigned int wcslen(const unsigned short* text) { return UnicodeStringLen(text); }

unsigned short* wcscpy(unsigned short* destination, const unsigned short* source) {
    return wcsncpy(destination, source, kWholeText);
}

unsigned short* wcsncpy(unsigned short* destination, const unsigned short* source, int count) {
    UnicodeStrCpy(destination, source, count);
    return destination;
}

unsigned short* wcscat(unsigned short* destination, const unsigned short* source) {
    return UnicodeStrCat(destination, source);
}

unsigned short* wcschr(const unsigned short* text, unsigned short unit) {
    return wcsnchr(text, unit, kWholeText);
}

unsigned short* wcsnchr(const unsigned short* text, unsigned short unit, int count) {
    const unsigned short* end = text + UnicodeStringLen(text, count);
    const unsigned short* found = std::find(text, end, unit);
    return found == end ? nullptr : const_cast<unsigned short*>(found);
}

int wcscmp(const unsigned short* left, const unsigned short* right) {
    return UnicodeStringCmp(left, right);
}

int wcsicmp(const unsigned short* left, const unsigned short* right) {
    return ConvertPortableStringType<unsigned short, char>(left).CompareNoCase(
        ConvertPortableStringType<unsigned short, char>(right));
}

unsigned short* wcsupr(unsigned short* text) {
    std::transform(text, text + wcslen(text), text, ToUpper);
    return text;
}

int iswascii(unsigned short unit) { return unit <= kLastAsciiCharacter; }

unsigned short CONVERT2WCHAR(char byte) {
    unsigned short text[2];
    return ConvertUnicodeFromMultiByte(kDefaultCodePage, &byte, text, 1) ? text[0] : 0;
}

}  // namespace vesk
