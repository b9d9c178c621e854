/*
 * Checks the text and Windows-like helpers: conversion between 16-bit units and bytes, unit string
 * functions, MulDiv and GetTempFileName. Conversions reach iconv through a wrapper that puts a
 * test's chosen character set in place of the locale's and counts the openings. Both are
 * process-wide variables, so the CodePages fixture clears the count before a test and restores the
 * character set after it. Wide, Narrow, Widen and Units translate between literals and the 16-bit
 * strings under test.
 */
#include <iconv.h>

#include <climits>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "common/text/CodePages.h"
#include "common/text/WideString.h"
#include "common/text/WindowsServices.h"
#include "support/Files.h"
#include "vesk/PFile.h"

namespace {

// The character set of the locale that a test plays; null for a system whose iconv has none.
const char* localeCharacterSet = "";
int iconvOpenings = 0;

}  // namespace

// With the linker's wrap option for iconv_open, calls to it land in the __wrap_ function, and the
// __real_ name reaches the library's own.
extern "C" iconv_t __real_iconv_open(const char* to, const char* from);
extern "C" iconv_t __wrap_iconv_open(const char* to, const char* from) {
    ++iconvOpenings;
    // An unknown set makes the real function fail in its own way, so a null set refuses explicitly
    // named sets too.
    if (!localeCharacterSet) return __real_iconv_open("NO-SUCH-SET", "NO-SUCH-SET");
    // An empty name asks iconv for the locale's set. While localeCharacterSet is empty itself, the
    // name passes through unchanged and the process's real locale decides.
    return __real_iconv_open(*to ? to : localeCharacterSet, *from ? from : localeCharacterSet);
}

namespace vesk::test {
namespace {

using Unit = unsigned short;

CBasicString<Unit> Wide(const char16_t* text) {
    return ConvertPortableStringType<char16_t, Unit>(text);
}

// Copies up to the terminator into a char16_t string, so that results compare with u"" literals.
// Both types are 16 bits wide, so lone surrogates survive the copy.
std::u16string Units(const Unit* text) { return std::u16string(text, text + wcslen(text)); }

std::string Narrow(const char16_t* text) {
    const auto bytes = ConvertPortableStringType<Unit, char>(Wide(text));
    return std::string(bytes, bytes.GetLength());
}

std::u16string Widen(const char* text) {
    return Units(ConvertPortableStringType<char, Unit>(text));
}

struct CodePages : testing::Test {
    CodePages() { iconvOpenings = 0; }
    // Without this a set chosen by one test would leak into the next.
    ~CodePages() override { localeCharacterSet = ""; }
};

TEST_F(CodePages, NamesGoToTheLocalesCharacterSetAndBack) {
    // The rows with an empty locale expect UTF-8. U+10000 and U+10FFFF are the first and last
    // characters that need a surrogate pair.
    for (auto [locale, wide, bytes] : {std::tuple{"", u"", ""},
                                       {"", u"Größe 日本", "Größe 日本"},
                                       {"", u"😀a\U00010000\U0010FFFF", "😀a\U00010000\U0010FFFF"},
                                       {"ISO-8859-1", u"é", "\xE9"},
                                       {"KOI8-R", u"да", "\xC4\xC1"},
                                       {"CP1255", u"אב", "\xE0\xE1"}}) {
        localeCharacterSet = locale;
        EXPECT_EQ(Narrow(wide), bytes);
        EXPECT_EQ(Widen(bytes), wide) << bytes;
    }
}

TEST_F(CodePages, WhatTheLocaleLacksGoesByTheFirstSetThatFitsAllOfIt) {
    // One set must fit the whole text. The first row is valid EUC-JP. In the second, C3 A9 alone
    // would be é in UTF-8, but the lone E9 is not, so each byte becomes the unit of the same
    // value. The third is a five-byte form that UTF-8 does not allow.
    for (auto [bytes, wide] : {std::pair{"\xC6\xFC\xCB\xDC", u"日本"},
                               {"\xC3\xA9 \xE9", u"Ã© é"},
                               {"\xF8\x88\x80\x80\x80", u"ø\x88\x80\x80\x80"}}) {
        EXPECT_EQ(Widen(bytes), wide);
    }
    EXPECT_EQ(CONVERT2WCHAR('\xE9'), 0xE9);
    localeCharacterSet = "ISO-8859-1";
    // ISO-8859-1 has é but not 日, so the whole name goes out in UTF-8 and é takes two bytes
    // instead of E9.
    EXPECT_EQ(Narrow(u"é日"), "é日");
}

TEST_F(CodePages, PlainAsciiNeedsNoIconv) {
    EXPECT_EQ(Narrow(u"Read me~\x7F"), "Read me~\x7F");
    EXPECT_EQ(Widen("Read me~\x7F"), u"Read me~\x7F");
    EXPECT_EQ(iconvOpenings, 0);
}

TEST_F(CodePages, HalfASurrogatePairCostsANameOnlyThatUnit) {
    // D800 stands before a complete pair, DC00 behind it and D83D at the end: each lone unit
    // becomes one '_', and the pair between them stays whole.
    EXPECT_EQ(Narrow(u"日\xD800😀\xDC00.txt\xD83D"), "日_😀_.txt_");

    char bytes[] = "###";
    // The primitives do not substitute: a lone surrogate fails the call, which returns 0 and
    // empties the buffer, and the pointer form returns null.
    EXPECT_EQ(WideCharToMultiByte(0, 0, Wide(u"a\xD800"), -1, bytes, 4, nullptr, nullptr), 0);
    EXPECT_STREQ(bytes, "");
    EXPECT_EQ(ConvertUnicodeToMultiByte<Unit>(0, Wide(u"a\xD800"), bytes), nullptr);
}

TEST_F(CodePages, WithoutAnyCharacterSetUnitsAreCopied) {
    localeCharacterSet = nullptr;
    // Without iconv a unit keeps its low byte, so 0x0141 becomes 0x41, 'A'. The low byte of 0x0100
    // is zero, which would end the name early, so it becomes '_'.
    EXPECT_EQ(Narrow(u"a\x0141\x0100z"), "aA_z");
    // The byte is widened as a signed char, hence FFE9 and not 00E9.
    EXPECT_EQ(Widen("a\xE9"), u"a\xFFE9");
    EXPECT_EQ(MultiByteToWideChar(0, 0, "\xE9", -1, nullptr, 0), 0);
    EXPECT_EQ(CONVERT2WCHAR('\xE9'), 0);
}

TEST_F(CodePages, PrimitivesGiveTheWholeSizeAndKeepToTheirRoom) {
    std::string bytes = "#####";
    // 1 byte for a, 2 for é, 4 for the emoji and 1 for the terminator make 8. The same size comes
    // back when the room is too small.
    EXPECT_EQ(WideCharToMultiByte(0, 0, Wide(u"aé😀"), -1, nullptr, 0, nullptr, nullptr), 8);
    EXPECT_EQ(WideCharToMultiByte(0, 0, Wide(u"aé😀"), -1, bytes.data(), 4, nullptr, nullptr), 8);
    // The emoji does not fit into 4 bytes, so the terminator follows é. The '#' behind the room
    // shows that nothing was written past it.
    EXPECT_EQ(bytes, Hex("61 c3 a9 00 23"));
    EXPECT_EQ(WideCharToMultiByte(0, 0, Wide(u"aé😀"), 1, bytes.data(), 4, nullptr, nullptr), 2);
    // Converting one unit gives two bytes, and the rest of the room is zeroed, which wipes the A9
    // left by the call before.
    EXPECT_EQ(bytes, Hex("61 00 00 00 23"));

    Unit units[3];
    // The emoji counts as two units, so with the terminator there are 5.
    EXPECT_EQ(MultiByteToWideChar(0, 0, "aé😀", -1, nullptr, 0), 5);
    EXPECT_EQ(MultiByteToWideChar(0, 0, "aé😀", -1, units, 3), 5);
    EXPECT_EQ(Units(units), u"aé");
    EXPECT_EQ(MultiByteToWideChar(0, 0, "aé😀", 3, nullptr, 0), 3);
}

TEST_F(CodePages, ACountedSourceNeedsNoTerminator) {
    using Stored = BigEndian<Unit>;
    // The vector ends right behind 'z', so reading on for a terminator would leave its memory.
    const std::vector<Stored> name{'a', 0x65E5, 'z'};
    EXPECT_STREQ((ConvertPortableStringType<const Stored, char>(name.data(), 3)), "a日z");
    EXPECT_EQ(Units(ConvertPortableStringType<Stored, Unit>(name.data(), 3)), u"a日z");

    // With a null buffer the function allocates the result and the caller must free it as an
    // array.
    const std::unique_ptr<char[]> made(ConvertUnicode<Stored, char>(name.data(), nullptr, 2));
    EXPECT_STREQ(made.get(), "a日");
    Unit units[3];
    EXPECT_EQ(Units(ConvertUnicode(made.get(), units)), u"a日");
    EXPECT_EQ((ConvertUnicode<Unit, char>(nullptr, nullptr)), nullptr);
}

TEST(WideStrings, CompareAsUnsignedUnitsUpToALimit) {
    // A limit of -1 means none, and one past the end, such as 9, stops at the terminator. Taken as
    // signed, 0xFF00 would be negative and sort before 'a'.
    for (auto [left, right, limit, order] : {std::tuple{u"ab", u"b", -1, -1},
                                             {u"abc", u"ab", -1, 1},
                                             {u"ab", u"abc", 2, 0},
                                             {u"ab", u"ab", 9, 0},
                                             {u"\xFF00", u"a", -1, 1}}) {
        EXPECT_EQ(UnicodeStringCmp<Unit>(Wide(left), Wide(right), limit), order);
    }
    EXPECT_EQ(wcsicmp(Wide(u"é.TXT"), Wide(u"é.txt")), 0);
    // By plain unit value 'B', 0x42, would come before 'a', 0x61.
    EXPECT_LT(wcsicmp(Wide(u"a"), Wide(u"B")), 0);
}

TEST(WideStrings, CopiesEndInATerminatorAndSearchesBeforeIt) {
    Unit text[] = {'#', '#', '#', '#', '#'};
    // Unlike the standard function, this one adds a terminator after the 2 units that it copies,
    // and the wcscat below relies on it. Its result fills the five units exactly.
    EXPECT_EQ(Units(wcsncpy(text, Wide(u"abc"), 2)), u"ab");
    EXPECT_EQ(Units(wcscat(text, Wide(u"日b"))), u"ab日b");
    EXPECT_EQ(wcschr(text, 'b'), text + 1);
    // The standard function would find the terminator here.
    EXPECT_EQ(wcschr(text, 0), nullptr);
    EXPECT_EQ(wcsnchr(text, 0x65E5, 2), nullptr);
}

TEST_F(CodePages, UpperCasingLeavesAloneWhatTheLocaleLacks) {
    localeCharacterSet = "ISO-8859-1";
    CBasicString<Unit> text = Wide(u"a日😀z");
    // The result is the length in units, where the emoji counts twice.
    EXPECT_EQ(text.MakeUpper(), 5);
    EXPECT_EQ(Units(text), u"A日😀Z");
}

TEST(MulDiv, KeepsTheWholeProductAndTruncatesTowardsZero) {
    for (auto [a, b, divisor, result] :
         {std::tuple{7, 3, 2, 10}, {-7, 3, 2, -10}, {INT_MAX, 6, 12, INT_MAX / 2}, {7, 3, 0, -1}}) {
        EXPECT_EQ(MulDiv(a, b, divisor), result);
    }
}

TEST(GetTempFileName, TakesTheGivenNumberOrTheFirstFreeOneAndNoLink) {
    const TempFolder folder;
    WriteFile(folder / "t1.TMP", "kept");
    std::filesystem::create_symlink("victim", folder / "t2.TMP");
    // Zero searches: t1 is taken, and t2 is a link to nothing, which still counts as taken, so 3
    // is the answer. A given number is used even if its file exists, is written in hexadecimal,
    // and fails if its name is a link, leaving the path untouched.
    for (auto [unique, number, name] :
         {std::tuple{0U, 3U, "t3.TMP"}, {1, 1, "t1.TMP"}, {255, 255, "tff.TMP"}, {2, 0, ""}}) {
        char path[PFile::kNameBufferSize] = "untouched";
        EXPECT_EQ(GetTempFileName(folder.Path().c_str(), "t", unique, path), number);
        EXPECT_EQ(path, number ? (folder / name).native() : "untouched");
    }
    // The existing file keeps its contents, and no "victim" appears, so the link was not followed.
    EXPECT_TRUE(SameContents(
        ReadFolder(folder.Path()),
        {{"t1.TMP", "kept"}, {"t2.TMP", LinkTo("victim")}, {"t3.TMP", ""}, {"tff.TMP", ""}}));
    char path[PFile::kNameBufferSize];
    EXPECT_EQ(GetTempFileName((folder / "missing").c_str(), "t", 0, path), 0);
}

TEST(GetTempFileName, NeverGivesTwoCallersOneName) {
    const TempFolder folder;
    std::vector<unsigned int> numbers(32);
    std::vector<std::jthread> threads;
    for (unsigned int& number : numbers) {
        threads.emplace_back([&] {
            char path[PFile::kNameBufferSize];
            number = GetTempFileName(folder.Path().c_str(), "t", 0, path);
        });
    }
    // Clearing joins the threads, which must happen before their numbers are read.
    threads.clear();
    EXPECT_EQ(std::set(numbers.begin(), numbers.end()).size(), numbers.size());
}

}  // namespace
}  // namespace vesk::test
