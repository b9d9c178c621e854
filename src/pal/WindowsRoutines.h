// String and number routines under the names that the Windows runtime library gives them.
#pragma once

namespace vesk {

// All three change the text in place and return it. Case is the locale's, byte by byte.
char* _strlwr(char* text);
char* _strupr(char* text);
char* strrev(char* text);

// Writes the digits, in lower case, and returns the buffer; 33 bytes are always enough. A negative
// value has a sign in radix 10 and counts as unsigned in any other. A radix outside 2 to 36 gives
// the empty text.
char* itoa(int value, char* buffer, int radix);

// Always 0: there is no multibyte code page.
int _getmbcp();

// As strchr.
unsigned char* _mbschr(const unsigned char* text, unsigned int character);

// Compares the upper-cased bytes as unsigned values: -1, 0 or 1.
int _memicmp(const void* left, const void* right, unsigned int count);

}  // namespace vesk
