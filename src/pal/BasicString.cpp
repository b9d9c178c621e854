#include "pal/BasicString.h"

#include <strings.h>

#include <cstdarg>
#include <cstdio>

#include "pal/WindowsRoutines.h"

namespace vesk {

template <>
int CBasicString<char>::MakeUpper() {
    _strupr(m_buffer.data());
    return CalcLength();
}

template <>
template <>
int CBasicString<char>::CompareNoCase(const CBasicString<char>& other) const {
    return strcasecmp(*this, other);
}

template <>
[[gnu::format(printf, 2, 3)]] int CBasicString<char>::Format(const char* format, ...) {
    // A buffer of its own, since the string may be among the values.
    char text[kLongestFormat + 1];
    va_list values;
    va_start(values, format);
    const int result = std::vsnprintf(text, sizeof text, format, values);
    va_end(values);
    *this = result < 0 ? "" : text;
    return m_length;
}

}  // namespace vesk
