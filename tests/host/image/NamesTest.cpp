/*
 * Checks how bytes become text and how the names of one folder are made legal and distinct under
 * the rules of an image format. Each row of names stands for a whole folder: Unique turns it into
 * entries and hands them to MakeUniqueNames in one call, so names clash only within their row.
 * Results are compared by position, so the order of a row is part of what it tests.
 */
#include "host/image/Names.h"

#include <gtest/gtest.h>

#include <set>

#include "host/image/Unicode.h"
#include "support/Bytes.h"

namespace vesk::test {
namespace {

using Names = std::vector<std::u32string>;

NameRules RulesOf(ImageFormat format, bool iso1999 = false) {
    ImageOptions options;
    options.format = format;
    options.iso1999 = iso1999;
    return LongNameRules(options);
}

// Joliet and ISO 9660:1999 names share the hybrid format, and the flag alone tells them apart.
const NameRules kJoliet = RulesOf(ImageFormat::kHybrid);
const NameRules kISO1999 = RulesOf(ImageFormat::kHybrid, /*iso1999=*/true);
const NameRules kHFS = RulesOf(ImageFormat::kHFS);
const NameRules kFAT = RulesOf(ImageFormat::kFAT);

// The parentheses matter: in braces the count would be taken for a character.
std::u32string Times(int count, char32_t character) { return std::u32string(count, character); }

// A name that ends in '/' is a folder's.
Names Unique(const Names& names, const NameRules& rules) {
    std::vector<NamedEntry> entries;
    for (const std::u32string& name : names) {
        // Without a slash, find gives npos and substr keeps the whole name. The slash itself is
        // dropped, so "v1.2/" goes in as the folder "v1.2".
        entries.push_back({name.substr(0, name.find('/')), name.ends_with('/')});
    }
    return MakeUniqueNames(entries, rules);
}

TEST(HostNames, AreReadAsUtf8WhereValidAndAsLatin1Elsewhere) {
    for (const auto& [bytes, utf16] : {
             // Only this row names its type, from which the type of the whole list is deduced.
             std::pair{"41 c3 a9 e6 97 a5", "00 41 00 e9 65 e5"},
             {"f0 9f 98 80", "d8 3d de 00"},
             {"e9 c3 a9", "00 e9 00 e9"},                 // One bad byte spoils only itself.
             {"e6 97", "00 e6 00 97"},                    // Cut short.
             {"c0 af", "00 c0 00 af"},                    // A slash in too long a form.
             {"ed a0 80", "00 ed 00 a0 00 80"},           // A surrogate.
             {"f4 90 80 80", "00 f4 00 90 00 80 00 80"},  // Beyond Unicode.
         }) {
        EXPECT_EQ(EncodeUtf16BigEndian(DecodeText(Hex(bytes))), Hex(utf16)) << bytes;
    }
    // The first and last character of each length, written back.
    const Bytes valid = Hex("00 7f c2 80 df bf e0 a0 80 ef bf bf f0 90 80 80 f4 8f bf bf");
    // Only valid UTF-8 comes back unchanged: a lone e9 is read as U+00E9 and would be written as
    // c3 a9.
    EXPECT_EQ(EncodeUtf8(DecodeText(valid)), valid);
}

TEST(HostNames, AreLegalAndUniqueIgnoringCase) {
    // An added number counts towards the length limit, so the stem gives way and the extension
    // stays: 25 + 5 characters become 23 + 2 + 5, still 30. Joliet's limit is 64 UTF-16 units, and
    // a pair is not split: 1 + 31 * 2 is 63, and one more emoji would make 65.
    const struct {
        NameRules rules;
        Names names;
        Names expected;
    } cases[] = {
        {kISONameRules,
         {U"read me.txt", U"a.tar.gz", U".profile", U"v1.2/", U"end.", U"é.c"},
         {U"READ_ME.TXT", U"A_TAR.GZ", U"_PROFILE", U"V1_2", U"END_", U"_.C"}},
        {kISONameRules,
         {Times(40, 'a') + U".jpeg", Times(41, 'a') + U".jpeg"},
         {Times(25, 'A') + U".JPEG", Times(23, 'A') + U"_1.JPEG"}},
        {kJoliet, {U"a*:;?\\\t\"|"}, {U"a______\"|"}},
        {kFAT, {U"a*:;?\\\t\"|\uFFFF"}, {U"a__;______"}},
        {kHFS, {U"a*:?\n."}, {U"a*_?_."}},
        // What is legal as it stands keeps its name, wherever it comes in the folder.
        {kFAT,
         {U"A.txt", U"a.txt", U"a?b", U"a_b", U"a~1.txt"},
         {U"A.txt", U"a~2.txt", U"a_b~1", U"a_b", U"a~1.txt"}},
        {kFAT, {U"Äß", U"äß", U"Σ", U"ς", U"σ"}, {U"Äß", U"äß~1", U"Σ", U"ς~1", U"σ~2"}},
        {kFAT, {U"a", U"a ", U"a.", U"..."}, {U"a", U"a_", U"a.~1", U".._"}},
        {kJoliet, {Times(63, 'a') + U" b"}, {Times(63, 'a') + U"_"}},
        {kJoliet, {Times(70, 'a') + U".txt"}, {Times(60, 'a') + U".txt"}},
        {kJoliet, {U"a." + Times(70, 'b')}, {U"a." + Times(62, 'b')}},
        {kJoliet, {U"a" + Times(40, U'😀')}, {U"a" + Times(31, U'😀')}},
        {kISO1999, {Times(60, U'日') + U".txt"}, {Times(58, U'日') + U".txt"}},
        {kFAT, {Times(255, 'A'), Times(255, 'a')}, {Times(255, 'A'), Times(253, 'a') + U"~1"}},
    };
    for (const auto& [rules, names, expected] : cases) EXPECT_EQ(Unique(names, rules), expected);
}

// With a search from 1 for each name, this would take minutes.
TEST(HostNames, StayUniqueWhenThousandsMeetAfterTheCut) {
    Names names;
    for (int i = 0; i < 20000; ++i) {
        // Each name has 25 + 5 + 1 characters, so the cut to 30 takes just the final letter, and
        // both names of a pair become equal.
        names.push_back(Times(25, 'a') + DecodeText(std::to_string(10000 + i / 2)) +
                        (i % 2 ? U"x" : U"y"));
    }
    const Names unique = Unique(names, kISONameRules);
    // An exact comparison is enough, as these rules leave no lower-case letters.
    EXPECT_EQ(std::set(unique.begin(), unique.end()).size(), names.size());
    // The ending takes six of the 30 characters, which leaves 24 for the stem.
    EXPECT_EQ(unique.back(), Times(24, 'A') + U"_10000");
}

}  // namespace
}  // namespace vesk::test
