#pragma once

#include <algorithm>
#include <compare>
#include <concepts>
#include <vector>

#include "pal/Units.h"

namespace vesk {

// A growable text of 8-bit (char) or 16-bit (unsigned short) units. There is always a buffer, with
// a terminator at the length, and it never shrinks. A null text counts as empty, and a text that is
// assigned or appended may lie in the string's own buffer.
template <typename T>
class CBasicString {
public:
    CBasicString() : m_buffer(kFirstCapacity) {}
    // Takes exactly `length` units, if a length is given.
    CBasicString(const T* text, int length = kWholeText)
        : CBasicString(T{}, text && length >= 0 ? length : LengthOf(text)) {
        std::copy_n(text, m_length, m_buffer.data());
    }
    CBasicString(T unit, int count)
        : m_buffer(CapacityFor(count, kFirstCapacity)), m_length(std::max(count, 0)) {
        std::fill_n(m_buffer.data(), m_length, unit);
    }
    CBasicString(const CBasicString& other) : CBasicString(other.m_buffer.data(), other.m_length) {}
    virtual ~CBasicString() = default;

    CBasicString& operator=(const CBasicString& other) {
        if (this != &other) Assign(other, other.m_length);
        return *this;
    }
    CBasicString& operator=(const T* text) {
        Assign(text, LengthOf(text));
        return *this;
    }

    CBasicString& operator+=(const T* text) {
        const CBasicString tail(text);
        const int start = CalcLength();
        std::copy_n(tail.m_buffer.data(), tail.m_length,
                    GetBufferSetLength(start + tail.m_length) + start);
        return *this;
    }
    CBasicString& operator+=(T unit) {
        const T text[] = {unit, 0};
        return *this += text;
    }
    friend CBasicString operator+(const T* text, const CBasicString& string) {
        CBasicString sum(text);
        sum += string;
        return sum;
    }

    // Without these, the conversion below would make a comparison one of addresses.
    bool operator==(const T* text) const { return (*this <=> text) == 0; }
    bool operator==(const CBasicString& other) const { return (*this <=> other) == 0; }
    std::strong_ordering operator<=>(const T* text) const {
        const T empty = 0;
        return UnicodeStringCmp<T>(*this, text ? text : &empty) <=> 0;
    }
    std::strong_ordering operator<=>(const CBasicString& other) const {
        return *this <=> other.m_buffer.data();
    }

    // Valid until the string grows or goes.
    operator const T*() const { return m_buffer.data(); }

    int GetLength() const { return m_length; }
    bool IsEmpty() const { return m_length == 0; }

    // Makes room for `length` units. Returns the new capacity, or the room needed if it was there.
    int EnsureLength(int length) {
        if (Capacity() >= length + kSpareUnits) return length + kSpareUnits;
        m_buffer.resize(CapacityFor(length, Capacity()));
        return Capacity();
    }

    // For direct writing of `length` units and a terminator. Call ReleaseBuffer afterwards.
    T* GetBuffer(int length) {
        EnsureLength(length);
        return m_buffer.data();
    }
    // Ends the text at `length`, or at its terminator if the length is -1 or beyond the buffer.
    int ReleaseBuffer(int length = kWholeText) {
        if (length < 0 || length >= Capacity()) return CalcLength();
        m_buffer[length] = 0;
        return m_length = length;
    }
    // Sets the length to the count of units before the first zero.
    int CalcLength() {
        m_length = static_cast<int>(UnicodeStringLen(m_buffer.data(), Capacity() - 1));
        m_buffer[m_length] = 0;
        return m_length;
    }
    void SetLength(int length) {
        EnsureLength(length);
        ReleaseBuffer(std::max(length, 0));
    }
    T* GetBufferSetLength(int length) {
        SetLength(length);
        return m_buffer.data();
    }

    // Both give what the string has of the range.
    CBasicString Left(int count) const { return Mid(0, count); }
    CBasicString Mid(int start, int count = kWholeText) const {
        if (start < 0 || start >= m_length) return {};
        const int rest = m_length - start;
        return {m_buffer.data() + start, count < 0 ? rest : std::min(count, rest)};
    }

    // Both give an index, or -1. The search backwards starts at the terminator.
    int Find(T unit, int start = 0) const {
        for (int i = std::max(start, 0); i < m_length; ++i) {
            if (m_buffer[i] == unit) return i;
        }
        return -1;
    }
    int ReverseFind(T unit) const {
        int i = m_length;
        while (i >= 0 && m_buffer[i] != unit) --i;
        return i;
    }

    // Upper-cases what is a single byte in the locale's character set, and returns the length.
    int MakeUpper();

    // As strcasecmp. 8-bit text only.
    template <std::same_as<char> Other = char>
    int CompareNoCase(const CBasicString<Other>& other) const;

    // As snprintf, cut to kLongestFormat characters. Returns the length. 8-bit text only.
    static constexpr int kLongestFormat = 16383;
    [[gnu::format(printf, 2, 3)]] int Format(const char* format, ...);

private:
    static constexpr int kFirstCapacity = 6;
    static constexpr int kSpareUnits = 2;

    static int LengthOf(const T* text) { return static_cast<int>(UnicodeStringLen(text)); }
    static int CapacityFor(int length, int capacity) {
        return capacity >= length + kSpareUnits ? capacity : 2 * length + kSpareUnits;
    }
    int Capacity() const { return static_cast<int>(m_buffer.size()); }

    void Assign(const T* text, int length) {
        std::vector<T> buffer(CapacityFor(length, Capacity()));
        std::copy_n(text, length, buffer.data());
        m_buffer.swap(buffer);
        m_length = length;
    }

    std::vector<T> m_buffer;  // Its size is the capacity.
    int m_length = 0;
};

template <>
int CBasicString<char>::MakeUpper();
template <>
template <>
int CBasicString<char>::CompareNoCase(const CBasicString<char>& other) const;
template <>
[[gnu::format(printf, 2, 3)]] int CBasicString<char>::Format(const char* format, ...);

// In the library vesk_text, which knows the character sets.
template <>
int CBasicString<unsigned short>::MakeUpper();

}  // namespace vesk
