/*
 * Checks the names and dates in FAT images. Files are added to the fixture's root, an image is
 * made, and its root entries are compared with expected bytes or short names. Independent readers
 * then bring back the long names and contents. The cases cover clashes between short names, the
 * label, cuts at the length limit and the layout of long-name entries.
 */
#include "fatfs/FatFixture.h"

namespace vesk::test {
namespace {

using testing::ElementsAre;
using Names = std::vector<std::string>;

using FatNames = FatFixture;
using FatEntries = FatFixture;

// The label, then the root's children.
Names ShortNamesOf(const Bytes& image) {
    Names names;
    for (const Bytes& entry : RootEntriesOf(image)) {
        // Attribute 0x0F marks a part of a long name. The other entries begin with 11 bytes of
        // short name, 8 for the base and 3 for the extension.
        if (entry[11] != 0x0F) names.push_back(entry.substr(0, 11));
    }
    return names;
}

TEST_F(FatNames, AreLegalAndUniqueAndHideNoSibling) {
    // The order of the rows matters, since numbers go out in it. LongFileName2.doc finds LONGFILE
    // taken and gets LONGFI~1, so LongFingers2.doc gets LONGFI~2. LongFileName1.txt gets ~2 at
    // once, because the plain base and ~1 are the names of the two rows after it.
    const std::pair<const char*, const char*> rows[] = {
        {"readme.txt", "README  TXT"},
        {"archive.tar.gz", "ARCHIVE_GZ "},
        {"a b+c.text", "A_B_C   TEX"},
        {"[x;y=z],.a,b", "_X_Y_Z__A_B"},
        {"Makefile", "MAKEFILE   "},
        {"trailing.", "TRAILING   "},
        {".profile", "_       PRO"},
        {"...", "__         "},
        {"tab\tdel\x7F.\x05", "TAB_DEL__  "},
        // The label has it.
        {"test disc", "TEST_D~1   "},
        // The first byte in UTF-8 is the mark of a deleted entry. The cut counts bytes.
        {"字.txt", "_\xAD\x97     TXT"},
        {"字字字.txt", "_\xAD\x97字\xE5\xADTXT"},
        // Long names that are the same: the first is found by it, the others by their short ones.
        {"Report.doc", "REPORT  DOC"},
        {"REPORT.DOC", "REPORT~1DOC"},
        {"report.doc", "REPORT~2DOC"},
        {"LongFileName1.doc", "LONGFILEDOC"},
        {"LongFileName2.doc", "LONGFI~1DOC"},
        {"LongFingers1.doc", "LONGFINGDOC"},
        {"LongFingers2.doc", "LONGFI~2DOC"},
        // The names of later siblings are left to them.
        {"LongFileName1.txt", "LONGFI~2TXT"},
        {"longfile.txt", "LONGFILETXT"},
        {"longfi~1.txt", "LONGFI~1TXT"},
        {"x y", "X_Y~1      "},
        {"x_y", "X_Y        "},
        {"page.html", "PAGE~1  HTM"},
        {"page.htm", "PAGE    HTM"},
    };
    Names expected{"TEST_DIS   "};
    for (const auto& [longName, shortName] : rows) {
        // Each file contains its own name, so an entry that led to another file's data would be
        // noticed.
        root.AddFile(longName, longName);
        expected.push_back(shortName);
    }
    const Bytes image = Image();
    EXPECT_EQ(ShortNamesOf(image), expected);
    EXPECT_TRUE(SameContents(ReadFat(image), root.GetContents()));
}

TEST_F(FatNames, AreNumberedWithoutAGapAmongTenThousandOfOnePrefix) {
    constexpr int kPhotos = 10000;
    // Photo 0 gets HOLIDAY_, and from photo 1 on the base shrinks as the number grows: HOLIDAY_
    // gives HOLIDA~1, HOLID~12 and finally HOL~9999.
    for (int i = 0; i < kPhotos; ++i) root.AddFile("holiday_photo_" + std::to_string(i), "x");
    // These two bases meet the photos' only once the number has two digits.
    for (int i = 0; i < 11; ++i) root.AddFile("holidXY_photo_" + std::to_string(i));

    const Bytes image = Image();
    const Names names = ShortNamesOf(image);
    // Stops here on a wrong count, because the indexes below depend on it.
    ASSERT_EQ(names.size(), 1 + kPhotos + 11);
    for (int i = 1; i < kPhotos; ++i) {
        const std::string suffix = "~" + std::to_string(i);
        ASSERT_EQ(names[1 + i], std::string("HOLIDAY_", 8 - suffix.size()) + suffix + "   ");
    }
    EXPECT_EQ(names[names.size() - 2], "HOLIDX~9   ");
    // The eleventh file needs a tenth number, but HOLID~10 up to HOL~9999 belong to the photos.
    // The first free name is HO~10000.
    EXPECT_EQ(names.back(), "HO~10000   ");
    CheckFat(image);
}

TEST_F(FatNames, OfEveryLengthComeBack) {
    // A long-name entry holds 13 units, so the lengths lie on and around multiples of 13, up to
    // the limit of 255.
    for (const int length : {1, 12, 13, 14, 26, 27, 247, 254, 255}) {
        std::string name;
        // The letters repeat every 23, out of step with the 13 units of an entry, so swapped parts
        // would give a different name.
        for (int i = 0; i < length; ++i) name += 'a' + i % 23;
        root.AddFile("Größe Ωμέγα/" + name, name);
    }
    EXPECT_TRUE(SameContents(ReadFat(Image()), root.GetContents()));
    for (const MemoryItem* file : root.Files()) EXPECT_EQ(file->borrowedNames, 0);
}

TEST_F(FatNames, OfAnyKindComeBackWholeInEveryReader) {
    // In UTF-8, 字 starts with the byte that marks a deleted entry.
    for (const char* name : {"字典.txt", "字/字字字.txt", "字/字.", "字/e", "Größe Ωμέγα/字典"}) {
        root.AddFile(name, name);
    }
    for (const int length : {1, 2, 12, 13, 14, 25, 26, 27, 254, 255}) {
        std::string name;
        for (int i = 0; i < length; ++i) name += 'a' + i % 23;
        root.AddFile(name, name);
    }
    std::set<std::string> paths;
    for (const auto& [path, bytes] : root.GetContents()) paths.insert(path);

    const Bytes image = Image();
    // This reader is compared by paths alone, and the next line checks the contents too.
    EXPECT_EQ(ListFatWith7Zip(image), paths);
    EXPECT_TRUE(SameContents(ReadFat(image), root.GetContents()));
}

TEST_F(FatNames, AreCutTo255UnitsButNotWithinACharacter) {
    const std::string stem(254, 'n');
    // 'a' and the stem make 255 units, so everything behind them is cut from the long name. The
    // short name still gets its TXT, as the expectation below shows.
    root.AddFile("a" + stem + "and more.txt", "1");
    // The emoji needs units 255 and 256. Half of it would fit, but it is dropped whole and 254
    // units remain.
    root.AddFile(stem + "😀", "2");
    root.AddFile("", "3");
    const Bytes image = Image();
    EXPECT_TRUE(SameContents(ReadFat(image), {{"a" + stem, "1"}, {stem, "2"}, {"_", "3"}}));
    EXPECT_THAT(ShortNamesOf(image),
                ElementsAre("TEST_DIS   ", "ANNNNNNNTXT", "NNNNNNNN   ", "_          "));
}

TEST_F(FatNames, OfTheVolumeAreTheBaseOfTheLabel) {
    // Unlike a sibling, the label hides no file.
    root.AddFile("music", "x");
    // The label's extension is dropped. In the second row the label has taken MUSIC, so the file
    // gets a number. The emoji counts as one character though it is two units, so ÄÖÜ and it give
    // four '_'.
    for (const auto& [label, expected] : {std::pair{"my disc.vol", Names{"MY_DISC ", "MUSIC   "}},
                                          {"Music", {"MUSIC   ", "MUSIC~1 "}},
                                          // A character beyond ASCII is one '_', never cut.
                                          {"字", {"_       ", "MUSIC   "}},
                                          {"ÄÖÜ😀abc", {"____ABC ", "MUSIC   "}},
                                          {"", {"_       ", "MUSIC   "}}}) {
        compilation.SetLabel(label);
        const Bytes image = Image();
        EXPECT_THAT(ShortNamesOf(image), ElementsAre(expected[0] + "   ", expected[1] + "   "));
        EXPECT_TRUE(SameContents(ReadFat(image), root.GetContents()));
    }
    // A missing identifier gives the same label as an empty one.
    compilation.jolietInfo.volumeIdentifier = nullptr;
    EXPECT_EQ(ShortNamesOf(Image()).front(), "_          ");
}

TEST_F(FatEntries, HoldTheLongNameLastPartFirstAndThenTheFile) {
    root.AddFile("abcdefghijkl😀", Bytes(1000, 'x'));
    root.AddFile("e");
    root.AddFolder("d");
    root.AddFile("0123456789abc");
    const std::vector<Bytes> entries = RootEntriesOf(Image());
    // The label, then two long parts and a short entry for the first name, whose emoji makes it 14
    // units, and one long part and a short entry for each of the other three.
    ASSERT_EQ(entries.size(), 10);

    // The last four bytes are time and date, low byte first: 0x528F is 10:20:30 and 0x306F is 15
    // March 2004.
    const Bytes stamp = Bytes(10, '\0') + Hex("8f 52 6f 30");
    // Behind a name that ends within its entry come a terminator and then filler, here units 6 to
    // 13 around the cluster field.
    const Bytes filler = Bytes(12, '\xFF') + Hex("00 00 ff ff ff ff");
    EXPECT_EQ(entries[0][11], 0x08);
    // 0x42 is part 2 with the flag 0x40 for the last part. It holds the second half of the emoji's
    // pair, whose first half ends part 1. The byte 0x19 is the checksum of the short name and is
    // the same in both parts.
    EXPECT_EQ(entries[1], Hex("42 00 de 00 00 ff ff ff ff ff ff 0f 00 19") + filler);
    EXPECT_EQ(entries[2], Hex("01 61 00 62 00 63 00 64 00 65 00 0f 00 19 "
                              "66 00 67 00 68 00 69 00 6a 00 6b 00 00 00 6c 00 3d d8"));
    // The file starts at cluster 2 and its size is 0x3E8, 1000 bytes.
    EXPECT_EQ(entries[3], "ABCDEFGH   " + Hex("00") + stamp + Hex("02 00 e8 03 00 00"));
    EXPECT_EQ(entries[4], Hex("41 65 00 00 00 ff ff ff ff ff ff 0f 00 81") + filler);
    // An empty file has no cluster, so its start is 0.
    EXPECT_EQ(entries[5], "E          " + Hex("00") + stamp + Hex("00 00 00 00 00 00"));
    // The 1000 bytes take clusters 2 and 3 and the empty file none, so the folder starts at 4. A
    // folder's size is given as 0.
    EXPECT_EQ(entries[7], "D          " + Hex("10") + stamp + Hex("04 00 00 00 00 00"));
    // A name that fills its last entry has no terminator.
    EXPECT_EQ(entries[8], Hex("41 30 00 31 00 32 00 33 00 34 00 0f 00 19 "
                              "35 00 36 00 37 00 38 00 39 00 61 00 00 00 62 00 63 00"));
}

TEST_F(FatEntries, ClampDatesToWhatTheyCanHold) {
    // 1 January 1980, 00:00:00, the earliest date that the fields can express.
    const Bytes first = Hex("00 00 21 00");
    // 31 December 2107, 23:59:58. The year has 7 bits counted from 1980, and seconds are stored
    // halved.
    const Bytes last = Hex("7d bf 9f ff");
    MemoryItem& file = root.AddFile("f");
    // An empty tm means 1900 and is raised to the first date. In the row for 2040, 31 seconds are
    // halved to 15 and so read back as 30.
    for (const auto& [date, words] : {std::pair{std::tm{}, first},
                                      {Date(1979, 12, 31, 23, 59, 59), first},
                                      {Date(1980, 1, 1, 0, 0, 2), Hex("01 00 21 00")},
                                      {Date(2040, 2, 29, 12, 30, 31), Hex("cf 63 5d 78")},
                                      {Date(2107, 12, 31, 23, 59, 56), Hex("7c bf 9f ff")},
                                      {Date(2108, 1, 1), last},
                                      {Date(70000, 6, 1), last}}) {
        file.time = date;
        // Time and date of last change are at bytes 22 to 25 of the short entry, which is the last
        // one in the root.
        EXPECT_EQ(RootEntriesOf(Image()).back().substr(22, 4), words) << 1900 + date.tm_year;
    }
}

}  // namespace
}  // namespace vesk::test
