// The plain HFS volume, through libmacfs.
#include <gmock/gmock.h>

#include <cerrno>
#include <cstdlib>

#include "macfs/VolumeView.h"
#include "support/Errors.h"
#include "support/HfsReader.h"
#include "support/Host.h"
#include "support/MemoryCompilation.h"
#include "support/Stack.h"
#include "vesk/ErrorCodes.h"

namespace vesk::test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

constexpr long long kMiB = 1 << 20;

class HFSVolume : public testing::Test {
protected:
    // An error left behind would be found by the next test of the thread.
    void TearDown() override { EXPECT_THAT(TakeErrors(), testing::IsEmpty()); }

    Bytes Image() { return MakeImage(*generator, compilation); }
    CTransferItem& Item() { return *generator->FirstTransferItem(0); }

    // Makes the image, which must be sound and give hfsutils the whole tree.
    Bytes ImageReadBack(MemoryCompilation& source) {
        Bytes image = MakeImage(*generator, source);
        VolumeView(image).ExpectSound();
        EXPECT_TRUE(SameContents(HfsReader(image).GetContents(), source.root.GetContents()));
        return image;
    }

    // The first sector, for volumes that are too large to be read.
    Bytes FirstSector(MemoryCompilation& source) {
        // The volume header lies at byte 1024, within this sector. The pass is ended without
        // reading on, and the errors of files that have no bytes are dropped.
        EXPECT_EQ(Prepare(*generator, source), 0);
        Bytes sector(kSectorSize, '\0');
        Item().Open();
        Item().Read(sector.data(), sector.size(), nullptr);
        generator->End();
        TakeErrors();
        return sector;
    }

    // The one error with which Prepare refuses. The item then has nothing to give.
    FiledError Refusal(MemoryCompilation& source) {
        EXPECT_EQ(Prepare(*generator, source), 1);
        const std::vector<FiledError> errors = TakeFatalErrors();
        EXPECT_EQ(errors.size(), 1);
        // Reading after a refusal gives no bytes but may file errors of its own, which are dropped
        // once the fatal one has been kept.
        EXPECT_EQ(ReadTrack(Item()).bytes, "");
        TakeErrors();
        return errors.at(0);
    }

    MemoryCompilation compilation;
    MemoryItem& root = compilation.root;
    // The generator is declared after the plugin it comes from, so it is destroyed first.
    Plugin plugin{"macfs"};
    std::unique_ptr<CGenerator> generator = plugin.OpenGenerator();
};

// The zone stays set for the rest of the process, so a test that compares dates sets its own.
void SetTimeZone(const char* zone) { setenv("TZ", zone, /*overwrite=*/1); }

TEST_F(HFSVolume, GivesBackForksTypesAndCreatorsWithEveryBlockSize) {
    // HFS counts its blocks in 16 bits, 65535 at most. 32 MiB are 65536 blocks of 512 bytes, one
    // too many, so the block size has to double; the further cases do the same to the next sizes.
    for (const auto& [ballast, blockSize] : {std::pair{0LL, 512U},
                                             {32 * kMiB, 1024U},
                                             {64 * kMiB, 2048U},
                                             {128 * kMiB, 4096U},
                                             {256 * kMiB, 8192U}}) {
        SCOPED_TRACE(blockSize);
        MemoryCompilation source;
        MemoryItem& large = source.root.AddFile("ballast");
        large.data.announced = ballast;
        large.data.missing = true;
        std::uint32_t seed = 0;
        // The sizes lie around those of blocks and sectors. The resource forks get other lengths:
        // none for size 1, 9000 for size 0, and 9000 - 7000 = 2000 for size 70000.
        for (const std::size_t size : {0, 1, 511, 512, 2048, 2049, 4097, 8192, 8193, 70000}) {
            MemoryItem& file =
                source.root.AddFile("a/b/" + std::to_string(size), RandomBytes(size, ++seed));
            *file.resource.bytes = RandomBytes(size == 1 ? 0 : 9000 - size % 9000, ++seed);
            // A read gives at most 1000 bytes, so longer forks have to be collected in several
            // reads.
            file.data.faults.largestRead = 1000;
            file.type = 0x54455854;
            // The seed differs from file to file, and so does the creator; a mix-up between files
            // would show.
            file.creator = 0x74747830 + seed;
        }
        ASSERT_EQ(Prepare(*generator, source), 0);
        const HfsReader reader([this, size = blockSize](const std::filesystem::path& path) {
            StoreSparseVolume(Item(), path, size);
        });
        const auto files = reader.Files("a/");
        for (MemoryItem* file : source.root.Files()) {
            // The ballast has no bytes to compare with.
            if (file == &large) continue;
            // No two sizes are equal, so the length is enough to find the copy.
            const MacFile& copy = files.at("a/b/" + std::to_string(file->dataLength()));
            EXPECT_TRUE(SameBytes(copy.data, *file->data.bytes));
            EXPECT_TRUE(SameBytes(copy.resource, *file->resource.bytes));
            EXPECT_EQ(copy.type, "TEXT");
            EXPECT_EQ(BigEndianAt(copy.creator, 0, 4), file->creator);
            EXPECT_EQ(file->borrowedNames, 0);
        }
    }
}

// The first leaf takes two of these files and every other leaf four.
TEST_F(HFSVolume, CatalogIsReadableAtEveryDepth) {
    // 43 files make 1 + 11 = 12 leaves, as the 41 behind the first two need 11 more. An index node
    // takes 11 entries, so 11 leaves fit under one root and 11 x 11 = 121 under two levels; one
    // leaf more adds a level.
    for (const auto& [files, leaves, depth] : {std::tuple{0, 1U, 1U},
                                               {2, 1U, 1U},
                                               {3, 2U, 2U},
                                               {42, 11U, 2U},
                                               {43, 12U, 3U},
                                               {482, 121U, 3U},
                                               {483, 122U, 4U}}) {
        SCOPED_TRACE(files);
        MemoryCompilation source;
        AddNumberedFiles(source.root, files);
        const Bytes image = ImageReadBack(source);
        EXPECT_EQ(VolumeView(image).Catalog().Leaves(), leaves);
        EXPECT_EQ(VolumeView(image).Catalog().Depth(), depth);
    }
}

// A host takes a tree as deep as its paths allow, and may prepare it on a thread of little stack.
TEST_F(HFSVolume, TreesOfAnyDepthArePreparedOnASmallStack) {
    // The folders are 2000 levels deep. The side folder branches off at level 500, so a walk has
    // to come back up from the bottom and go down again.
    std::string deepest;
    for (int level = 0; level < 2000; ++level) deepest += "d/";
    root.AddFile(deepest + "bottom", "at the bottom");
    const std::string side = deepest.substr(0, 1000) + "side/";
    root.AddFile(side + "middle", "in the middle");
    // The volume is written from the catalog, whose depth takes no stack.
    RunWithStackOf(kSmallStack, [&] {
        EXPECT_EQ(Prepare(*generator, compilation), 0);
        EXPECT_THAT(TakeErrors(), testing::IsEmpty());
    });
    const Bytes image = ReadImage(*generator);
    VolumeView(image).ExpectSound();
    // Field 88 is the number of folders without the root: 2000 and the side folder.
    EXPECT_EQ(VolumeView(image).Field(88, 4), 2001);
    const HfsReader reader(image);
    EXPECT_EQ(reader.Files(deepest).at(deepest + "bottom").data, "at the bottom");
    EXPECT_EQ(reader.Files(side).at(side + "middle").data, "in the middle");
}

TEST_F(HFSVolume, CatalogWithAMapNodeGivesEveryFileBack) {
    // So many files need more nodes than the 2048 that the map in the header node covers.
    AddNumberedFiles(root, 7600, 1000);
    root.AddFolder("empty/within/empty");
    EXPECT_EQ(VolumeView(ImageReadBack(compilation)).Catalog().MapNodes().size(), 1);
}

TEST_F(HFSVolume, MapsCoverEveryNodeOnBothSidesOfTheirEnds) {
    // Folders fill the catalog and take no blocks.
    int folders = 0;
    // The map in the header node has 256 bytes and covers 2048 nodes. A map node adds 492 bytes,
    // which is 3936 nodes, so the first one lasts up to 2048 + 3936 = 5984. The map nodes are
    // themselves among the nodes used.
    for (const auto& [wanted, usedNodes, mapNodes] :
         {std::tuple{5719, 2048U, 0U}, {5720, 2051U, 1U}, {16725, 5984U, 1U}, {16726, 5986U, 2U}}) {
        // The folders pile up from case to case, so the wanted numbers must rise. Starting at a
        // million gives all names the same length.
        for (; folders < wanted; ++folders) root.AddFolder(std::to_string(1'000'000 + folders));
        const Bytes image = Image();
        const BTreeView catalog = VolumeView(image).Catalog();
        catalog.ExpectSound();
        EXPECT_EQ(catalog.UsedNodes(), usedNodes);
        EXPECT_EQ(catalog.MapNodes().size(), mapNodes);
        for (const std::uint32_t node : catalog.MapNodes()) {
            EXPECT_EQ(catalog.Records(node).at(0).size(), 492);
        }
        // hls prints one line for each folder.
        EXPECT_EQ(std::ranges::count(HfsReader(image).Run({"hls", "-U"}), '\n'), folders);
    }
}

TEST_F(HFSVolume, NamesOfAnyCharactersAreFoundWhereReadersSearch) {
    constexpr char32_t kTagCharacter = 0xE0000;  // The system drops it from 8-bit text.
    // As UTF-8, these hold every byte that a name can. The second part keeps the names apart.
    for (char32_t c = 1; c < 0x110000; c += c < 0x100 ? 1 : c < 0x1000 ? 0x40 : 0x1000) {
        // The slash and the colon separate the parts of paths, and the values from D800 to DFFF
        // are surrogates, not characters.
        if (c == '/' || c == ':' || (c >= 0xD800 && c < 0xE000) || c == kTagCharacter) continue;
        // Encodes c as UTF-8, with more as the number of bytes behind the first. For 0xE9 that is
        // 1: 0xFF80 >> 1 ends in C0, and with 0xE9 >> 6 = 3 the first byte is C3; the second is 80
        // | 29 = A9.
        const int more = c < 0x80 ? 0 : c < 0x800 ? 1 : c < 0x10000 ? 2 : 3;
        std::string name(1, static_cast<char>((more ? 0xFF80 >> more : 0) | c >> 6 * more));
        for (int i = more; i-- > 0;) name += static_cast<char>(0x80 | (c >> 6 * i & 0x3F));
        root.AddFile(name + std::to_string(c), name);
        // As a folder's name the character is also part of the path by which readers look for the
        // file inside.
        if (c < 0x100) root.AddFile("d" + name + std::to_string(c) + "/" + std::to_string(c), name);
    }
    ImageReadBack(compilation);
}

TEST_F(HFSVolume, NamesAreCutMadeLegalAndUnique) {
    const std::string x28(28, 'x');
    Contents expected{{"Readme~3/", ""}, {"Readme~3/readme", "elsewhere"}};
    // Names have 31 bytes at most. The number of a duplicate replaces their end, as in a~1, and a
    // character that does not fit is dropped whole: 28 + 2 + 2 bytes are too many for zzé. A name
    // that can stay as it is goes first, so README becomes README~2 because another file is called
    // readme~1, and the folder gets ~3.
    for (const auto& [name, stored] : std::vector<std::pair<std::string, std::string>>{
             {x28 + "abc first", x28 + "abc"},
             {x28 + "abc second", x28 + "a~1"},
             {x28 + "abd first", x28 + "abd"},
             {x28 + "abd second", x28 + "a~2"},
             {x28 + "é", x28 + "é"},
             {x28 + "zzé", x28 + "zz"},
             {x28 + "😀", x28},
             {"readme", "readme"},
             {"README", "README~2"},
             {"readme~1", "readme~1"},
             {"À", "À"},  // Its second byte and the next one's are one letter in two cases.
             {"Ê", "Ê~1"},
             {"10:30", "10:30"},
             {"", "_"},
             {"_", "_~1"}}) {
        root.AddFile(name, "was " + name);
        expected[stored] = "was " + name;
    }
    root.AddFile("Readme/readme", "elsewhere");
    const Bytes image = Image();
    EXPECT_TRUE(SameContents(HfsReader(image).GetContents(), expected));
    // On disc the colon becomes a slash, since HFS keeps the colon for paths. The literal is in
    // two parts because the escape would otherwise take the digits 10 as well.
    EXPECT_THAT(image, HasSubstr("\x05"
                                 "10/30"));
}

TEST_F(HFSVolume, HundredsOfNamesThatAreCutAlikeAllStayWithinReach) {
    std::set<Bytes> expected;
    for (int i = 0; i < 1200; ++i) {
        // The numbers run from 100 to 499, three times each. Cut to 28 + 3 characters, the 1200
        // names are only 400 different ones, so 800 files need another name.
        const std::string name = std::string(28, 'x') + std::to_string(100 + i / 3) + " and more";
        expected.insert(*root.AddFile(name, std::to_string(i)).data.bytes);
    }
    std::set<Bytes> found;
    // Compares the contents, which differ from file to file, so the test need not know what names
    // the files were given.
    for (const auto& [name, bytes] : HfsReader(Image()).GetContents()) found.insert(bytes);
    EXPECT_EQ(found, expected);
}

TEST_F(HFSVolume, HasThePublishedRecordsByteForByte) {
    SetTimeZone("UTC0");
    const std::string date = " bc7b33ee ";  // 2004-03-15 10:20:30
    const std::string dates = date + date + date;
    const std::string window = "0005 0005 01f4 028a 0100 00000000 0000";
    const Bytes name = "\x08VAPI_HFS";
    MemoryItem& file = root.AddFile("A/xy", RandomBytes(5000));
    file.type = 0x54455854;
    file.creator = 0x74747874;
    // A negative length counts as an empty fork, and the record of xy below shows a resource fork
    // of 0 bytes.
    file.resource.announced = -1;
    *root.AddFile("b").resource.bytes = "resource";

    const Bytes image = Image();
    const VolumeView volume(image);
    volume.ExpectSound();
    // The first sector, six of forks, the extents file, the catalog, two spare and the last.
    EXPECT_EQ(image.size(), 12 * kSectorSize);
    // These are the two spare sectors and the first half of the last one. The copy of the volume
    // header follows, 1024 bytes before the end.
    EXPECT_TRUE(IsAllZero(image.substr(9 * kSectorSize, 2 * kSectorSize + 1024)));
    // The volume has 0x20 = 32 blocks of 512 bytes, which begin at the fourth 512-byte unit,
    // behind the first sector. The extents file takes the four blocks from 0x18 and the catalog
    // the four from 0x1c, up to the end of the 32.
    EXPECT_TRUE(SameBytes(image.substr(1024, 162),
                          Hex("4244" + date + date +
                              "0100 0001 0003 0000 0020 00000200 00000800 0004 00000000 0000") +
                              name + Bytes(19 + 10, 0) +
                              Hex("00000800 00000800 0001 00000002 00000001") + Bytes(32 + 6, 0) +
                              Hex("00000800 0018 0004") + Bytes(8, 0) + Hex("00000800 001c 0004") +
                              Bytes(8, 0)));
    EXPECT_TRUE(SameBytes(volume.Extents().Records(0).at(0).substr(18, 18),
                          Hex("0200 0007 00000004 00000003 0000 00000800")));

    const BTreeView catalog = volume.Catalog();
    // The header says: depth 2, root in node 3, six leaf records in nodes 1 to 2, nodes of 512
    // bytes, keys of at most 0x25 = 37 bytes, and four nodes in all.
    EXPECT_TRUE(SameBytes(
        catalog.Records(0).at(0),
        Hex("0002 00000003 00000006 00000001 00000002 0200 0025 00000004") + Bytes(80, 0)));
    // A leaf is sorted by the parent's ID and then by name. The IDs are given depth first, A 16,
    // xy 17 and b 18, yet xy comes last because its parent is 16 while that of A and b is 2.
    EXPECT_THAT(
        catalog.Records(1),
        ElementsAre(
            Hex("0e00 00000001") + name +
                Hex("00 0100 0000 0002 00000002" + dates + window + "00c8 00c8") + Bytes(28, 0),
            Hex("0600 00000002 0000 0300") + Bytes(8, 0) + Hex("00000001") + name + Bytes(23, 0),
            Hex("0700 00000002 01 41 0100 0000 0001 00000010" + dates + window) + Bytes(32, 0),
            Hex("0700 00000002 01 62 0200 0000") + Bytes(16, 0) +
                Hex("00000012 0000 00000000 00000000 0000 00000008 00000200" + dates) +
                Bytes(18, 0) + Hex("0010 0000") + Bytes(8, 0) + Hex("0014 0001") + Bytes(12, 0),
            Hex("0600 00000010 0000 0300") + Bytes(8, 0) + Hex("00000002 01 41") + Bytes(30, 0)));
    // 5000 bytes take 0x0a = 10 blocks, but a fork occupies whole sectors, and an empty one still
    // takes one. The data of xy fills blocks 0 to 11 and its resource fork 12 to 15, which is why
    // those of b start at 16 and 20.
    EXPECT_THAT(catalog.Records(2),
                ElementsAre(Hex("0800 00000010 02 7879 00 0200 0000") + "TEXTttxt" + Bytes(8, 0) +
                            Hex("00000011 0000 00001388 00001400 0000 00000000 00000000" + dates) +
                            Bytes(18, 0) + Hex("0000 000a") + Bytes(24, 0)));
    // In an index node a key is filled up to its full 37 bytes, whatever the name's length, and
    // the number of the child node follows.
    EXPECT_EQ(catalog.Records(3).at(1),
              Hex("2500 00000010 02 7879") + Bytes(29, 0) + Hex("00000002"));
}

TEST_F(HFSVolume, DatesAreGMTAndStopAtTheEndsOfTheirRange) {
    SetTimeZone("CET-1CEST,M3.5.0,M10.5.0/3");
    // Winter time is one hour ahead of GMT and summer time two. The 1970 date is one second before
    // the Unix epoch, -1, which is also the value with which mktime reports failure. Dates before
    // 1904 become 0, and those beyond 32 bits stop at the highest value.
    const std::vector<std::pair<std::tm, std::uint32_t>> dates{
        {Date(2004, 3, 15, 10, 20, 30), 0xBC7B33EE - 3600},
        {Date(2004, 4, 15, 10, 20, 30), 0xBC7B33EE + 31 * 86400 - 7200},
        {Date(1970, 1, 1, 0, 59, 59), 2082844799},
        {Date(1903, 6, 1), 0},
        {Date(2040, 2, 6, 7, 28, 14), 0xFFFFFFFE},
        {Date(2041, 1, 1), 0xFFFFFFFF}};
    for (std::size_t i = 0; i < dates.size(); ++i) {
        root.AddFile(std::to_string(i)).time = dates[i].first;
    }
    const Bytes image = Image();
    std::vector<std::string_view> records;
    for (std::uint32_t leaf = 1; leaf <= VolumeView(image).Catalog().Leaves(); ++leaf) {
        std::ranges::copy(VolumeView(image).Catalog().Records(leaf), std::back_inserter(records));
    }
    for (std::size_t i = 0; i < dates.size(); ++i) {
        // The root folder's record and thread come first. A key with a name of one character takes
        // 8 bytes, and the modification date is 48 bytes into a file's record.
        EXPECT_EQ(BigEndianAt(records.at(2 + i), 8 + 48, 4), dates[i].second) << i;
    }
}

TEST_F(HFSVolume, BlockSizeAndBitmapGrowAtTheirBoundaries) {
    // Besides the file's data the blocks hold three units: its resource fork and the two trees.
    MemoryItem& file = root.AddFile("file");
    // A unit is a sector or, if that is larger, a block. 1020 + 3 sectors make 4092 blocks of 512
    // bytes; 131065 sectors fill 32767 blocks of 8192 bytes, and with the three units that makes
    // 32770.
    for (const auto& [sectors, blockSize, blocks, extraSectors] :
         {std::tuple{1020LL, 512U, 4092U, 0U},
          {1021, 512U, 4096U, 1U},
          {5116, 512U, 20476U, 1U},
          {5117, 512U, 20480U, 2U},
          {16377, 512U, 65520U, 4U},
          {16378, 1024U, 32762U, 2U},
          {65529, 2048U, 65532U, 4U},
          {65530, 4096U, 32768U, 2U},
          {131064, 4096U, 65535U, 4U},
          {131065, 8192U, 32770U, 2U},
          {262128, 8192U, 65535U, 4U},
          {262129, 16384U, 32770U, 2U}}) {
        SCOPED_TRACE(sectors);
        file.data.announced = sectors * kSectorSize;
        const Bytes head = FirstSector(compilation);
        EXPECT_EQ(VolumeView(head).BlockSize(), blockSize);
        EXPECT_EQ(VolumeView(head).BlockCount(), blocks);
        // Field 28 is where the blocks begin, in units of 512 bytes: four for the first sector and
        // four for each further sector that the bitmap needs.
        EXPECT_EQ(VolumeView(head).Field(28, 2), 4 * extraSectors + 4);
    }
}

TEST_F(HFSVolume, RefusesAForkOfTwoGiBAndAFixedOne) {
    MemoryItem& file = root.AddFile("folder/film");
    for (MemoryFork* fork : {&file.data, &file.resource}) {
        // This is 2^31 bytes, one more than a signed number of 32 bits can hold. One byte less is
        // accepted below.
        fork->announced = 2048 * kMiB;
        EXPECT_THAT(Refusal(compilation).text,
                    testing::AllOf(HasSubstr("2 GiB"), HasSubstr("folder/film")));
        fork->announced = 2048 * kMiB - 1;
        EXPECT_EQ(Prepare(*generator, compilation), 0);

        fork->placement = kReservedInSession;
        const FiledError error = Refusal(compilation);
        EXPECT_EQ(std::tie(error.type, error.code, error.source, error.line),
                  std::make_tuple("HFSGEN", -5, "../../Macfs/macfsVol", 311));
        *fork = {};
    }
    compilation.rootItem = nullptr;
    EXPECT_THAT(Refusal(compilation).text, HasSubstr("root folder"));
}

TEST_F(HFSVolume, TakesFilesUntilTheBlocksRunOut) {
    // A file takes at least two blocks, one for each fork, however large the blocks are. 32766
    // files leave 65535 - 65532 = 3 blocks for the two trees; one more file would leave a single
    // block, and larger blocks would not help.
    AddNumberedFiles(root, 32766);
    const Bytes head = FirstSector(compilation);
    EXPECT_EQ(VolumeView(head).Field(84, 4), 32766);
    EXPECT_EQ(VolumeView(head).BlockCount(), 65535);
    root.AddFile("one too many");
    EXPECT_THAT(Refusal(compilation).text, HasSubstr("65535 blocks"));
}

TEST_F(HFSVolume, RefusesAFolderWhoseItemsCannotBeCounted) {
    MemoryItem& crowded = root.AddFolder("crowded");
    // The count of a folder's items has 16 bits, and 65536 is one too many. Folders take no
    // blocks, so that limit is not met first.
    for (int i = 0; i < 65536; ++i) crowded.AddFolder(std::to_string(i));
    EXPECT_THAT(Refusal(compilation).text,
                testing::AllOf(HasSubstr("65535 items"), HasSubstr("crowded")));
}

TEST_F(HFSVolume, IsTheSameWhateverCameBeforeAndWhereverItLies) {
    AddNumberedFiles(root, 50, 7);
    const Bytes first = Image();
    MemoryItem& file = *root.Files().at(1);
    // Starts are in sectors. The first sector belongs to the volume and the next two to the forks
    // of the first file.
    EXPECT_EQ(std::tie(file.data.start, file.resource.start, file.data.placement),
              std::make_tuple(3, 4, kAfterDataArea));

    MemoryCompilation large;
    // A volume with larger blocks is prepared in between, and nothing of it may be left in the
    // next one.
    large.root.AddFile("a/large").data.announced = 600 * kMiB;
    FirstSector(large);
    compilation.secondRoot = std::make_unique<MemoryItem>();
    compilation.secondRoot->AddFile("ignored", "by plain HFS");
    Item().SetCDPos(11400);
    ASSERT_EQ(Prepare(*generator, compilation), 0);
    Item().Open();  // A pass that is still running must not hinder the next preparation.
    ASSERT_EQ(Prepare(*generator, compilation), 0);

    EXPECT_TRUE(SameBytes(ReadImage(*generator), first));
    EXPECT_TRUE(SameBytes(ReadTrack(Item(), {1, 2047, 5000}).bytes, first));
    // Only the starts reported to the compilation follow the position on the disc, 11400 + 3; the
    // bytes of the volume were the same as before.
    EXPECT_EQ(file.data.start, 11403);
    Item().Open();  // Nor the end of the generator.
}

TEST_F(HFSVolume, AFileThatFailsIsNamedInOneFatalError) {
    struct Case {
        void (*spoil)(MemoryFork&);
        int code;
        bool keepsShape;
    };
    // A file that cannot be opened or ends early still leaves the volume at its full length, so
    // the next file remains readable. A read that fails ends the track instead.
    for (const auto& [spoil, code, keepsShape] : std::vector<Case>{
             {[](MemoryFork& fork) { fork.missing = true; }, kTransferOpenFailed, true},
             {[](MemoryFork& fork) { fork.faults.status = EACCES; }, kTransferOpenFailed, true},
             {[](MemoryFork& fork) { fork.bytes->pop_back(); }, kTransferFileEndedEarly, true},
             {[](MemoryFork& fork) { fork.faults.failsAt = 5000; }, kTransferReadFailed, false}}) {
        for (const auto fork : {&MemoryItem::data, &MemoryItem::resource}) {
            MemoryCompilation source;
            MemoryItem& victim = source.root.AddFile("victim");
            *(victim.*fork).bytes = RandomBytes(9000);
            source.root.AddFile("next", "unharmed");
            // The file is spoiled only after Prepare, when its length has already been fixed in
            // the volume.
            ASSERT_EQ(Prepare(*generator, source), 0);
            spoil(victim.*fork);

            const Track track = ReadTrack(Item());
            const std::vector<FiledError> errors = TakeFatalErrors();
            ASSERT_EQ(errors.size(), 1);
            EXPECT_EQ(errors[0].code, code);
            EXPECT_THAT(errors[0].text, HasSubstr("victim"));
            EXPECT_EQ(track.IsComplete(), keepsShape);
            if (keepsShape) {
                EXPECT_EQ(HfsReader(track.bytes).GetContents().at("next"), "unharmed");
            }
        }
    }
}

TEST_F(HFSVolume, AGrownFileAndAnEmptyForkWithoutAFileAreNoFailures) {
    MemoryItem& grown = root.AddFile("grown", RandomBytes(3000));
    grown.resource.announced = -1;
    // Neither of these forks has any bytes to deliver, so the missing file must not be reported.
    grown.resource.missing = root.AddFile("empty").data.missing = true;
    const Bytes before = Image();
    // The file grows between Prepare and the reading. Only the 3000 bytes that were announced may
    // be taken, so the image stays the same.
    ASSERT_EQ(Prepare(*generator, compilation), 0);
    *grown.data.bytes += RandomBytes(9000);
    EXPECT_TRUE(SameBytes(ReadImage(*generator), before));
}

TEST_F(HFSVolume, DescribesItsTrackAndTakesHybridCompilationsOnly) {
    for (const auto& [xa, mode] :
         {std::pair{false, TRM_DATA_MODE1}, {true, TRM_DATA_MODE2_FORM1_NOSUB}}) {
        compilation.xa = xa;
        ASSERT_EQ(Prepare(*generator, compilation), 0);
        const TRACKINFO info = ReadTrack(Item()).info;
        // The pause has 150 sectors unless it is set. An empty volume has six: the first sector,
        // the extents file, the catalog, two spare ones and the last.
        EXPECT_EQ(std::tie(info.mode, info.control, info.indexLength[0], info.indexLength[1]),
                  std::make_tuple(mode, 4, 150U, 6U));
    }
    EXPECT_EQ(Item().SetIndex0Length(75), 1);
    EXPECT_TRUE(Item().IsItem(kImageItemKind));
    EXPECT_NE(plugin.Symbol("GenEDC"), nullptr);

    compilation.kinds = {kISO9660CompilationKind};
    // A compilation of another kind is turned down without an error. Only the attempt to read the
    // track files one, and the pause of 75 set before is kept.
    EXPECT_EQ(Prepare(*generator, compilation), 1);
    EXPECT_THAT(TakeErrors(), testing::IsEmpty());
    const Track refused = ReadTrack(Item());
    EXPECT_EQ(refused.bytes, "");
    EXPECT_EQ(refused.info.indexLength[0], 75);
    EXPECT_THAT(TakeFatalErrors(),
                ElementsAre(testing::Field(&FiledError::text, HasSubstr("could not be written"))));
}

}  // namespace
}  // namespace vesk::test
