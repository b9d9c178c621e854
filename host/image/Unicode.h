#pragma once

#include <string>
#include <string_view>

namespace vesk {

// The characters of a text in UTF-8, whatever the locale. A byte that is not part of a valid
// sequence is read as ISO 8859-1.
std::u32string DecodeText(std::string_view bytes);

// Two characters that differ only in case give the same result.
char32_t FoldCase(char32_t character);

int LengthInUtf8(char32_t character);
int LengthInUtf16(char32_t character);

std::string EncodeUtf8(std::u32string_view text);
std::string EncodeUtf16BigEndian(std::u32string_view text);

}  // namespace vesk
