// What only a class derived from the volume item can reach: HFS Plus, its wrapper, the desktop
// database, and the volume as a part of a larger track.
#include <gmock/gmock.h>

#include <cstdlib>

#include "macfs/HFSTransferItem.h"
#include "macfs/VolumeView.h"
#include "support/Errors.h"
#include "support/HfsReader.h"
#include "support/Host.h"
#include "support/MemoryCompilation.h"

namespace vesk::test {
namespace {

using testing::ElementsAre;

// Makes the volume format, the desktop switch and the icon file settable from a test.
class VariantItem : public CHFSTransferItem {
public:
    using CHFSTransferItem::desktopDatabase;
    using CHFSTransferItem::m_iconFile;

    void UseHFSPlus() { volumeFormat = kHFSPlus; }
};

// What 7-Zip extracts, without the volume's own folder. A resource fork is a file "name:rsrc".
Contents ReadWith7Zip(std::string_view image) {
    const TempFolder folder;
    WriteFile(folder / "image.hfs", image);
    const std::string report =
        OutputOf({"7zz", "x", "-sns", "-o" + (folder / "out").string(), folder / "image.hfs"});
    EXPECT_THAT(report, testing::Not(testing::ContainsRegex("ERROR|Headers Error")));
    return ReadFolder(folder / "out/VAPI_HFS");
}

class HFSVariants : public testing::Test {
protected:
    // An error left behind would be found by the next test of the thread.
    void TearDown() override { EXPECT_THAT(TakeErrors(), testing::IsEmpty()); }

    // Prepares the item, reads its whole track and checks that it is complete, sound and without
    // errors. The checks do not stop the test, so a faulty image is still returned and compared.
    Bytes Image(MemoryCompilation& source) {
        EXPECT_EQ(item.Prepare(progress, source, nullptr, 0), 0);
        Track track = ReadTrack(item);
        EXPECT_TRUE(track.IsComplete());
        EXPECT_THAT(TakeErrors(), testing::IsEmpty());
        VolumeView(track.bytes).ExpectSound();
        return std::move(track.bytes);
    }

    // Lengths around those of the blocks, names in both cases, and a resource fork.
    Contents AddMixedFiles() {
        for (const std::size_t size : {0, 1, 512, 2049, 70000}) {
            root.AddFile("a/b/" + std::to_string(size), RandomBytes(size, size + 1));
        }
        for (const char* name : {"apple", "Zebra", "_", "`"}) root.AddFile(name, name);
        // 255 characters is the most that HFS Plus allows in a name.
        root.AddFile(std::string(255, 'n'), "the longest name");
        root.AddFolder("empty");
        // These bring the catalog to the four levels that two of the tests expect.
        AddNumberedFiles(root, 700, 100);
        *root.AddFile("forked", "data").resource.bytes = "resource";
        Contents contents = root.GetContents();
        // The resource fork is added by hand, under the name that 7-Zip gives it.
        contents["forked:rsrc"] = "resource";
        return contents;
    }

    // Replaces the tree of an earlier call, so a reference from that call must not be used again.
    MemoryItem& AddWrapperTree() {
        compilation.secondRoot = std::make_unique<MemoryItem>();
        compilation.secondRoot->AddFile("Read Me", "This disc needs HFS Plus");
        AddNumberedFiles(*compilation.secondRoot, 60, 25);
        return *compilation.secondRoot;
    }

    MemoryCompilation compilation;
    MemoryItem& root = compilation.root;
    CDummyProgress progress;
    VariantItem item;
};

TEST_F(HFSVariants, HFSPlusGivesEveryFileBack) {
    item.UseHFSPlus();
    // An empty tree must make a sound volume too. The same item is then prepared again with files.
    EXPECT_THAT(ReadWith7Zip(Image(compilation)), testing::IsEmpty());

    const Contents expected = AddMixedFiles();
    const Bytes image = Image(compilation);
    EXPECT_EQ(VolumeView(image).Catalog().Depth(), 4);
    EXPECT_TRUE(SameContents(ReadWith7Zip(image), expected));
}

TEST_F(HFSVariants, WrapperAndWrappedVolumeEachGiveTheirOwnTreeBack) {
    item.UseHFSPlus();
    const Contents expected = AddMixedFiles();
    const MemoryItem& wrapper = AddWrapperTree();
    const Bytes image = Image(compilation);

    VolumeView(VolumeView(image).Embedded()).ExpectSound();
    EXPECT_EQ(VolumeView(image).Field(10, 2), 0x8300);
    // 7-Zip goes through to the wrapped volume, while hfsutils sees the wrapper, so each tool
    // shows one of the two trees.
    EXPECT_TRUE(SameContents(ReadWith7Zip(image), expected));
    EXPECT_TRUE(SameContents(HfsReader(image).GetContents(), wrapper.GetContents()));
    for (MemoryItem* tree : {&root, compilation.secondRoot.get()}) {
        const MemoryFork& fork = tree->Files().back()->data;
        // The starts count sectors from the beginning of the whole image, for files of the wrapped
        // volume as well.
        EXPECT_EQ(image.substr(fork.start * kSectorSize, fork.Length()), *fork.bytes);
    }
}

// Readers take a thread only if it ends with its name.
TEST_F(HFSVariants, HFSPlusThreadsEndWithTheirNamesWrappedOrNotAndWithDesktopFilesOrNot) {
    item.UseHFSPlus();
    Contents expected = AddMixedFiles();
    for (const auto& [wrapped, desktop] :
         {std::pair{false, false}, {true, false}, {false, true}, {true, true}}) {
        SCOPED_TRACE(testing::Message() << "wrapped " << wrapped << ", desktop " << desktop);
        if (wrapped) AddWrapperTree();
        item.desktopDatabase = desktop;
        const Bytes image = Image(compilation);
        const VolumeView outer(image);
        // With a wrapper the outer volume is plain HFS, and the HFS Plus catalog has to be taken
        // from the volume inside it.
        const BTreeView catalog = (outer.IsPlus() ? outer : VolumeView(outer.Embedded())).Catalog();
        EXPECT_EQ(catalog.Depth(), 4);

        std::size_t threads = 0;
        for (const std::string_view record : catalog.LeafRecords()) {
            // A record is a key length of two bytes, the key, and then the data.
            const std::string_view data = record.substr(2 + BigEndianAt(record, 0, 2));
            // Types 3 and 4 are the threads of folders and of files.
            if (const auto type = BigEndianAt(data, 0, 2); type != 3 && type != 4) continue;
            ++threads;
            // Type, reserved field, parent and name length take 2 + 2 + 4 + 2 = 10 bytes, and each
            // character takes two more. The thread of VAPI_HFS has 26 bytes.
            ASSERT_EQ(data.size(), 10 + 2 * BigEndianAt(data, 8, 2)) << threads;
        }
        // Header field 6 counts the leaf records. A file or folder has one record and one thread,
        // so half of them must be threads.
        EXPECT_EQ(threads, catalog.Header(6, 4) / 2);

        Contents found = ReadWith7Zip(image);
        EXPECT_EQ(found.erase("Desktop DB") + found.erase("Desktop DF"), desktop ? 2 : 0);
        EXPECT_TRUE(SameContents(found, expected));
        // Without this the third case, which is to be unwrapped, would still find the second root
        // of the case before it.
        compilation.secondRoot.reset();
    }
}

// Besides the file's data the volume has its head, the file's resource fork, the extents file, two
// catalog nodes and its tail.
TEST_F(HFSVariants, HFSPlusAllocationFileCoversEveryBlockItselfIncluded) {
    item.UseHFSPlus();
    MemoryItem& file = root.AddFile("file");
    // The file has a length but no bytes, so volumes of many megabytes can be prepared without
    // their data.
    file.data.missing = true;
    // The allocation file starts at byte 1536, behind the volume header, or at the next block, and
    // is lengthened to end on a sector boundary. 4104 blocks need 513 bytes, which is two blocks
    // of 512, but it takes the five blocks from 3 to 8 and ends at byte 4096.
    for (const auto& [sectors, blockSize, blocks, first, count] :
         {std::tuple{1016LL, 512U, 4096U, 3U, 1U},
          {1017, 512U, 4104U, 3U, 5U},
          {5111, 512U, 20480U, 3U, 5U},
          {5112, 512U, 20488U, 3U, 9U},
          {20000, 1024U, 40022U, 2U, 6U},
          {40000, 2048U, 40011U, 1U, 3U},
          {70000, 4096U, 35008U, 1U, 2U},
          {140000, 8192U, 35006U, 1U, 1U}}) {
        SCOPED_TRACE(sectors);
        file.data.announced = sectors * kSectorSize;
        ASSERT_EQ(item.Prepare(progress, compilation, nullptr, 0), 0);
        // 16 KiB hold the whole allocation file in all cases. The largest end is in the last one:
        // 8192 + 35006 / 8 is about 12.3 KiB.
        Bytes head(16 * 1024, '\0');
        item.Open();
        item.Read(head.data(), head.size(), nullptr);
        item.Close();
        // Drops what was filed because the file is missing, or TearDown would fail on it.
        TakeErrors();

        const VolumeView volume(head);
        // Fields 128 and 132 of the volume header are the start and the length of the allocation
        // file's first extent.
        EXPECT_EQ(std::make_tuple(volume.BlockSize(), volume.BlockCount(), volume.Field(128, 4),
                                  volume.Field(132, 4)),
                  std::tie(blockSize, blocks, first, count));
        // Compares whole bytes only: of 40022 blocks the last six bits are left out.
        EXPECT_EQ(head.substr(first * blockSize, blocks / 8), Bytes(blocks / 8, '\xFF'));
        // The file's data must follow directly behind the allocation file.
        EXPECT_EQ(file.data.start * kSectorSize, (first + count) * blockSize);
    }
}

TEST_F(HFSVariants, LargeBlocksKeepTheWrappedVolumeAndTheDesktopFilesInPlace) {
    item.UseHFSPlus();
    item.desktopDatabase = true;
    MemoryItem& ballast = root.AddFile("ballast");
    ballast.data.announced = 128 << 20;
    ballast.data.missing = true;
    root.AddFile("last", "behind the ballast");
    Contents expected = AddWrapperTree().GetContents();
    ASSERT_EQ(item.Prepare(progress, compilation, nullptr, 0), 0);

    // The callback stores the volume at the reader's path and lets 7-Zip read the wrapped volume
    // from that same file. HfsReader then reads the wrapper from it.
    Contents found = HfsReader([this](const std::filesystem::path& path) {
                         StoreSparseVolume(item, path, 4096);
                         EXPECT_EQ(OutputOf({"7zz", "e", "-so", "-thfs", path, "VAPI_HFS/last"}),
                                   "behind the ballast");
                     }).GetContents();
    // Header field 22 is the number of nodes. Eight nodes of 512 bytes fill one block of 4096.
    EXPECT_EQ(BTreeView(found.at("Desktop DB")).Header(22, 4), 8);
    EXPECT_EQ(found.erase("Desktop DB") + found.erase("Desktop DF"), 2);
    EXPECT_TRUE(SameContents(found, expected));
}

TEST_F(HFSVariants, HFSPlusHasThePublishedRecordsAndItsOwnOrder) {
    // A POSIX zone of -2 is two hours ahead of GMT. The two dates below differ by 0x1c20, which is
    // 7200 seconds.
    setenv("TZ", "XST-2", /*overwrite=*/1);
    const std::string local = " bc7b33ee ";  // 2004-03-15 10:20:30
    const std::string gmt = " bc7b17ce ";
    // An HFS Plus name is its length in characters, followed by two bytes for each character, high
    // byte first.
    const Bytes name = Hex("0008") + JolietBytes("VAPI_HFS");
    item.UseHFSPlus();
    for (const char* file : {"é", "B", "a", "_", "b"}) root.AddFile(file);
    const Bytes image = Image(compilation);

    // Of the four dates the first, the creation date, is in local time and the others are in GMT.
    // Behind them stand five files, no folders and 0x44 = 68 blocks of 512 bytes, none of them
    // free.
    EXPECT_TRUE(SameBytes(image.substr(1024, 80),
                          "H+" + Hex("0004 00008100") + "VAPI" +
                              Hex("00000000" + local + gmt + gmt + gmt +
                                  "00000005 00000000 00000200 00000044 00000000 00000609 00000200 "
                                  "00000200 00000010 00000158 00000000 00000001")));
    const BTreeView catalog = VolumeView(image).Catalog();
    EXPECT_EQ(std::make_tuple(catalog.Header(20, 2), catalog.Header(38, 4)),
              std::make_tuple(516, 6));
    const std::vector<std::string_view> records = catalog.Records(1);
    // The root folder's own record: its parent is 1, its ID is 2 and it has five items. The key
    // length 0x16 is 4 for the parent, 2 for the name length and 16 for the name.
    EXPECT_TRUE(SameBytes(records.at(0),
                          Hex("0016 00000001") + name +
                              Hex("0001 0000 00000005 00000002" + local + gmt + gmt + gmt + gmt) +
                              Bytes(16, 0) + Hex("0005 0005 01f4 028a 0100") + Bytes(30, 0)));
    EXPECT_TRUE(SameBytes(records.at(1), Hex("0006 00000002 0000 0003 0000 00000001") + name));
    std::vector<Bytes> names;
    // Records 0 and 1 belong to the root folder, so the five files are 2 to 6. Their name length
    // is at byte 6 and the name at byte 8.
    for (std::size_t i = 2; i < 7; ++i) {
        names.emplace_back(records.at(i).substr(8, 2 * BigEndianAt(records[i], 6, 2)));
    }
    // Case does not count in the order: the underscore, 5f, stands before a because letters are
    // compared as small ones, and B stands behind a. For the same reason b collides with B and
    // becomes b~1.
    EXPECT_THAT(names, ElementsAre(Hex("005f"), Hex("0061"), Hex("0042"), JolietBytes("b~1"),
                                   Hex("ffc3 ffa9")));
    EXPECT_TRUE(
        SameBytes(records.at(7), Hex("0006 00000010 0000 0004 0000 00000002 0002 ffc3 ffa9")));
}

TEST_F(HFSVariants, DesktopFilesStandInKeyOrderAndKeepTheirNames) {
    const TempFolder folder;
    const std::string iconFile = folder / "icons";
    item.desktopDatabase = true;
    // Only the pointer is handed over, so iconFile must live until the last Image call of this
    // test.
    item.m_iconFile = iconFile.c_str();
    for (const char* name : {"apple", "desktop db", "Zebra"}) root.AddFile(name, name);
    // There is no icon file yet, and the Desktop DF is then 1024 zeros.
    EXPECT_EQ(HfsReader(Image(compilation)).GetContents().at("Desktop DF"), Bytes(1024, 0));

    const Bytes icons = RandomBytes(3000);
    WriteFile(iconFile, icons);
    const Bytes image = Image(compilation);
    const HfsReader reader(image);
    EXPECT_THAT(reader.List(),
                ElementsAre("apple", "Desktop DB", "desktop db~1", "Desktop DF", "Zebra"));
    // hls leaves out the two desktop files here, although the folder counts them: 3 + 2 = 5 items.
    EXPECT_EQ(reader.Run({"hls", "-1U"}), "apple\ndesktop db~1\nZebra\n");
    EXPECT_THAT(reader.Run({"hls", "-ldi", "VAPI_HFS:"}), testing::HasSubstr(" 5 items "));

    const auto files = reader.Files();
    const MacFile& database = files.at("Desktop DB");
    const MacFile& pictures = files.at("Desktop DF");
    EXPECT_EQ(database.type + database.creator + pictures.type + pictures.creator,
              "BTFLDMGRDTFLDMGR");
    // Of the 3000 bytes in the icon file only the first 1024 are taken.
    EXPECT_TRUE(SameBytes(pictures.data, icons.substr(0, 1024)));
    const Bytes wholeDatabase = database.data + Bytes(1024, 0);
    BTreeView(wholeDatabase).ExpectSound();
    EXPECT_EQ(BTreeView(wholeDatabase).Records(1).at(1),
              Hex("0b01") + "VAPIVESK" + Hex("01 0000000000 00000002 0100"));
}

TEST_F(HFSVariants, WithBothSwitchesEveryCatalogHasTheDesktopFiles) {
    item.desktopDatabase = true;
    // An empty plain volume shows what the two desktop files hold. The HFS Plus volume and the
    // wrapper must later hold the same two besides their own files.
    Contents expected = HfsReader(Image(compilation)).GetContents();
    Contents expectedOfWrapper = expected;
    ASSERT_EQ(expected.size(), 2);

    item.UseHFSPlus();
    expected.merge(AddMixedFiles());
    EXPECT_TRUE(SameContents(ReadWith7Zip(Image(compilation)), expected));

    expectedOfWrapper.merge(AddWrapperTree().GetContents());
    const Bytes image = Image(compilation);
    EXPECT_TRUE(SameContents(ReadWith7Zip(image), expected));
    EXPECT_TRUE(SameContents(HfsReader(image).GetContents(), expectedOfWrapper));
}

// Holds the volume as a hybrid does: as a part of a track that someone else describes.
class EmbeddingItem : public CHFSVolumeTransferItem {
public:
    using CHFSVolumeTransferItem::desktopDatabase;
    using CHFSVolumeTransferItem::kHFSPlus;
    using CHFSVolumeTransferItem::volumeFormat;
    using CHFSVolumeTransferItem::Write;

    // Starts each pass with nothing collected, then calls the base class's Write with two
    // parameters. That one is hidden by this override and visible only through the using
    // declaration.
    int Write(CProgress* progress) override {
        bytes.clear();
        pieces = 0;
        return Write(progress, 1);
    }
    int ConvertAndWrite(unsigned char* piece, unsigned long length, int) override {
        bytes.append(reinterpret_cast<const char*>(piece), length);
        // Pieces count from 1, so a failingPiece of 0 lets all of them through.
        return ++pieces == failingPiece ? -1 : 0;
    }
    // Makes the fork starts count from the volume's own first sector, whatever position on the
    // disc it is given.
    std::uint32_t OriginOfForkStarts() const override { return 0; }

    Bytes bytes;
    int pieces = 0;
    int failingPiece = 0;
};

TEST_F(HFSVariants, AnEmbeddedVolumeFillsWhatItAnnouncedOnEveryWriteAndEndsItsPhases) {
    MemoryItem& file = root.AddFile("file", "contents");
    EmbeddingItem embedding;
    PhaseRecorder recorder;
    embedding.SetCDPos(5000);
    ASSERT_EQ(embedding.Prepare(recorder, compilation, nullptr, 0), 0);
    TRACKINFO track;
    embedding.TrackInfo(&track);
    EXPECT_EQ(track.indexLength[1], 7);
    // A length set from outside, as by the owner of the larger track, must not change the seven
    // sectors that were announced.
    track.indexLength[1] = 999;
    embedding.SetTrackInfo(track);

    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_EQ(embedding.Write(&recorder), 0);
        EXPECT_EQ(embedding.bytes.size(), 7 * kSectorSize);
        VolumeView(embedding.bytes).ExpectSound();
        EXPECT_EQ(embedding.bytes.substr(file.data.start * kSectorSize, 8), "contents");
    }
    // Without a progress object the end records nothing. The recorder thus holds one phase from
    // Prepare, one from each of the two writes and one from the second End, each followed by a 0.
    embedding.End(nullptr);
    embedding.End(&recorder);
    EXPECT_THAT(recorder.phases, ElementsAre(13, 0, 14, 0, 14, 0, 15, 0));
}

TEST_F(HFSVariants, AnyWriteThatFailsEndsTheVolumeWithAFailure) {
    AddNumberedFiles(root, 20);
    AddWrapperTree();
    EmbeddingItem embedding;
    for (const bool allVariants : {false, true}) {
        embedding.desktopDatabase = allVariants;
        if (allVariants) embedding.volumeFormat = EmbeddingItem::kHFSPlus;
        embedding.failingPiece = 0;
        ASSERT_EQ(embedding.Prepare(progress, compilation, nullptr, 0), 0);
        ASSERT_EQ(embedding.Write(nullptr), 0);
        // The full write before this has counted the pieces. Each of them now fails once, from the
        // last to the first.
        for (embedding.failingPiece = embedding.pieces; embedding.failingPiece > 0;
             --embedding.failingPiece) {
            ASSERT_NE(embedding.Write(nullptr), 0) << embedding.failingPiece;
            // Nothing more may be written after the piece that failed.
            ASSERT_EQ(embedding.pieces, embedding.failingPiece);
        }
    }
}

TEST_F(HFSVariants, ConverterIsHandedEveryFileDepthFirst) {
    struct Lister : SECNOConverter {
        // Convert is const, so the list it fills has to be mutable. Its result of 1 does not end
        // the walk.
        int Convert(CFileItem* file) const override { return names.emplace_back(file->Name()), 1; }
        mutable std::vector<std::string> names;
    } lister;
    for (const char* path : {"z", "a/b/c", "d"}) root.AddFile(path);
    CHFSTransferItem::ConvertForkStarts(&root, lister);
    // The files come in the order in which they were added, not sorted, and folder a is finished
    // before d.
    EXPECT_THAT(lister.names, ElementsAre("memory:/z", "memory:/a/b/c", "memory:/d"));
}

}  // namespace
}  // namespace vesk::test
