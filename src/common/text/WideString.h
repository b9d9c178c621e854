// The standard wide-string functions for zero-terminated texts of 16-bit units. With this library
// CBasicString<unsigned short> is complete, too.
#pragma once

#include "pal/BasicString.h"
#include "pal/Units.h"

namespace vesk {

// 0 for null.
unsigned int wcslen(const unsigned short* text);

// All three return the destination. Unlike its namesake, wcsncpy always writes a terminator, so
// it needs room for `count` + 1 units.
unsigned short* wcscpy(unsigned short* destination, const unsigned short* source);
unsigned short* wcsncpy(unsigned short* destination, const unsigned short* source, int count);
unsigned short* wcscat(unsigned short* destination, const unsigned short* source);

// The first such unit before the terminator, or null.
unsigned short* wcschr(const unsigned short* text, unsigned short unit);
unsigned short* wcsnchr(const unsigned short* text, unsigned short unit, int count);

// -1, 0 or 1.
int wcscmp(const unsigned short* left, const unsigned short* right);
// As strcasecmp of the 8-bit forms.
int wcsicmp(const unsigned short* left, const unsigned short* right);

// As CBasicString::MakeUpper, in place. The length never changes.
unsigned short* wcsupr(unsigned short* text);

int iswascii(unsigned short unit);

// The unit for a text of this one byte, or 0 if no character set has it.
unsigned short CONVERT2WCHAR(char byte);

}  // namespace vesk
