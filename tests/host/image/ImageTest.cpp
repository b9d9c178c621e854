/*
 * Has veskhost build FAT, HFS and hybrid images of a small source folder, and checks what comes
 * out with other programs and readers: mtools, fsck.fat, isoinfo, bsdtar, xorriso and an emulated
 * PC. A test fills `source`, builds `output`, and compares the files read back, or single bytes at
 * fixed offsets, with what went in. Make serves where a build has to be silent, and RunCommand
 * where a warning is expected or tolerated. The commands take `source` as it is at the moment of
 * the call, so a test that wants another folder assigns it first.
 */
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <set>
#include <string>

#include "host/image/ImageFixture.h"
#include "pal/Posix.h"
#include "support/FatReader.h"
#include "support/HfsReader.h"
#include "support/IsoReaders.h"
#include "support/Qemu.h"
#include "vesk/TrackInfo.h"

namespace vesk::test {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using testing::HasSubstr;

// With daylight saving, and not from the system's files.
const Words kInBerlin{"env", "TZ=CET-1CEST,M3.5.0,M10.5.0/3"};
constexpr std::time_t kWinter = 1610712000;        // 2021-01-15 12:00:00 UTC
constexpr std::time_t kSummer = 1626350400;        // 2021-07-15 12:00:00 UTC
// The clocks in kInBerlin go back at 01:00 UTC on this day, so they show 02:30:01 twice, at
// 00:30:01 and again at 01:30:01 UTC. This is the second time, which the wall clock alone cannot
// tell from the first.
constexpr std::time_t kRepeatedHour = 1635643801;  // 2021-10-31 01:30:01 UTC

// Sets both the access and the modification time, and of a link its own rather than its target's.
// A failed assertion ends this function but not the test that called it.
void SetTime(const fs::path& path, std::time_t seconds) {
    const timespec times[] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// Reads a link's own time, as SetTime sets it. If lstat fails, the zeroed status makes this 0,
// which none of the times above equals.
std::time_t TimeOf(const fs::path& path) {
    struct stat status = {};
    lstat(path.c_str(), &status);
    return status.st_mtime;
}

// Counts in sectors of user data, so an image made with --xa has to go through UserDataOf first. A
// sector cut off by the end of the image comes back shorter, and a number beyond the end throws.
Bytes Sector(const Bytes& image, std::size_t number) {
    return image.substr(number * kSectorSize, kSectorSize);
}

class Image : public ImageFixture {
protected:
    // Sizes around the sector, the builders' pieces, the read-ahead and the output's buffers.
    Contents AddPlainFiles() const {
        // The names are capitals within 8.3, and the longest, F2200000.BIN, just fills it. So they
        // need no change in any of the trees, and one set of contents can be compared with all of
        // them.
        for (const int size : {0, 1, 2048, 4097, 32768, 131073, 2200000}) {
            WriteFile(source / "SUB" / ("F" + std::to_string(size) + ".BIN"),
                      RandomBytes(size, size));
        }
        WriteFile(source / "README.TXT", "Read me");
        fs::create_directories(source / "SUB/EMPTY");
        return ReadFolder(source);
    }

    // `environment` is the start of a command line, such as env with its variables or unshare with
    // its options, and not a mere list of variables. Anything on the error output throws, even if
    // the status is 0, so a test that expects a warning has to use RunCommand instead.
    Bytes Make(const Words& job, const Words& environment = kInBerlin) const {
        const CommandResult result = RunCommand(environment + ImageCommand(job));
        if (result.status != 0 || !result.err.empty()) throw std::runtime_error(result.err);
        return ReadFile(output);
    }
};

TEST_F(Image, FatAndHfsGiveEveryFileBack) {
    const Contents tree = AddPlainFiles();
    EXPECT_TRUE(SameContents(ReadFat(Make({"fat"})), tree));
    EXPECT_TRUE(SameContents(HfsReader(Make({"hfs"})).GetContents(), tree));

    // The file's name is README.TXT, in capitals, so the search finds its contents and not its
    // directory entry. Were the text missing, npos would leave a remainder of 2047 and fail the
    // check as well.
    const Bytes aligned = Make({"fat", "--sector-aligned"});
    EXPECT_TRUE(SameContents(ReadFat(aligned), tree));
    EXPECT_EQ(aligned.find("Read me") % kSectorSize, 0U);
}

// The earlier output is longer than the new image and read-only, so that leftovers of its bytes or
// a loss of its mode would show.
TEST_F(Image, TakesThePlaceOfAnEarlierOutputAndSaysSo) {
    WriteFile(source / "a", "a");
    WriteFile(output, Bytes(100000, 'x'));
    fs::permissions(output, fs::perms::owner_read);
    // The second "sh" becomes $0 of the shell, so "$@" begins with the command itself. An ordinary
    // new file would get mode 0640 under this umask, which differs from the 0400 expected below.
    const std::string line =
        OutputOf(Words{"sh", "-c", "umask 027 && exec \"$@\"", "sh"} + ImageCommand({"fat"}));
    EXPECT_EQ(line, output.string() + ": FAT image of 1 file, 2 sectors (0.0 MiB)\n");
    EXPECT_EQ(fs::file_size(output), 2U * kSectorSize);
    EXPECT_EQ(fs::status(output).permissions(), fs::perms::owner_read);
    // One entry means that no temporary file is left beside the output.
    EXPECT_EQ(ReadFolder(output.parent_path()).size(), 1U);
}

TEST_F(Image, ALaterSessionIsSummedUpWithTheMediumBeforeIt) {
    WriteFile(source / "a", "a");
    // An empty tree makes a session of 600 sectors. The second row shows 1023.95 MiB, and the last
    // ends with the last sector.
    for (const auto& [start, medium] : {std::pair{"300000", "300600 sectors (587.1 MiB)"},
                                        {"523663", "524263 sectors (1.0 GiB)"},
                                        {"1048000", "1048600 sectors (2.0 GiB)"},
                                        {"2147483047", "2147483647 sectors (4.0 TiB)"}}) {
        // The arithmetic has to be in 64 bits: 2147483647 sectors of 2048 bytes are about 4.4 *
        // 10^12 bytes.
        const std::string size = std::to_string((std::stoull(start) + 600) * kSectorSize);
        // A sparse file of the full size shows beforehand whether the file system allows that
        // length. The skip ends the whole test, so the larger sizes that follow are not tried
        // either.
        if (RunCommand({"truncate", "-s", size, folder / "probe"}).status != 0) {
            GTEST_SKIP() << "TMPDIR cannot hold a file of " << medium << ", even with holes";
        }
        fs::remove(folder / "probe");
        const std::string line = OutputOf(ImageCommand({"hybrid", "--session-start", start}));
        EXPECT_EQ(line, output.string() +
                            ": hybrid image of 1 file in a session of 600 sectors (1.2 MiB) from "
                            "sector " +
                            start + "; the file holds " + medium + "\n");
        EXPECT_EQ(fs::file_size(output), (std::stoull(start) + 600) * kSectorSize);
        struct stat status = {};
        ASSERT_EQ(stat(output.c_str(), &status), 0);
        // st_blocks counts units of 512 bytes. The bound is twice the 600 sectors of the session,
        // which leaves room for the file system's own overhead but not for earlier sessions that
        // were written out.
        EXPECT_LT(status.st_blocks * 512, 1200 * kSectorSize) << "the earlier sessions are holes";
    }
}

TEST_F(Image, LinksAndSpecialFilesWithoutAPlaceAreLeftOutWithAWarning) {
    WriteFile(source / "FILE", "x");
    // The link leads back to its own folder, so following it would never come to an end.
    fs::create_symlink(".", source / "link");
    mkfifo((source / "fifo").c_str(), 0600);
    for (const Words& job : {Words{"fat"}, {"hfs"}, {"hybrid", "--no-rock-ridge"}}) {
        const CommandResult result = RunCommand(ImageCommand(job));
        EXPECT_EQ(result.status, 0);
        EXPECT_THAT(result.out, HasSubstr(" 1 file,"));
        // The expression has to match the error output as a whole, and it puts the fifo's warning
        // before the link's.
        EXPECT_THAT(result.err, testing::MatchesRegex("veskhost: warning: .*/fifo: left out.*\n"
                                                      "veskhost: warning: .*/link: left out.*\n"));
    }
}

// Each file holds its original name, which shows what became of it. Names that differ only in case
// clash, so the second gets ~1; the colon and the final dot become underscores; and the byte E9,
// which is not UTF-8, is read as é. With LC_ALL=C, none of this can lean on the locale.
TEST_F(Image, FatKeepsTheWallClockAndAwkwardNames) {
    for (const char* name : {"Ärger", "ärger", "a:b", "caf\xE9", "end."}) {
        WriteFile(source / name, name);
    }
    SetTime(source / "Ärger", kWinter);
    SetTime(source / "ärger", kSummer);
    EXPECT_TRUE(
        SameContents(ReadFat(Make({"fat"}, kInBerlin + Words{"LC_ALL=C"})), {{"Ärger", "Ärger"},
                                                                             {"ärger~1", "ärger"},
                                                                             {"a_b", "a:b"},
                                                                             {"café", "caf\xE9"},
                                                                             {"end_", "end."}}));
    // FAT stores local time without a zone. Both files were set to 12:00 UTC, which is 13:00 in
    // Berlin in winter and 14:00 in summer.
    EXPECT_THAT(OutputOf({"env", "MTOOLS_SKIP_CHECK=1", "mdir", "-i", output}),
                testing::AllOf(HasSubstr("2021-01-15  13:00"), HasSubstr("2021-07-15  14:00")));
}

TEST_F(Image, TheLabelIsSourcesNameUnlessGiven) {
    // This appends to the text of the path, giving "My Source/./", whose last component is no
    // longer the folder's name. The label has to come from "My Source" nevertheless.
    source += "/./";
    // A FAT directory entry has eleven characters of name and then the attribute byte, which is
    // 0x08 for a volume label.
    EXPECT_THAT(Make({"fat"}), HasSubstr("MY_SOURC   \x08"));
    EXPECT_THAT(Make({"fat", "--label", "disc"}), HasSubstr("DISC       \x08"));

    EXPECT_EQ(Sector(Make({"hybrid"}), 16).substr(40, 10), "MY_SOURCE ");
    // The primary descriptor in sector 16 has room for 32 characters: É and é become an underscore
    // each, T stays, and 29 of the 200 x's fit. The Joliet descriptor in sector 17 keeps the
    // accents, in two bytes a character with the high byte first.
    const Bytes image = Make({"hybrid", "--label", "Été" + std::string(200, 'x')});
    EXPECT_EQ(Sector(image, 16).substr(40, 32), "_T_" + std::string(29, 'X'));
    EXPECT_EQ(Sector(image, 17).substr(40, 8), Hex("00 c9 00 74 00 e9 00 78"));
}

TEST_F(Image, AFatLabelKeepsAsciiAndHasOneUnderscoreForEachOtherCharacter) {
    // Behind the boot sector and two tables of a sector each, the label is the root's first entry.
    constexpr std::size_t kLabelEntry = 3 * 512;
    source = folder / "Fotos Köln";
    WriteFile(source / "a", "a");
    // What counts is characters, not their bytes in UTF-8: ö has two bytes and the emoji four, yet
    // each gives one underscore. So "ÄÖÜ😀abc" comes to seven characters and is padded with one
    // blank.
    for (const auto& [options, label] : {std::pair{Words{}, "FOTOS_K_"},
                                         {Words{"--label", "Café"}, "CAF_    "},
                                         {Words{"--label", "ÄÖÜ😀abc"}, "____ABC "}}) {
        const Bytes image = Make(Words{"fat"} + options);
        EXPECT_EQ(image.substr(kLabelEntry, 12), label + std::string("   \x08"));
        EXPECT_NO_THROW(CheckFat(image));
    }
}

// The boot sector keeps its own label, which fsck.fat remarks on.
TEST_F(Image, AFatLabelHasAnUnderscoreForEachDotWhereAJolietOneKeepsIt) {
    constexpr std::size_t kLabelEntry = 3 * 512;
    // Where the boot sector of a FAT12 or FAT16 volume has its label, eleven characters long.
    constexpr std::size_t kBootSectorLabel = 43;
    const fs::path named = folder / "Fotos.2024";
    WriteFile(named / "a", "a");
    WriteFile(source / "a", "a");
    // A label that is given is told what is left of it, SOURCE's name not.
    const auto cut = [](const std::string& given, const std::string& kept) {
        return "veskhost: warning: --label " + given +
               " is longer than the 8 characters of a FAT label, so the image is labelled " + kept +
               "\n";
    };
    // The limit lies between "Holidays", whose 8 characters fit without a warning, and
    // "Holidays!", which has 9. In "Grüße, Köln", the ü, the ß, the comma, the blank and the ö
    // give an underscore each, and the cut comes after the K.
    for (const auto& [from, options, label, warning] :
         std::initializer_list<std::tuple<fs::path, Words, std::string, std::string>>{
             {source, {"--label", "Holiday.2024"}, "HOLIDAY_", cut("Holiday.2024", "HOLIDAY_")},
             {source, {"--label", "Grüße, Köln"}, "GR__E__K", cut("Grüße, Köln", "GR__E__K")},
             {source, {"--label", "Holidays!"}, "HOLIDAYS", cut("Holidays!", "HOLIDAYS")},
             {named, {}, "FOTOS_20", ""},
             {source, {"--label", ".hidden"}, "_HIDDEN", ""},
             {source, {"--label", "Holidays"}, "HOLIDAYS", ""},
             {source, {"--label", "Holiday"}, "HOLIDAY", ""}}) {
        SCOPED_TRACE(label);
        source = from;
        const CommandResult result = RunCommand(ImageCommand(Words{"fat"} + options));
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, warning);
        const Bytes image = ReadFile(output);
        EXPECT_EQ(image.substr(kLabelEntry, 12),
                  label + std::string(8 - label.size(), ' ') + "   \x08");
        EXPECT_EQ(image.substr(kBootSectorLabel, 11), "BOOT       ");
        EXPECT_EQ(OutputOf({"env", "MTOOLS_SKIP_CHECK=1", "mlabel", "-s", "-i", output, "::"}),
                  " Volume label is " + label + std::string(11 - label.size(), ' ') + "\n");
        // The remark alone makes its status 1.
        const CommandResult checked = RunCommand({"fsck.fat", "-n", output});
        EXPECT_THAT(checked.out,
                    HasSubstr("Volume label '" + label + "' stored in root directory"));
        EXPECT_EQ(checked.status, 1);
        EXPECT_NO_THROW(CheckFat(image));
    }
    // Joliet names may have dots.
    source = named;
    const Bytes hybrid = Make({"hybrid"});
    // The same name in both descriptors: the dot is an underscore in the primary one, and 00 2e in
    // the Joliet one.
    EXPECT_EQ(Sector(hybrid, 16).substr(40, 11), "FOTOS_2024 ");
    EXPECT_EQ(Sector(hybrid, 17).substr(40, 20),
              Hex("00 46 00 6f 00 74 00 6f 00 73 00 2e 00 32 00 30 00 32 00 34"));
}

TEST_F(Image, OneTreeGivesOneImage) {
    AddPlainFiles();
    // Comes after the files, since adding an entry to a folder changes the folder's own time.
    SetTime(source, kSummer);
    const Bytes hfs = Make({"hfs"});
    const Bytes hybrid = Make({"hybrid"});
    // The volume's creation date, as 16 digits and a byte for the offset from UTC. It is the time
    // just set on `source`, 12:00 in UTC, although Make ran in Berlin's zone.
    EXPECT_EQ(Sector(hybrid, 16).substr(813, 17), Bytes("2021071512000000\0", 17));

    // The copy keeps the folder's name, which gives the label, and cp -a keeps the times. What
    // differs is the path and the time zone, and neither may show in the bytes. FAT is not
    // compared, since it stores the wall clock.
    const fs::path copy = folder / "elsewhere" / source.filename();
    fs::create_directory(copy.parent_path());
    OutputOf({"cp", "-a", source, copy});
    source = copy;
    EXPECT_TRUE(SameBytes(Make({"hfs"}, {"env", "TZ=XYZ+9"}), hfs));
    EXPECT_TRUE(SameBytes(Make({"hybrid"}, {"env", "TZ=XYZ+9"}), hybrid));
}

TEST_F(Image, RockRidgeKeepsNamesLinksModesAndTimes) {
    // These are names that plain ISO 9660 cannot tell apart or hold: two that differ only in case,
    // one that seems to carry a version number, one with a line feed and a byte that is not UTF-8,
    // and one of 255 bytes, the longest that Linux allows.
    for (const std::string& name : Words{"a", "A", "a;1", "x\n\xFF.", std::string(255, 'n')}) {
        WriteFile(source / name, name);
    }
    int links = 0;
    // A target is text to be kept as it is, so it need not exist, and neither the "/./" nor the
    // slash at the end may be tidied away.
    for (const char* target : {"a", "/", "/etc/passwd", "../x/./y", "a/b/", "."}) {
        fs::create_symlink(target, source / ("link" + std::to_string(++links)));
    }
    fs::permissions(source / "a", fs::perms(0751));
    const std::pair<const char*, std::time_t> times[] = {
        {"a", kWinter}, {"A", kSummer}, {"a;1", kRepeatedHour}};
    for (const auto& [name, time] : times) SetTime(source / name, time);
    const Contents tree = ReadFolder(source);
    Make({"hybrid"});

    for (const IsoReader reader : kIsoReaders) {
        SCOPED_TRACE(reader);
        const TempFolder scratch;
        ExtractIso(reader, IsoView::kRockRidge, output, scratch / "tree");
        EXPECT_TRUE(SameContents(ReadFolder(scratch / "tree"), tree));
        EXPECT_EQ(fs::status(scratch / "tree/a").permissions(), fs::perms(0751));
        for (const auto& [name, time] : times) EXPECT_EQ(TimeOf(scratch / "tree" / name), time);
    }

    // Added only now, so that neither `tree` nor the extractions above contain it. A listing is
    // enough to show its type and mode.
    mkfifo((source / "fifo").c_str(), 0600);
    Make({"hybrid"});
    EXPECT_THAT(OutputOf({"bsdtar", "-tvf", output, "fifo"}), testing::StartsWith("prw-------"));
}

// Root gives the folders owners of their own. Any other user's folders are its own, which veskhost
// sees as 7 and 8 in a namespace of its own, since isoinfo has room for short numbers only.
TEST_F(Image, AHybridsFoldersShowTheirOwnModesAndOwnersAndTheRootSources) {
    const bool asRoot = geteuid() == 0;
    fs::create_directory(source / "private");
    if (asRoot) {
        ASSERT_EQ(chown(source.c_str(), 7, 8), 0);
        ASSERT_EQ(chown((source / "private").c_str(), 1000, 1000), 0);
    }
    ASSERT_EQ(chmod(source.c_str(), 02750), 0);
    ASSERT_EQ(chmod((source / "private").c_str(), 0700), 0);
    // Stands before env in the command, so that veskhost runs inside the new namespace and sees
    // the mapped numbers.
    const Words mapped = asRoot ? Words{} : Words{"unshare", "--map-user=7", "--map-group=8"};
    Make({"hybrid"}, mapped + kInBerlin);

    const std::map<std::string, ShownFolder> dots = DotsShownByIsoinfo(output);
    EXPECT_EQ(dots.at("/."), "drwxr-x--- 7 8");
    EXPECT_EQ(dots.at("/private/."), asRoot ? "drwx------ 1000 1000" : "drwx------ 7 8");
    // The entry for the parent has to carry the root's mode and owners, not those of the folder
    // that it stands in.
    EXPECT_EQ(dots.at("/private/.."), "drwxr-x--- 7 8");
    // Mode 02750 has the set-group-ID bit, which shows as the s here. The listing by isoinfo has a
    // plain x in its place.
    EXPECT_EQ(RootShownByXorriso(output), "drwxr-s--- 7 8");
}

TEST_F(Image, EachTreeOfAHybridHasItsOwnNames) {
    std::string cjk;
    // Each of these characters has three bytes in UTF-8, so longNames can cut at 3 * characters
    // without splitting one.
    for (int i = 0; i < 70; ++i) cjk += "日";
    WriteFile(source / "Read me", "1");
    WriteFile(source / (cjk + ".txt"), "2");
    const Contents plain{{"READ_ME", "1"}, {std::string(26, '_') + ".TXT", "2"}};
    const auto longNames = [&](int characters) {
        return Contents{{"Read me", "1"}, {cjk.substr(0, 3 * characters) + ".txt", "2"}};
    };
    // kRockRidge asks for the best names there are: without Rock Ridge the reader falls back on
    // Joliet, and without that on the plain tree. Joliet's 60 characters and ".txt" make 64, and
    // the plain name's 26 and ".TXT" make 30.
    const struct {
        Words options;
        IsoView view;
        Contents expected;
    } cases[] = {
        {{}, IsoView::kPlain, plain},
        {{"--no-rock-ridge"}, IsoView::kRockRidge, longNames(60)},
        {{"--no-rock-ridge", "--no-joliet"}, IsoView::kRockRidge, plain},
        {{"--iso1999"}, IsoView::kPlain, longNames(58)},
        {{"--iso1999", "--xa"}, IsoView::kRockRidge, ReadFolder(source)},
    };
    for (const auto& [options, view, expected] : cases) {
        SCOPED_TRACE(testing::PrintToString(options));
        Bytes image = Make(Words{"hybrid"} + options);
        if (std::ranges::count(options, "--xa") > 0) image = UserDataOf(image);
        EXPECT_TRUE(SameContents(ReadIso(IsoReader::kBsdtar, view, image), expected));
    }
}

// The name ends up in the name of the test, so it has to be unique and made of letters and digits.
// `sessionStart` repeats as a number what the options say in text, and the two have to agree.
struct HybridJob {
    const char* name;
    Words options;
    std::uint32_t sessionStart = 0;
};

class Hybrid : public Image, public testing::WithParamInterface<HybridJob> {};

TEST_P(Hybrid, GivesEveryFileBackOnBothSides) {
    const auto& [name, options, sessionStart] = GetParam();
    const Contents tree = AddPlainFiles();
    Bytes medium = Make(Words{"hybrid"} + options);
    if (std::ranges::count(options, "--xa") > 0) medium = UserDataOf(medium);

    const std::size_t sectors = medium.size() / kSectorSize;
    // The primary descriptor's count of sectors runs from the start of the medium, not of the
    // session. A session at 100 has this descriptor in sector 116, and the count includes the 100
    // sectors before it.
    EXPECT_EQ(LittleEndianAt(Sector(medium, sessionStart + 16), 80, 4), sectors);
    const Bytes track = medium.substr(sessionStart * kSectorSize);
    for (const IsoReader reader : kIsoReaders) {
        // Addresses in the image count from the start of the medium too, so a reader that is
        // handed the track alone has to be told where it began.
        EXPECT_TRUE(SameContents(ReadIso(reader, IsoView::kRockRidge, track, sessionStart), tree));
    }
    EXPECT_TRUE(SameContents(HfsReader(HfsPartitionOf(track)).GetContents(), tree));
}

// The start "0100" has to be read as decimal 100; as an octal number it would be 64.
INSTANTIATE_TEST_SUITE_P(
    Image, Hybrid,
    testing::Values(HybridJob{"Plain", {}}, HybridJob{"NoJoliet", {"--no-joliet"}},
                    HybridJob{"NoRockRidge", {"--no-rock-ridge"}},
                    HybridJob{"ISO1999", {"--iso1999"}}, HybridJob{"XA", {"--xa"}},
                    HybridJob{"Session", {"--session-start", "0100"}, 100},
                    HybridJob{"Everything",
                              {"--xa", "--cache", "--iso1999", "--session-start", "20",
                               "--next-writable", "9000"},
                              20}),
    [](const auto& info) { return info.param.name; });

TEST_F(Image, TheDescriptorsAreRepeatedAtTheStartOfTheMedium) {
    WriteFile(source / "a", "a");
    const Words job{"hybrid", "--session-start", "100", "--next-writable", "5000"};
    for (const auto& [options, size] :
         {std::pair{Words{}, kSectorSize}, {{"--xa"}, kMode2BlockSize}}) {
        const Bytes medium = Make(job + options);
        // The session starts at 100, so its sectors 115 to 118 have to appear again as 15 to 18.
        // The rest of the first 100 is zero: 15 sectors before the copy and 81 behind it. With
        // --xa the same holds for the larger blocks, whose empty ones are zero throughout.
        const Bytes descriptors = medium.substr(115 * size, 4 * size);
        EXPECT_TRUE(SameBytes(medium.substr(0, 100 * size),
                              Bytes(15 * size, 0) + descriptors + Bytes(81 * size, 0)));
    }
    EXPECT_EQ(LittleEndianAt(Sector(Make(job), 15), 36, 4), 5000U);
}

// What inotify has told so far of the children of a folder.
struct ChildEvents {
    std::set<std::string> named;   // Names that appeared, however briefly.
    std::set<std::string> opened;  // Files opened, by name if they have one.
};

// Makes a single read, so it has to come after the command has ended. If nothing is queued, the
// non-blocking read returns -1 and both sets stay empty. An event of the watched folder itself has
// no name and is passed over.
ChildEvents EventsOfChildren(int watch) {
    alignas(inotify_event) char events[16384];
    const ssize_t length = read(watch, events, sizeof events);
    ChildEvents seen;
    for (ssize_t at = 0; at < length;) {
        const auto* event = reinterpret_cast<const inotify_event*>(events + at);
        if (event->len > 0) {
            (event->mask & IN_OPEN ? seen.opened : seen.named).insert(event->name);
        }
        // Events vary in length: `len` bytes of name, padding included, follow the fixed part.
        at += sizeof(inotify_event) + event->len;
    }
    return seen;
}

TEST_F(Image, TheCacheChangesNothingAndNeverHasAName) {
    AddPlainFiles();
    // Of a hybrid, the caching pass copies the boot image.
    WriteFile(folder / "boot", RandomBytes(100000));
    const fs::path temporary = folder / "tmp";
    fs::create_directory(temporary);
    const Words job{"hybrid", "--boot", folder / "boot"};
    const Bytes uncached = Make(job);

    // Without files that have no name, one that loses its name at once stands in.
    for (const std::string refused : {"", "unnamed"}) {
        SCOPED_TRACE(refused);
        // Has to be asked before the watch exists, because the question itself opens a file in
        // this folder, which would be counted as a second cache file.
        const bool isUnnamed = refused.empty() && HoldsUnnamedFiles(temporary);
        const CDescriptor watch(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
        ASSERT_GE(inotify_add_watch(watch, temporary.c_str(), IN_OPEN | IN_CREATE | IN_MOVED_TO),
                  0);
        // Both rounds go through the call recorder, the first with nothing refused.
        const CommandResult result = RunCommand(Words{"env", "TMPDIR=" + temporary.string()} +
                                                ImageCommand(job + Words{"--cache"}, refused));
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        ChildEvents seen = EventsOfChildren(watch);
        // A sanitizer's runtime keeps a file of its own there for a moment.
        const auto isTheSanitizers = [](const std::string& name) {
            return name.starts_with("tsan.");
        };
        std::erase_if(seen.named, isTheSanitizers);
        std::erase_if(seen.opened, isTheSanitizers);
        if (isUnnamed) {
            EXPECT_THAT(seen.named, testing::IsEmpty()) << "the cache file had a name";
            EXPECT_EQ(seen.opened.size(), 1U)
                << "no cache file, or more than one, was opened in TMPDIR";
        }
        EXPECT_TRUE(SameBytes(ReadFile(output), uncached));
        EXPECT_TRUE(fs::is_empty(temporary));
    }
}

// A disk's message is told what is left of it where it is cut, which counts characters, not bytes.
TEST_F(Image, APcBootsFromEachKindOfMedia) {
    // Ends in the option that needs a value, so each row below has to add the message.
    const Words disk{"--boot-media", "disk", "--boot-message"};
    // Five characters, 74 dashes and the € make exactly 80, though they take 83 bytes in UTF-8.
    // One more "!" is what brings the warning. On the screen, é is the byte 82 of the PC's code
    // page 437, and € has no place there and becomes a question mark.
    const std::string shown = "Café " + std::string(74, '-') + "€";
    const std::string kept = "Caf\x82 " + std::string(74, '-') + "?\nHello\nBye\n";
    const struct {
        Words options;
        Bytes bootImage;
        std::string screen;
        std::string warning;
    } cases[] = {
        {{}, GreetingSector("Hello"), "Hello\n", ""},
        {{"--boot-media", "floppy"}, GreetingVolume(2880, "Hello", "Bye"), "Hello\nBye\n", ""},
        {disk + Words{"Café €"}, GreetingVolume(1000, "Hello", "Bye"), "Caf\x82 ?\nHello\nBye\n",
         ""},
        {disk + Words{shown}, GreetingVolume(1000, "Hello", "Bye"), kept, ""},
        {disk + Words{shown + "!"}, GreetingVolume(1000, "Hello", "Bye"), kept,
         "veskhost: warning: --boot-message " + shown +
             "! is longer than the 80 characters that the emulated disk shows, so it shows Café " +
             std::string(74, '-') + "?\n"},
    };
    // The boot image is given through a link, which has to be followed, unlike the links inside
    // `source`.
    fs::create_symlink("boot", folder / "link");
    for (const auto& [options, bootImage, screen, warning] : cases) {
        SCOPED_TRACE(options.empty() ? "" : options.back());
        WriteFile(folder / "boot", bootImage);
        const Words job = Words{"hybrid", "--boot", folder / "link"} + options;
        const CommandResult result = RunCommand(kInBerlin + ImageCommand(job));
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, warning);
        // Only the end is compared, since the machine may write text of its own before the boot
        // code runs.
        EXPECT_THAT(BootCd(ReadFile(output)).screen, testing::EndsWith(screen));
    }
}

// A hard disk's entry repeats the type of the partition that its master boot record describes.
TEST_F(Image, TheBootCatalogNamesThePartitionTypeOfAnEmulatedDisk) {
    // The volume is removed after reading, so that the next call, for another size, begins with a
    // new file.
    const auto makeFat = [&](const std::string& bits, const std::string& kibibytes) {
        const fs::path volume = folder / "volume";
        OutputOf({"mkfs.fat", "-F", bits, "-s", "1", "-C", volume, kibibytes});
        Bytes bytes = ReadFile(volume);
        fs::remove(volume);
        return bytes;
    };
    const Bytes fat12 = makeFat("12", "1440");
    const struct {
        Words options;
        Bytes bootImage;
        int systemType;
    } cases[] = {
        {{}, GreetingSector("Hello"), 6},
        {{"--boot-media", "floppy"}, fat12, 6},
        {{"--boot-media", "disk"}, fat12, 0x01},
        {{"--boot-media", "disk"}, makeFat("16", "8192"), 0x04},
        {{"--boot-media", "disk"}, makeFat("32", "33000"), 0x0B},
        {{"--boot-media", "disk"}, RandomBytes(100000), 0x00},
    };
    for (const auto& [options, bootImage, systemType] : cases) {
        SCOPED_TRACE(systemType);
        WriteFile(folder / "boot", bootImage);
        const Words job = Words{"hybrid", "--boot", folder / "boot"} + options;
        // Only the status is checked, as the random bytes of the last row are no file system and
        // bring a warning, at which Make would throw.
        EXPECT_EQ(RunCommand(ImageCommand(job)).status, 0);
        char shownType[sizeof "FF"];
        std::snprintf(shownType, sizeof shownType, "%X", systemType);
        EXPECT_THAT(OutputOf({"isoinfo", "-d", "-i", output}),
                    HasSubstr("\n        Sys type "s + shownType + "\n"));
        // Without disk emulation there is no master boot record to look into. The test for empty
        // options has to come first, since back() needs an element.
        if (options.empty() || options.back() != "disk") continue;

        // The partition table starts at byte 446 of the master boot record, and the type is the
        // fifth byte of its first entry.
        constexpr std::size_t kFirstPartitionType = 446 + 4;
        const Bytes image = ReadFile(output);
        // Sector 17 holds the boot record descriptor, with the catalog's address at byte 71. The
        // catalog's second entry starts at byte 32 and has the address of the boot image 8 bytes
        // on, at 40.
        const Bytes catalog = Sector(image, LittleEndianAt(Sector(image, 17), 71, 4));
        const std::size_t disk = LittleEndianAt(catalog, 40, 4) * kSectorSize;
        EXPECT_EQ(image[disk + kFirstPartitionType], systemType);
    }
}

// What the emulated PC does not look at.
TEST_F(Image, TheBootCatalogAddsUpAndLoadsAllThatFitsTheMemory) {
    // The count is in sectors of 512 bytes: 5000 bytes need 10, the last of them partly filled. A
    // million bytes would need 1954, and the catalog then asks for 4.
    for (const auto& [size, loadedSectors] : {std::pair{5000, 10U}, {1000000, 4U}}) {
        WriteFile(folder / "boot", Bytes(size, 'b'));
        const Bytes image = Make({"hybrid", "--boot", folder / "boot"});
        const Bytes catalog = Sector(image, LittleEndianAt(Sector(image, 17), 71, 4));
        // The 16 words of the catalog's first entry have to add up to zero in 16 bits, so the
        // overflow of this type is part of the sum.
        std::uint16_t sum = 0;
        for (int at = 0; at < 32; at += 2) sum += LittleEndianAt(catalog, at, 2);
        EXPECT_EQ(sum, 0);
        EXPECT_EQ(LittleEndianAt(catalog, 38, 2), loadedSectors);
    }
}

TEST_F(Image, APluginsWarningIsShownOnceAndFailsNothing) {
    WriteFile(folder / "boot", RandomBytes(100000));
    const CommandResult result = RunCommand(ImageCommand(
        {"hybrid", "--boot", folder / "boot", "--boot-media", "disk", "--session-start", "32"}));
    EXPECT_EQ(result.status, 0);
    // Comparing the whole error output, rather than searching it, is what shows that the warning
    // comes once.
    EXPECT_EQ(result.err,
              "veskhost: warning: the file system of the boot image is not recognised, so the "
              "disc may not boot; hard-disk emulation expects FAT12, FAT16 or FAT32\n");
}

// Each FAT16 partition is made by mkfs.fat, and then broken. Whatever is wrong with it, the
// emulated disk carries it as it is, but for the geometry of its boot sector.
TEST_F(Image, ABrokenPartitionForTheEmulatedDiskIsWarnedOf) {
    const fs::path boot = folder / "partition";
    // The fixed volume number keeps mkfs.fat from choosing one of its own, so the volumes carry
    // the same one in each run.
    const auto makeFat16 = [&](const std::string& kibibytes, const Words& options) {
        OutputOf(Words{"mkfs.fat", "-F", "16", "-i", "12345678", "-C"} + options +
                 Words{boot, kibibytes});
        Bytes volume = ReadFile(boot);
        fs::remove(boot);
        return volume;
    };
    const Bytes large = makeFat16("32768", {});  // Its sectors are counted in 32 bits.
    const Bytes small = makeFat16("8192", {"-s", "1"});
    const Bytes ofLargeSectors = makeFat16("32768", {"-S", "4096", "-s", "1"});
    // Works on a copy and overwrites bytes in place, so the volume keeps its length and the
    // original can serve the next row.
    const auto with = [](Bytes volume, std::size_t at, const Bytes& bytes) {
        return volume.replace(at, bytes.size(), bytes);
    };
    const std::string notBooting = ", so the disc may not boot\n";
    const std::string named = "veskhost: warning: " + boot.string() + ": the boot sector ";
    // A file longer than its volume is no cause for a warning, but one that is a single byte short
    // is: 8388607 of 8388608. In the last row, E8 03 is 1000 with the low byte first, and both
    // faults are reported, the signature's first.
    for (const auto& [partition, warning] : std::initializer_list<std::pair<Bytes, std::string>>{
             {large, ""},
             {small + Bytes(100, 'x'), ""},
             {ofLargeSectors, ""},
             {with(large, 510, Hex("00 00")),
              named + "does not end in the signature 0x55 0xAA" + notBooting},
             {large.substr(0, 8 << 20),
              named + "claims a volume of 33554432 bytes, but the file holds only 8388608" +
                  notBooting},
             {small.substr(0, (8 << 20) - 1),
              named + "claims a volume of 8388608 bytes, but the file holds only 8388607" +
                  notBooting},
             {with(large, 11, Hex("00 00")),
              named + "gives 0 bytes per sector, not 512, 1024, 2048 or 4096" + notBooting},
             {with(with(large, 11, Hex("e8 03")), 510, Hex("55 00")),
              named + "does not end in the signature 0x55 0xAA" + notBooting + named +
                  "gives 1000 bytes per sector, not 512, 1024, 2048 or 4096" + notBooting},
         }) {
        SCOPED_TRACE(warning);
        WriteFile(boot, partition);
        const CommandResult result =
            RunCommand(ImageCommand({"hybrid", "--boot", boot, "--boot-media", "disk"}));
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, warning);

        const Bytes image = ReadFile(output);
        const Bytes catalog = Sector(image, LittleEndianAt(Sector(image, 17), 71, 4));
        const std::size_t disk = LittleEndianAt(catalog, 40, 4) * kSectorSize;
        // Behind the master boot record and the rest of its track of 32 sectors.
        constexpr std::size_t kPartitionStart = 32 * 512;
        // Eight bytes from 24 on may differ: 20 00 is 32 sectors a track, 40 00 is 64 heads, and
        // 20 00 00 00 is the 32 sectors that lie before the partition, in line with
        // kPartitionStart. The rest has to be the file's own bytes, damage included.
        EXPECT_TRUE(SameBytes(image.substr(disk + kPartitionStart, partition.size()),
                              with(partition, 24, Hex("20 00 40 00 20 00 00 00"))));
    }
}

}  // namespace
}  // namespace vesk::test
