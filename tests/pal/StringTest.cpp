/*
 * Covers a string class with a growing buffer and a few C-style routines for numbers and bytes.
 * Most string results pass through one helper that checks the terminator against the stored
 * length, so the two cannot drift apart unnoticed.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "pal/BasicString.h"
#include "pal/WindowsRoutines.h"

namespace vesk::test {
namespace {

using String = CBasicString<char>;

// By its length, so that a length and a terminator that disagree show.
std::string Text(const String& string) {
    EXPECT_EQ(string[string.GetLength()], '\0');
    return std::string(string, string.GetLength());
}

TEST(BasicString, GrowsByDoublingAndKeepsItsText) {
    String string("0123456789ab", 10);
    // The returned capacity goes from 22 to 44 as soon as 21 is asked for, and stays there after a
    // shorter text is assigned.
    EXPECT_EQ(string.EnsureLength(20), 22);
    EXPECT_EQ(string.EnsureLength(21), 44);
    EXPECT_EQ(Text(string), "0123456789");
    string = "x";
    EXPECT_EQ(string.EnsureLength(42), 44);
    EXPECT_EQ(Text(String(nullptr, 3)) + Text(String('-', 7)), "-------");
}

TEST(BasicString, MayBeGivenItsOwnText) {
    String string = "abcd";
    string += string;
    string += '!';
    EXPECT_EQ(Text("<" + string), "<abcdabcd!");
    // The source lies inside the buffer being replaced, so it must not be overwritten or freed
    // before it is read. The text becomes "cd!", and Format then joins "cd!" and "d!" into five
    // characters.
    string = &string[6];
    EXPECT_EQ(string.Format("%s%s", &string[0], &string[1]), 5);
    EXPECT_EQ(Text(string), "cd!d!");
}

TEST(BasicString, TakesItsLengthFromDirectWriting) {
    // A length of -1 means up to the terminator, 2 cuts the text, and 22 still ends at the five
    // characters written.
    for (auto [length, text] : {std::pair{-1, "hello"}, {2, "he"}, {22, "hello"}}) {
        String string;
        std::strcpy(string.GetBuffer(10), "hello");
        string.ReleaseBuffer(length);
        EXPECT_EQ(Text(string), text);
    }
    String string = "abc";
    // No terminator is written here, so the class must have put one at index 9 itself.
    std::memset(string.GetBufferSetLength(9), 'x', 9);
    EXPECT_EQ(Text(string), "xxxxxxxxx");
}

TEST(BasicString, CutsAndSearchesWithinItsText) {
    const String string = "a/cd/f";
    // A count of -1 takes the rest. Adding 5 to INT_MAX would overflow, so the count has to be
    // limited without that sum.
    for (auto [start, count, text] :
         {std::tuple{2, -1, "cd/f"}, {2, 2, "cd"}, {5, INT_MAX, "f"}, {6, 1, ""}, {0, 0, ""}}) {
        EXPECT_EQ(Text(string.Mid(start, count)), text);
    }
    EXPECT_EQ(Text(string.Left(99)), "a/cd/f");
    EXPECT_EQ(std::tuple(string.Find('/'), string.Find('/', 3), string.Find('/', 99)),
              std::tuple(1, 4, -1));
    // Searching for 0 finds the terminator, at index 6.
    EXPECT_EQ(std::tuple(string.ReverseFind('/'), string.ReverseFind('x'), string.ReverseFind(0)),
              std::tuple(4, -1, 6));
}

TEST(BasicString, ComparesByText) {
    String string = "abc";
    EXPECT_TRUE(string == "abc" && string == String("abc") && string != "ab");
    // Bytes compare as unsigned: 0xE9 is 233 and sorts after 'a', whereas a signed char would make
    // it negative.
    EXPECT_TRUE(string < String("abcd") && string < "\xE9");
    EXPECT_EQ(string.CompareNoCase(String("ABC")), 0);
    EXPECT_LT(string.CompareNoCase(String("ABD")), 0);
    EXPECT_EQ(string.MakeUpper(), 3);
    EXPECT_EQ(Text(string), "ABC");
}

TEST(BasicString, FormatCutsALongResult) {
    String string;
    // The result is limited to 16383 characters: the 7 and 16382 blanks.
    EXPECT_EQ(string.Format("%-20000d", 7), 16383);
    EXPECT_EQ(Text(string), "7" + std::string(16382, ' '));
}

TEST(WindowsRoutines, ItoaWritesEveryValue) {
    for (auto [value, radix, text] : {std::tuple{255, 16, "ff"},
                                      {0, 10, "0"},
                                      {INT_MIN, 10, "-2147483648"},
                                      {-1, 2, "11111111111111111111111111111111"},
                                      {35, 36, "z"},
                                      {5, 1, ""}}) {
        // Room for 32 binary digits and the terminator, but not for a sign, as -1 in base 2 is
        // written as its bit pattern.
        char buffer[33];
        EXPECT_STREQ(itoa(value, buffer, radix), text);
    }
}

TEST(WindowsRoutines, TreatBytesAsUnsigned) {
    char text[] = "aB1\xE9";
    EXPECT_STREQ(_strupr(text), "AB1\xE9");
    // The expected text is split because "1ba" are hex digits and would otherwise join the escape.
    EXPECT_STREQ(strrev(_strlwr(text)),
                 "\xE9"
                 "1ba");
    EXPECT_EQ(_memicmp("abc", "ABD", 3), -1);
    EXPECT_EQ(_memicmp("abc", "ABD", 2), 0);
    // The length decides, not a zero byte, so the second pair is still compared.
    EXPECT_EQ(_memicmp("\0\xE9", "\0z", 2), 1);
}

}  // namespace
}  // namespace vesk::test
