/*
 * Builds FAT volumes from trees of in-memory files and checks them by their bytes, by their
 * geometry or by reading them back. A test fills `root` and sets options in `compilation`, then
 * Prepare has `generator` lay out the volume, and the first transfer item delivers it as a data
 * track for Geometry and ReadFat to take apart. Prepare has to come before the item is read, and a
 * test may prepare again after changing the tree. Trees that do not fit fail in Prepare with a
 * filed error, while files that fail during the reading leave the volume's shape as it was.
 */
#include <cerrno>
#include <functional>
#include <tuple>

#include "fatfs/FatFixture.h"
#include "support/AudioCompilation.h"
#include "support/Stack.h"
#include "vesk/ErrorCodes.h"

namespace vesk::test {
namespace {

using testing::AllOf;
using testing::ElementsAre;
using testing::Field;
using testing::HasSubstr;
using testing::IsEmpty;

// 65518 clusters of 65536 bytes. The tests on limits reach it exactly and then pass it by one
// byte.
constexpr long long kLargestDataArea = 4293787648;

class FatVolume : public FatFixture {
protected:
    // Asks the generator anew at each call, so there must still be one: nothing may call this
    // after `generator.reset()`.
    CTransferItem& Item() { return *generator->FirstTransferItem(0); }

    // Leaves the item open, with its worker waiting.
    Bytes StartReading(unsigned long size) {
        // Read puts the count of delivered bytes into the local `size`, but the result keeps its
        // full length. Bytes that were not delivered stay '?'.
        Bytes bytes(size, '?');
        EXPECT_EQ(Item().Open(), 0);
        EXPECT_EQ(Item().Read(bytes.data(), size, &size), 0);
        return bytes;
    }

    // Needs none of the files' bytes.
    Geometry PrepareGeometry() {
        // One sector is enough for Geometry, so a file may announce gigabytes that it does not
        // have. The item is closed before the errors are taken, so that breaking off the reading
        // is shown to file none.
        EXPECT_EQ(Prepare(*generator, compilation), 0);
        const Geometry geometry(StartReading(512));
        Item().Close();
        EXPECT_THAT(TakeErrors(), IsEmpty());
        return geometry;
    }

    // The text of the one error with which Prepare fails.
    std::string Refusal() {
        // An empty text stands for a missing error, so that the caller's HasSubstr fails instead
        // of `front()` being called on an empty vector.
        EXPECT_EQ(Prepare(*generator, compilation), 1);
        const std::vector<FiledError> errors = TakeFatalErrors();
        EXPECT_EQ(errors.size(), 1);
        return errors.empty() ? "" : errors.front().text;
    }
};
using FatLimits = FatVolume;
using FatItem = FatVolume;

// Files whose names take so many directory entries in all.
void FillWithEntries(MemoryItem& folder, int entries) {
    // A name of n characters takes one entry for each 13 begun and one more for the file itself.
    // The number and (taken - 2) * 13 letters thus make taken - 1 entries and the last one. A name
    // takes 21 entries at most, and two at least, so 21 are taken only while two or more would
    // remain: 25 becomes 21 + 2 + 2, and 24 becomes 21 + 3. `entries` must not be 1, for which a
    // file of three would be added.
    for (int i = 0; entries > 0; ++i) {
        const int taken = entries >= 23 ? 21 : 2 + entries % 2;
        folder.AddFile(std::to_string(i) + std::string((taken - 2) * 13, 'n'));
        entries -= taken;
    }
}

struct Shape {
    bool aligned;
    int fileSectors;  // Of a large file, behind which come two more clusters.
    int sectorsPerCluster;
    int clusters;
    const char* type;
    int sectorsPerFAT;
    int reservedSectors;
};

class FatShapes : public FatVolume, public testing::WithParamInterface<Shape> {};

// The two clusters behind the large file are those of "folder" and of "last". As "last" lies in
// the final cluster, reading it back fails if the table or the data area is one cluster short.
TEST_P(FatShapes, AreReadBackUpToTheLastCluster) {
    const Shape shape = GetParam();
    compilation.sectorAligned = shape.aligned;
    root.AddFile("first", RandomBytes(shape.fileSectors * 512));
    root.AddFile("folder/last", "last");

    const Bytes image = Image();
    const Geometry geometry(image);
    EXPECT_EQ(geometry.sectorsPerCluster, shape.sectorsPerCluster);
    EXPECT_EQ(geometry.Clusters(), shape.clusters);
    EXPECT_EQ(geometry.type, shape.type);
    EXPECT_EQ(geometry.sectorsPerFAT, shape.sectorsPerFAT);
    EXPECT_EQ(geometry.reservedSectors, shape.reservedSectors);
    EXPECT_TRUE(SameContents(ReadFat(image), root.GetContents()));
}

// The rows stand on both sides of each change. FAT12 takes 1.5 bytes a cluster and has two entries
// more than clusters: 339 clusters need 511.5 bytes, one sector, and 340 need 513, two. Clusters
// below 8 sectors double when there would be more than 4078 of them; at 8 sectors FAT12 goes on to
// 4084, and 4085 make it FAT16. In aligned rows, the reserved sectors and both tables together
// fill whole 2048-byte sectors: 2 + 2 * 3 = 8.
const Shape kShapes[] = {
    {false, 337, 1, 339, "FAT12", 1, 1},  // The table's last entry ends with its sector.
    {false, 338, 1, 340, "FAT12", 2, 1},
    {false, 4076, 1, 4078, "FAT12", 12, 1},
    {false, 4077, 2, 2041, "FAT12", 6, 1},
    {false, 4076 * 8, 8, 4078, "FAT12", 12, 1},
    {false, 4077 * 8, 8, 4079, "FAT12", 12, 1},
    {false, 4082 * 8, 8, 4084, "FAT12", 12, 1},
    {false, 4083 * 8, 8, 4085, "FAT16", 16, 1},
    {false, 8198 * 8, 8, 8200, "FAT16", 33, 1},  // Too many sectors for the 16-bit field.
    {true, 398 * 4, 4, 400, "FAT12", 2, 4},
    {true, 698 * 4, 4, 700, "FAT12", 3, 2},
    {true, 4076 * 4, 4, 4078, "FAT12", 12, 4},
    {true, 4077 * 4, 8, 2041, "FAT12", 6, 4},
    {true, 4082 * 8, 8, 4084, "FAT12", 12, 4},
    {true, 4083 * 8, 8, 4085, "FAT16", 16, 4},
};

// The names of tests must differ, so two rows with the same layout may not share their
// fileSectors.
INSTANTIATE_TEST_SUITE_P(, FatShapes, testing::ValuesIn(kShapes), [](const auto& row) {
    return (row.param.aligned ? "Aligned" : "Packed") + std::to_string(row.param.fileSectors);
});

TEST_F(FatVolume, OfOneSmallFileIsExactlyThis) {
    const Bytes data = RandomBytes(1000);
    root.AddFile("f", data);
    const Bytes bootSector =
        Hex("eb fe 90") + "TOLVO   " +
        Hex("00 02 01 01 00 02 10 00 06 00 f8 01 00 0c 00 02 00 00 00 00 00 00 00 00 00 "
            "00 00 29 ef be ad de") +
        "BOOT       FAT12   " + Bytes(448, '\0') + Hex("55 aa");
    const Bytes table = Hex("f8 ff ff 03 f0 ff") + Bytes(506, '\0');

    const Bytes image = Image();
    EXPECT_TRUE(SameBytes(image.substr(0, 1536), bootSector + table + table));
    // The 96 bytes left out are the root's first three entries, the label and two for "f"; the
    // label holds the time of the reading. Zeros fill the root's sector (96 + 416 = 512), and 1000
    // + 1048 bytes make the last 2048-byte sector of the track.
    EXPECT_TRUE(SameBytes(image.substr(1536 + 96), Bytes(416, '\0') + data + Bytes(1048, '\0')));
}

TEST_F(FatVolume, OfAnEmptyRootIsADataTrackOfOneOrTwoSectors) {
    for (const bool aligned : {false, true}) {
        compilation.sectorAligned = aligned;
        ASSERT_EQ(Prepare(*generator, compilation), 0);
        const Track track = ReadTrack(Item());
        EXPECT_EQ(track.info.mode, TRM_DATA_MODE1);
        EXPECT_EQ(track.info.control, TRACKINFO::kDataTrack);
        EXPECT_EQ(track.info.indexLength[0], 0);
        EXPECT_TRUE(track.IsComplete());
        EXPECT_EQ(track.bytes.size(), aligned ? 4096 : 2048);
        // Packed, the boot sector and two tables take 3 * 512 bytes and the root a fourth sector,
        // 2048 in all. Aligned, a further reserved sector moves the root to 2048, and it fills a
        // track sector of its own.
        EXPECT_EQ(Geometry(track.bytes).RootOffset(), aligned ? 2048 : 1536);
    }
}

TEST_F(FatVolume, HoldsATreeInBothLayoutsAndTellsAlignedFilesTheirSector) {
    for (const int size : {0, 1, 511, 512, 513, 2048, 2049, 512 * 1024, 600 * 1024}) {
        root.AddFile("a/b/" + std::to_string(size), RandomBytes(size, size));
    }
    root.AddFolder("a/b/c/empty");
    root.AddFile("a/short reads", RandomBytes(3000)).data.faults.largestRead = 7;
    // With its links this fills one cluster, so that the end mark opens the next.
    FillWithEntries(root.AddFolder("full"), 14);
    root.AddFile("z", "last");

    EXPECT_TRUE(SameContents(ReadFat(Image()), root.GetContents()));
    compilation.sectorAligned = true;
    ASSERT_EQ(Prepare(*generator, compilation), 0);
    // The starts are taken between Prepare and the first read, so they must be known by then. They
    // count sectors of 2048 bytes.
    std::map<MemoryItem*, int> starts;
    for (MemoryItem* file : root.Files()) starts[file] = file->data.start;

    const Bytes image = ReadImage(*generator);
    EXPECT_TRUE(SameContents(ReadFat(image), root.GetContents()));
    for (const auto& [file, start] : starts) {
        EXPECT_TRUE(SameBytes(image.substr(start * 2048, file->dataLength()), *file->data.bytes));
    }
}

TEST_F(FatVolume, DoublesItsClustersUntilTheRoundedFilesFit) {
    // The ten small files take a cluster each, however large it is. 65508 clusters of 4 KiB and
    // these ten make 65518, the most there may be; with one more, the size doubles and 32755 + 10
    // are left. For 8140 sectors, clusters of two would make 4070 + 10 = 4080, above the 4078
    // allowed at that size, so they become four: 2035 + 10.
    MemoryItem& large = root.AddFile("large");
    for (int i = 0; i < 10; ++i) root.AddFile(std::to_string(i), "x");
    for (const auto& [length, sectorsPerCluster, clusters] : {
             std::tuple{65508LL * 4096, 8, 65518},
             {65509LL * 4096, 16, 32765},
             {8140LL * 512, 4, 2045},  // Half of its sectors would fit, but for the rounding.
             {1LL << 31, 128, 32778},
             {kLargestDataArea - 10 * 65536, 128, 65518},
         }) {
        large.data.announced = length;
        const Geometry geometry = PrepareGeometry();
        EXPECT_EQ(geometry.sectorsPerCluster, sectorsPerCluster) << length;
        EXPECT_EQ(geometry.Clusters(), clusters) << length;
    }
}

TEST_F(FatVolume, TakesFiftyThousandFiles) {
    for (int i = 0; i < 50000; ++i) {
        root.AddFile(std::to_string(i / 500) + "/" + std::to_string(i), i % 50 == 49 ? "x" : "");
    }
    const Bytes image = Image();
    // Each of the 100 folders has 500 files of two entries, two links and an end mark: 1003 * 32 =
    // 32096 bytes, or 16 clusters of 2 KiB. Every fiftieth file has a byte and thus a cluster,
    // which makes 1000; empty files take none.
    EXPECT_EQ(Geometry(image).Clusters(), 100 * 16 + 1000);
    CheckFat(image);
}

TEST_F(FatVolume, IsMadeOfDeepAndWideTreesOnASmallStack) {
    std::string deep;
    for (int i = 0; i < 2000; ++i) deep += "d/";
    root.AddFile(deep + "f", "deep");
    for (int i = 0; i < 5000; ++i) root.AddFile("wide/" + std::to_string(i), "x");
    for (const bool aligned : {false, true}) {
        compilation.sectorAligned = aligned;
        Bytes image;
        // Only the making of the image runs on the small stack, where a recursion through 2000
        // levels would show. The reading back and the comparison have the usual one.
        RunWithStackOf(kSmallStack, [&] { image = Image(); });
        EXPECT_TRUE(SameContents(ReadFat(image), root.GetContents()));
    }
}

TEST_F(FatVolume, HasTheSecondRootOnlyIfPreferredAndNotAligned) {
    root.AddFile("first", "1");
    // A preference for a second root that is not there falls back to the first.
    compilation.prefersSecondRoot = true;
    EXPECT_TRUE(ReadFat(Image()).contains("first"));

    compilation.secondRoot = std::make_unique<MemoryItem>();
    compilation.secondRoot->AddFile("second", "2");
    for (const auto& [prefers, aligned, name] :
         {std::tuple{true, false, "second"}, {true, true, "first"}, {false, false, "first"}}) {
        compilation.prefersSecondRoot = prefers;
        compilation.sectorAligned = aligned;
        EXPECT_THAT(ReadFat(Image()), ElementsAre(testing::Key(name)));
    }
}

TEST_F(FatVolume, KeepsItsShapeAroundFilesThatFailAndNamesThem) {
    // The volume is laid out by the lengths that the files announce. Where bytes are missing,
    // zeros take their place: all of "missing" and "locked", the last 80 KiB of "broken" and two
    // bytes of "shrunk". "grown" is cut at its announced two bytes, which is no error.
    const Bytes data = RandomBytes(600 * 1024);
    root.AddFile("missing", "abc").data.missing = true;
    root.AddFile("locked", "abc").data.faults.status = EACCES;
    root.AddFile("broken", data).data.faults.failsAt = 520 * 1024;
    root.AddFile("shrunk", "abc").data.announced = 5;
    root.AddFile("grown", "abc").data.announced = 2;
    root.AddFile("good", "abc");

    ASSERT_EQ(Prepare(*generator, compilation), 0);
    const Track track = ReadTrack(Item());
    EXPECT_TRUE(track.IsComplete());
    const auto fileError = [](int code, const char* name) {
        return AllOf(Field(&FiledError::type, std::string(kTransferErrorType)),
                     Field(&FiledError::code, code), Field(&FiledError::text, HasSubstr(name)));
    };
    EXPECT_THAT(TakeFatalErrors(), ElementsAre(fileError(kTransferOpenFailed, "/missing"),
                                               fileError(kTransferOpenFailed, "/locked"),
                                               fileError(kTransferReadFailed, "/broken"),
                                               fileError(kTransferFileEndedEarly, "/shrunk")));
    EXPECT_TRUE(SameContents(ReadFat(track.bytes),
                             {{"missing", Bytes(3, '\0')},
                              {"locked", Bytes(3, '\0')},
                              {"broken", data.substr(0, 520 * 1024) + Bytes(80 * 1024, '\0')},
                              {"shrunk", Bytes("abc\0\0", 5)},
                              {"grown", "ab"},
                              {"good", "abc"}}));
}

TEST_F(FatLimits, OnSizesAreNamed) {
    MemoryItem& file = root.AddFile("huge");
    const char* tooLarge =
        "room for 4293787648: 65518 clusters of 64 KiB, of which each folder and each file that is "
        "not empty takes one at least; use fewer or smaller files, or fewer folders";
    // The second length is below 4 GiB, so the limit for a file lets it pass, but it needs a
    // 65519th cluster.
    for (const auto& [length, text] :
         {std::pair{1LL << 32, "4 GiB; split it or leave it out\nmemory:/huge"},
          {kLargestDataArea + 1, tooLarge},
          {-1, "not known\nmemory:/huge"}}) {
        file.data.announced = length;
        EXPECT_THAT(Refusal(), HasSubstr(text));
    }
}

TEST_F(FatLimits, LetAFolderHave65536Entries) {
    MemoryItem& folder = root.AddFolder("crowded");
    // The two links and the end mark take the other three entries, so any further file is one too
    // many.
    FillWithEntries(folder, 65536 - 3);
    EXPECT_TRUE(SameContents(ReadFat(Image()), root.GetContents()));
    folder.AddFile("");
    EXPECT_THAT(Refusal(), HasSubstr("room for 65536\nmemory:/crowded"));
}

TEST_F(FatLimits, LetTheRootHaveTheWholeClustersThat16BitsCanCount) {
    root.AddFile("f", "x");
    // The label, the two entries of "f" and the end mark take the other four. The root fills whole
    // sectors: 65520 is 4095 * 16 entries of 32 bytes. Aligned, its sectors hold 64 entries, and
    // 1023 * 64 = 65472 is the most that 16 bits can count, so the same tree is refused.
    FillWithEntries(root, 65520 - 4);
    const Bytes image = Image();
    EXPECT_EQ(Geometry(image).rootEntries, 65520);
    EXPECT_TRUE(SameContents(ReadFat(image), root.GetContents()));

    compilation.sectorAligned = true;
    EXPECT_THAT(Refusal(), HasSubstr("room for 65472"));
    compilation.sectorAligned = false;
    root.AddFile("");
    EXPECT_THAT(Refusal(), HasSubstr("room for 65520"));
}

TEST_F(FatItem, NeedsACompilationWithARootFolder) {
    for (CFileItem* item : std::initializer_list<CFileItem*>{nullptr, &root.AddFile("f")}) {
        compilation.rootItem = item;
        EXPECT_THAT(Refusal(), HasSubstr("no root folder"));
    }
    compilation.rootItem = &root;
    // A compilation of no kind is turned down without a word, unlike one whose root is missing or
    // is a file.
    compilation.kinds.clear();
    EXPECT_EQ(Prepare(*generator, compilation), 1);
    EXPECT_THAT(TakeErrors(), IsEmpty());
}

TEST_F(FatItem, CanBeClosedAnywhereAndReadAgain) {
    root.AddFile("LongFileName1", RandomBytes(3000));
    root.AddFile("LongFileName2", "x");
    ASSERT_EQ(Prepare(*generator, compilation), 0);
    const Bytes first = ReadImage(*generator);
    // The sizes 1, 102, 203 and so on break off the reading in all areas of the volume. A close
    // there must succeed and file no error.
    for (unsigned long size = 1; size < first.size(); size += 101) {
        StartReading(size);
        EXPECT_EQ(Item().Close(), 0);
        EXPECT_THAT(TakeErrors(), IsEmpty()) << size;
    }
    // Only the label has the time of the reading.
    Bytes again = ReadTrack(Item(), {1, 511, 3001}).bytes;
    // The label is the root's first entry, and its time takes four bytes from offset 22. They are
    // copied from the first image, so that the rest can be compared whatever the clock says.
    const int stamp = Geometry(first).RootOffset() + 22;
    EXPECT_TRUE(SameBytes(again.replace(stamp, 4, first, stamp, 4), first));
}

TEST_F(FatItem, StopsItsWorkerBeforeItLetsGoOfTheImage) {
    root.AddFile("folder/f", RandomBytes(10000));
    const std::function<void()> endings[] = {[&] { generator->End(); },
                                             [&] { EXPECT_EQ(Item().CleanUp(), 1); }};
    // After either ending the item yields nothing and says that it has not been prepared, yet a
    // new Prepare makes it usable again.
    for (const auto& end : endings) {
        ASSERT_EQ(Prepare(*generator, compilation), 0);
        StartReading(4000);
        end();
        EXPECT_EQ(ReadTrack(Item()).bytes, "");
        EXPECT_THAT(TakeFatalErrors(),
                    ElementsAre(Field(&FiledError::text, HasSubstr("not been prepared"))));
    }
    ASSERT_EQ(Prepare(*generator, compilation), 0);
    StartReading(4000);
    // Prepares over an item that is still open with its worker waiting. The new image must be
    // whole, and the last lines then destroy the generator in the same state.
    ASSERT_EQ(Prepare(*generator, compilation), 0);
    EXPECT_TRUE(SameContents(ReadFat(ReadImage(*generator)), root.GetContents()));
    StartReading(4000);
    generator.reset();
}

TEST_F(FatItem, CarriesFurtherTracksAndTakesAPregap) {
    AudioCompilation audio;
    compilation.second = &audio;
    compilation.kinds.insert(kChainCompilationKind);
    ASSERT_EQ(Prepare(*generator, compilation), 0);
    // The image comes first in the chain, and the second compilation's tracks follow it in their
    // order.
    EXPECT_THAT(ChainOf(&Item()), ElementsAre(&Item(), &audio.track1, &audio.track2));
    EXPECT_TRUE(Item().IsItem(kImageItemKind));

    EXPECT_EQ(Item().SetIndex0Length(150), 1);
    const Track track = ReadTrack(Item());
    EXPECT_EQ(track.info.indexLength[0], 150);
    EXPECT_TRUE(track.IsComplete());
}

}  // namespace
}  // namespace vesk::test
