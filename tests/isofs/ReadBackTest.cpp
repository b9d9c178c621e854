// What outside readers make of the images.
#include <sys/stat.h>

#include "isofs/IsoTest.h"
#include "support/IsoReaders.h"
#include "support/Qemu.h"
#include "support/Stack.h"

namespace vesk::test {
namespace {

namespace fs = std::filesystem;

// The count runs down on its own copy, so zero or a negative number gives an empty string.
std::string Repeated(const std::string& text, int times) {
    std::string repeated;
    while (times-- > 0) repeated += text;
    return repeated;
}

// The tree in the view of a reader that knows nothing of Rock Ridge.
Contents WithoutRockRidge(MemoryItem& folder, IsoView view, const std::string& prefix = "") {
    Contents contents;
    for (auto* next = folder.getFirstDirEntry(); next; next = folder.getNextDirEntry(next)) {
        auto& item = dynamic_cast<MemoryItem&>(*next);
        // Outside the plain view the name comes from the Rock Ridge data, even when the image is
        // made without it, so each item needs its rockRidge set there.
        const std::string path =
            prefix + (view == IsoView::kPlain ? item.isoName : item.rockRidge->name);
        // An item without a data reference counts as a folder and is walked in turn, with one
        // nested call per level.
        if (item.getDataRef()) {
            contents[path] = *item.data.bytes;
        } else {
            // The bare subscript has an effect: it enters the folder with an empty value, so a
            // folder without children still takes part in the comparison.
            contents[path + "/"];
            contents.merge(WithoutRockRidge(item, view, path + "/"));
        }
    }
    return contents;
}

class IsoReadBack : public IsoTest {
protected:
    // The expected side is worked out from the tree as it stands at the call. The tree,
    // compilation.xa and the session start must therefore still be those the image was made with.
    void ExpectContents(const Bytes& image, IsoView view, std::uint32_t sessionStart = 0) {
        const Contents expected =
            view == IsoView::kRockRidge ? root.GetContents() : WithoutRockRidge(root, view);
        // The readers get user data only, so whatever else an XA image keeps in its sectors is
        // taken off first.
        const Bytes userData = compilation.xa ? UserDataOf(image) : image;
        for (const IsoReader reader : kIsoReaders) {
            EXPECT_TRUE(SameContents(ReadIso(reader, view, userData, sessionStart), expected))
                << reader << ", " << view;
        }
    }

    // Too long for a Joliet record, so that name is a short one.
    MemoryItem& WithShortJolietName(MemoryItem& item) {
        // The Joliet tree then no longer has the names the tests expect, so tests that use this
        // compare the Rock Ridge view alone. The same item comes back, so that calls can be
        // chained.
        item.jolietName = JolietBytes(item.isoName);
        return item;
    }
};

// One set of options for the whole round trip. The start of the session is the sector number of
// the image's first sector, so 0 stands for an image that begins its disc.
struct Variant {
    const char* name;
    bool rockRidge;
    bool joliet;
    bool xa;
    std::uint32_t sessionStart;
};

// GoogleTest finds this by argument-dependent lookup, and PrintToStringParamName turns its output
// into the test's suffix. The names must therefore be unique and made of letters, digits or
// underscores.
void PrintTo(const Variant& variant, std::ostream* out) { *out << variant.name; }

class IsoVariant : public IsoReadBack, public testing::WithParamInterface<Variant> {};

TEST_P(IsoVariant, GivesEveryFileBackInEveryView) {
    const Variant variant = GetParam();
    compilation.rockRidge = variant.rockRidge;
    compilation.jolietInfo.useJoliet = variant.joliet;
    compilation.xa = variant.xa;
    compilation.absoluteVolumeSize = true;
    // The sizes sit on both sides of a sector's end: 2047 and 2048 bytes take one sector, 2049
    // takes two, 65536 fills 32 exactly and 65537 needs a 33rd.
    for (const std::size_t size : {0, 1, 2047, 2048, 2049, 65536, 65537, 200'000}) {
        root.AddFile("size " + std::to_string(size) + ".bin", RandomBytes(size, size));
    }
    // A directory and path tables of several sectors.
    for (int i = 0; i < 130; ++i) {
        const std::string number = std::to_string(i);
        // Every file gets a folder of its own, so "many" holds 130 directory records. The
        // remainder gives files with odd numbers a dataList of 1 and the others 0.
        root.AddFile("many/" + number + " with a name of some length/f.txt", number).dataList =
            i % 2;
    }
    root.AddFile("a/b/c/d/e/f/g/h/i/j/deep.txt", "deep");
    root.AddFile("Grüße, 世界.txt", "unicode");
    // With its extension the name has 64 characters, which is 128 bytes in Joliet's two-byte
    // units.
    root.AddFile(std::string(60, 'n') + ".txt", "the longest Joliet name");
    root.AddFile("finder.txt", "behind an Apple field").type = 0x54455854;
    root.AddFolder("empty");
    root.AddLink("link", "../a/./b");

    // All views are read from this one image, so the trees are checked side by side and not each
    // in an image of its own.
    const Bytes image = Image(variant.sessionStart);
    if (variant.rockRidge) ExpectContents(image, IsoView::kRockRidge, variant.sessionStart);
    if (variant.joliet) ExpectContents(image, IsoView::kJoliet, variant.sessionStart);
    ExpectContents(image, IsoView::kPlain, variant.sessionStart);

    // Neither reader looks at the path tables.
    const Volume volume(variant.xa ? UserDataOf(image) : image, variant.sessionStart);
    // Descriptors are counted from the start of the session: 16 is the primary one, and 17 is
    // Joliet's when that is on.
    volume.CheckTree(16);
    if (variant.joliet) volume.CheckTree(17);
}

// Rock Ridge and XA data share the room behind a record's name, so they are tried apart and
// together. The last set starts at sector 1234, which shows up addresses that leave out the start.
INSTANTIATE_TEST_SUITE_P(Options, IsoVariant,
                         testing::Values(Variant{"All", true, true, false, 0},
                                         Variant{"Plain", false, false, false, 0},
                                         Variant{"JolietXA", false, true, true, 0},
                                         Variant{"AllXA", true, true, true, 0},
                                         Variant{"LaterSession", true, true, false, 1234}),
                         testing::PrintToStringParamName());

TEST_F(IsoReadBack, KeepsNamesOf255BytesInContinuationAreasOverSeveralSectors) {
    for (int length = 100; length <= 255; length += 5) {
        // The number has three digits, so adding length - 3 letters gives exactly the length
        // wanted: 100 and 97 times x make 100 bytes. It also keeps the names distinct.
        const std::string name = std::to_string(length) + std::string(length - 3, 'x');
        WithShortJolietName(root.AddFile(name, name));
        WithShortJolietName(root.AddFile("folder/" + name, name));
    }
    WithShortJolietName(root.AddFolder(std::string(255, 'd'))).AddFile("inner", "inner");
    for (const bool xa : {false, true}) {
        // XA data takes 14 bytes of each record ahead of Rock Ridge, so the same names are split
        // at other places in the second pass.
        compilation.xa = xa;
        ExpectContents(Image(), IsoView::kRockRidge);
    }
}

TEST_F(IsoReadBack, KeepsLinkTargetsWhereverTheirEntriesEnd) {
    int number = 0;
    const auto add = [&](const std::string& target) {
        // The running number keeps the links apart, whatever their targets are.
        root.AddLink("link" + std::to_string(++number), target);
    };
    for (const char* target : {"/", ".", "..", "/etc/passwd", "../../a/./b"}) add(target);
    // An SL entry has at most 255 bytes, of which 5 are its header and 2 that of a component. A
    // component of 248 bytes fills one exactly, and these lengths pass that point one byte at a
    // time.
    for (int length = 240; length <= 255; ++length) {
        add(std::string(length, 'a') + "/../" + std::string(length, 'b') + "/c");
    }
    add("/" + std::string(255, 'a'));
    add(Repeated("../", 300) + "up");
    add(Repeated("step/", 200) + "end");
    ExpectContents(Image(), IsoView::kRockRidge);
}

TEST_F(IsoReadBack, FollowsEntriesThatFillMoreThanASector) {
    // xorriso takes no target of 1024 bytes, so it needs a name in many pieces too.
    MemoryItem& link = root.AddLink(std::string(200, 'n'), Repeated("s/", 500) + "end");
    // A NUL ends each piece of the name. The 200 pieces of one letter join up to the name the link
    // was added with, so the expected contents stay the same.
    WithShortJolietName(link).rockRidge->name = Repeated("n\0"s, 200);
    // Each piece needs its type. Each becomes an NM entry of 6 bytes, 1200 in all, and the
    // target's 500 short components take 3 bytes each, so both together exceed a sector of 2048
    // bytes.
    link.rockRidge->nameTypes.assign(200, CRockRidgeInfo::kNameText);
    ExpectContents(Image(), IsoView::kRockRidge);

    // This target has 2 x 2047 + 1 = 4095 bytes, beyond xorriso's limit, so bsdtar reads it alone.
    root.AddLink("longest", Repeated("s/", 2047) + "e");
    EXPECT_TRUE(SameContents(ReadIso(IsoReader::kBsdtar, IsoView::kRockRidge, Image()),
                             root.GetContents()));
}

TEST_F(IsoReadBack, TakesATreeDeeperThanTheStackOfAHostsThreadWouldAllowLevelByLevel) {
    // Its paths stay within what a host takes. Beside the path, files, links and folders with
    // continuation areas give every walk more than one way to go.
    constexpr int kLevels = 2000;
    MemoryItem* folder = &root;
    for (int level = 1; level <= kLevels; ++level) {
        // Levels 250 to 1750 get side branches, seven in all. The last level is left out, as it
        // holds the file at the bottom.
        if (level % 250 == 0 && level < kLevels) {
            const std::string number = std::to_string(level);
            folder->AddFile(number, number);
            WithShortJolietName(folder->AddFolder(number + Bytes(150, 'n'))).AddFile("in", number);
            folder->AddLink("link", Repeated("../", 100) + number);
        }
        // Each level adds two bytes, "d/", to the path, so the file at the bottom has a path of 2
        // x 2000 + 6 = 4006 bytes.
        folder = &folder->AddFolder("d");
    }
    folder->AddFile("bottom", RandomBytes(5000));

    Bytes image;
    // Only the making of the image runs on the small stack, with a generator of its own. The image
    // is declared outside so that it outlives the call, and reading it back uses the normal stack.
    RunWithStackOf(kSmallStack, [&] {
        IsoGenerator host;
        image = MakeImage(host, compilation);
        EXPECT_THAT(TakeErrors(), IsEmpty());
    });
    EXPECT_TRUE(
        SameContents(ReadIso(IsoReader::kXorriso, IsoView::kRockRidge, image), root.GetContents()));
    const Volume volume(image);
    volume.CheckTree(16);
    volume.CheckTree(17);
}

TEST_F(IsoReadBack, KeepsModesAndDates) {
    constexpr std::time_t kTenTwentyUtc = 1079346030;  // On 15 March 2004.
    // The offset counts quarters of an hour, so -22 is five and a half hours behind UTC. The
    // recorded 10:20:30 is local time and must come out as 15:50:30 UTC, 19800 seconds later.
    compilation.isoInfo.gmtOffset = -22;
    root.AddFile("script").rockRidge->mode = S_IFREG | 0751;
    root.AddFolder("private").rockRidge->mode = S_IFDIR | 0700;
    root.AddFile("pipe").rockRidge->mode = S_IFIFO | 0640;
    const TempFolder folder;
    WriteFile(folder / "image", Image());

    for (const IsoReader reader : kIsoReaders) {
        const fs::path tree = folder / testing::PrintToString(reader);
        ExtractIso(reader, IsoView::kRockRidge, folder / "image", tree);
        // Looking at the root's own items is enough, as this test nests nothing.
        for (auto* item = root.getFirstDirEntry(); item; item = root.getNextDirEntry(item)) {
            const MemoryRockRidge& expected = *dynamic_cast<MemoryItem&>(*item).rockRidge;
            SCOPED_TRACE(tree / expected.name);
            struct stat status {};
            // lstat looks at the entry itself, so the pipe is not opened. A missing entry ends the
            // test here, before its empty status could be compared.
            ASSERT_EQ(lstat((tree / expected.name).c_str(), &status), 0);
            EXPECT_EQ(status.st_mode, expected.mode);
            EXPECT_EQ(status.st_mtime, kTenTwentyUtc + 22 * 15 * 60);
        }
    }
}

TEST_F(IsoReadBack, ShowsEveryFolderWithItsOwnModeAndOwner) {
    struct Row {
        std::string path;
        std::uint32_t mode;
        std::uint32_t user;
        std::uint32_t group;
        const char* shown;  // By isoinfo, which leaves the bits above 0777 out.
    };
    // The rows form one chain in which each folder is the parent of the next. The loop over the
    // shown folders relies on this order, and so does the count, as no folder is created without a
    // row.
    const Row rows[] = {{"", 042750, 7, 8, "drwxr-x--- 7 8"},
                        {"private", 040700, 1000, 1000, "drwx------ 1000 1000"},
                        {"private/shared", 041777, 0, 0, "drwxrwxrwx 0 0"},
                        {"private/shared/group", 042775, 0, 50, "drwxrwxr-x 0 50"}};
    for (const Row& row : rows) {
        MemoryRockRidge& folder = *(row.path.empty() ? root : root.AddFolder(row.path)).rockRidge;
        folder.mode = row.mode;
        folder.uid = row.user;
        folder.gid = row.group;
    }
    const TempFolder folder;
    WriteFile(folder / "image", Image());

    const std::map<std::string, ShownFolder> dots = DotsShownByIsoinfo(folder / "image");
    // Every folder shows "." and "..", which makes eight entries for four rows.
    EXPECT_EQ(dots.size(), 2 * std::size(rows));
    const char* parent = rows[0].shown;  // The root is its own parent.
    for (const Row& row : rows) {
        const std::string path = row.path.empty() ? "/" : "/" + row.path + "/";
        EXPECT_EQ(dots.at(path + "."), row.shown) << path;
        EXPECT_EQ(dots.at(path + ".."), parent) << path;
        // This row's folder is the one that ".." must describe in the next row.
        parent = row.shown;
    }
    // xorriso does show the bits above 0777, so the set-group-ID bit of 042750 appears as the s
    // here.
    EXPECT_EQ(RootShownByXorriso(folder / "image"), "drwxr-s--- 7 8");
}

TEST_F(IsoReadBack, FindsTheDirectoryBehindOneThatFillsItsSectorExactly) {
    // Names like FILE10.A;1 have 10 bytes, and with the 33 bytes before them and one of padding a
    // record has 44. More data in the records would spoil the exact fit.
    UsePlainNamesOnly();
    // 2 x 34 bytes for "." and "..", and 45 x 44.
    for (int i = 10; i < 55; ++i) root.AddFile("full/file" + std::to_string(i) + ".a", "full");
    root.AddFile("next/file", "next");

    const Bytes image = Image();
    ExpectContents(image, IsoView::kPlain);
    const Volume volume(image);
    // Although the records fill just one sector, the directory is expected to own a second, empty
    // one. The next directory must be found behind that.
    EXPECT_EQ(volume.Find("FULL").Length(), 2 * kSectorSize);
    EXPECT_TRUE(IsAllZero(volume.Read(volume.Find("FULL").Extent() + 1)));
    volume.CheckTree(16);
}

TEST_F(IsoReadBack, GivesLongNamesWithoutVersionsUnderTheEnhancedDescriptor) {
    compilation.rockRidge = false;
    compilation.jolietInfo.useEnhancedDescriptor = 1;
    // A root of several sectors, which the descriptor has to say.
    for (int i = 0; i < 80; ++i) root.AddFile("Mixed Case " + std::to_string(i) + "/a.tar.gz", "x");

    for (const bool joliet : {false, true}) {
        compilation.jolietInfo.useJoliet = joliet;
        const Bytes image = Image();
        for (const IsoReader reader : kIsoReaders) {
            // The names are compared with the full ones, not the ISO names: mixed case and two
            // dots have to survive in the plain view.
            EXPECT_TRUE(SameContents(ReadIso(reader, IsoView::kPlain, image), root.GetContents()));
        }
        const Volume volume(image);
        Bytes expected = volume.Sector(16);
        // The enhanced descriptor is a copy of the primary one, root record and path tables
        // included. Only the type, the version and the file structure version differ, each being
        // 2.
        expected[0] = expected[6] = expected[881] = 2;
        EXPECT_TRUE(SameBytes(volume.Sector(17), expected));
        volume.CheckTree(17);
    }
    // xorriso takes these names for ASCII.
    root.AddFile("Größe/世界", "x");
    EXPECT_TRUE(
        SameContents(ReadIso(IsoReader::kBsdtar, IsoView::kPlain, Image()), root.GetContents()));
}

TEST_F(IsoReadBack, NeverShowsTheMultisessionFileWhereverItsRecordLies) {
    // The number of x's cycles through 0, 19, 38 and 57, so the records differ in size and meet
    // the sector ends in different ways.
    const auto name = [](int i) { return "f" + std::to_string(i) + std::string(i % 4 * 19, 'x'); };
    for (int i = 10; i < 34; ++i) root.AddFile(name(i), name(i));

    for (const bool rockRidge : {false, true}) {
        compilation.rockRidge = rockRidge;
        compilation.multiSessionInfo = nullptr;
        const Volume shown(Image());
        // The test has a point only if the Joliet root needs a second sector. Here the 24 records
        // and the two dots come to 2492 bytes.
        ASSERT_GT(shown.Root(17).Length(), kSectorSize);
        for (MemoryItem* file : root.Files()) {
            SCOPED_TRACE(file->path);
            compilation.multiSessionInfo = file;
            const Volume hidden(Image());
            // The names are fetched anew for each file, because the erase below changes the list.
            std::vector<Bytes> names = shown.Names(shown.Root(17));
            ASSERT_EQ(std::erase(names, file->jolietName + JolietBytes(";1")), 1);
            ASSERT_EQ(hidden.Names(hidden.Root(17)), names);
            // Without Rock Ridge there are no entries to walk. With it, Entries throws if leaving
            // out a record has damaged a neighbour's.
            if (!rockRidge) continue;
            for (const Record& record : hidden.List(hidden.Root(17))) {
                ASSERT_NO_THROW(hidden.Entries(record));
            }
        }

        const IsoView view = rockRidge ? IsoView::kRockRidge : IsoView::kJoliet;
        Contents expected = root.GetContents();
        // The pointer still names the last file of the loop above, so the images made here hide
        // that one, name(33).
        expected.erase(name(33));
        for (const IsoReader reader : kIsoReaders) {
            EXPECT_TRUE(SameContents(ReadIso(reader, view, Image()), expected)) << reader;
        }
    }
}

TEST_F(IsoReadBack, BootsWithoutEmulationAsAFloppyAndAsAHardDisk) {
    struct Row {
        char mediaType;
        Bytes image;
        const char* screen;
        int drive;
    };
    root.AddFile("file", RandomBytes(5000));
    compilation.placeHolders = 2;
    compilation.bootMessage = "From the CD";
    for (const Row& row :
         {Row{0, GreetingSector("as it is"), "\nas it is\n", 0xE0},
          Row{2, GreetingVolume(2880, "first", "last"), "\nfirst\nlast\n", 0x00},
          Row{4, GreetingVolume(5000, "first", "last"), "\nFrom the CD\nfirst\nlast\n", 0x80}}) {
        // Each pass replaces the boot image and its media type, while the file tree stays the
        // same.
        MakeBootable(compilation, row.image, row.mediaType);
        const Bytes image = MakeImage(generator, compilation);
        const BootResult result = BootCd(image);
        // Only the end of the screen is compared, since other text may come before it. The boot
        // message is expected in the hard disk row alone.
        EXPECT_THAT(result.screen, testing::EndsWith(row.screen));
        EXPECT_EQ(result.drive, row.drive);
        ExpectContents(image, IsoView::kRockRidge);
    }
}

}  // namespace
}  // namespace vesk::test
