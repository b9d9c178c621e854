/*
 * Makes disc images with the dualfs plugin and reads them back as ISO 9660 and as HFS, comparing
 * both with the tree in memory. The fixture owns a compilation, whose root the tests fill, and one
 * generator. A test prepares the compilation, may move the resulting item to a start sector, and
 * then reads the image. Other tests look at the partition map, sessions, caching, a second
 * compilation and refusals.
 */
#include <gmock/gmock.h>

#include "support/AudioCompilation.h"
#include "support/Errors.h"
#include "support/HfsReader.h"
#include "support/Host.h"
#include "support/IsoReaders.h"
#include "support/MemoryCompilation.h"
#include "support/Stack.h"

namespace vesk::test {
namespace {

using testing::Contains;
using testing::ElementsAre;
using testing::Field;
using testing::HasSubstr;
using testing::IsEmpty;

// The partition map counts in blocks of 512 bytes, four to a sector, hence the divisions by 4
// below.
constexpr std::size_t kBlock = 512;

// One entry of the partition map, in sectors.
struct Partition {
    Partition(const Bytes& track, std::size_t block)
        : start(BigEndianAt(track, block * kBlock + 8, 4) / 4),
          length(BigEndianAt(track, block * kBlock + 12, 4) / 4),
          name(&track[block * kBlock + 16]),
          type(&track[block * kBlock + 48]) {}

    std::size_t start;
    std::size_t length;
    std::string name;
    std::string type;
};

std::uint64_t VolumeSpaceSize(const Bytes& track) {
    // The primary volume descriptor is in sector 16. Its size field is stored in both byte orders,
    // the little-endian half first.
    return LittleEndianAt(track, 16 * kSectorSize + 80, 4);
}

class Hybrid : public testing::Test {
protected:
    Hybrid() {
        compilation.absoluteVolumeSize = true;
        // Drops errors filed so far, so that a test sees only its own.
        TakeErrors();
    }

    void AddFiles(int count) {
        for (int i = 0; i < count; ++i) {
            // Spreads the files over D0 to D6 with sizes below 5000. File 8, for example, is
            // D1/F8.BIN with 7976 % 5000 = 2976 bytes, and file 0 is empty. The index seeds the
            // contents, so a failure can be repeated.
            root.AddFile("D" + std::to_string(i % 7) + "/F" + std::to_string(i) + ".BIN",
                         RandomBytes(i * 997 % 5000, i));
        }
    }

    // Prepares and returns the first item of the last session, which is where the data track is,
    // even when audio has a session before it.
    CTransferItem& PreparedItem() {
        // An ASSERT cannot be used in a function that returns a value.
        EXPECT_EQ(Prepare(*generator, compilation), 0) << testing::PrintToString(TakeErrors());
        return *generator->FirstTransferItem(generator->NumSessions() - 1);
    }

    // ISO addresses count from the start of the disc, so those readers need the session's start.
    // HFS addresses are relative to the partition and need none.
    void ExpectBothSidesToHoldTheTree(const Bytes& delivered, std::uint32_t sessionStart = 0) {
        // XA sectors carry more than user data, which has to be cut out before a reader can use
        // them.
        const Bytes track = compilation.xa ? UserDataOf(delivered) : delivered;
        for (const IsoReader reader : kIsoReaders) {
            EXPECT_TRUE(SameContents(ReadIso(reader, IsoView::kRockRidge, track, sessionStart),
                                     root.GetContents()))
                << reader;
        }
        EXPECT_TRUE(SameContents(ReadHfs(HfsPartitionOf(track)), root.GetContents()));
    }

    MemoryCompilation compilation;
    MemoryItem& root = compilation.root;
    AudioCompilation audio;
    // Declared before the generator, so that the generator is freed first, while its plugin is
    // still there.
    Plugin plugin{"dualfs"};
    std::unique_ptr<CGenerator> generator = plugin.OpenGenerator();
};

TEST_F(Hybrid, OfOneSmallFileHasItsHFSVolumeWhereTheMapSaysBehindTheFiller) {
    root.AddFile("small.txt", "a few bytes");
    const Bytes track = MakeImage(*generator, compilation);
    ExpectBothSidesToHoldTheTree(track);

    // Block 0 is the driver descriptor, block 1 the map's own entry, and the two file systems
    // follow.
    const Partition iso(track, 2), hfs(track, 3);
    EXPECT_EQ(track.size(), 600 * kSectorSize);
    EXPECT_EQ(track.substr(0, 4), Hex("45 52 02 00"));
    EXPECT_EQ(BigEndianAt(track, 4, 4), 4 * iso.length);
    EXPECT_EQ(Partition(track, 1).type, "Apple_partition_map");
    EXPECT_EQ(std::tie(iso.name, iso.type, iso.start), std::tuple("Test Disc", "ISO 9660", 0));
    EXPECT_EQ(std::tie(hfs.name, hfs.type), std::tuple("Test Disc", "Apple_HFS"));
    // Both partitions end at the same sector: the ISO one starts at 0 and spans the HFS one.
    EXPECT_EQ(hfs.start + hfs.length, iso.length);
    // The partitions end at sector 445, and 155 more sectors bring the track to 600.
    EXPECT_EQ(iso.length + 155, 600);
    // The map's four blocks fill sector 0, and sectors 1 to 14 must stay empty.
    EXPECT_TRUE(IsAllZero(track.substr(kSectorSize, 14 * kSectorSize)));
    // The master directory block is 1024 bytes into the volume and its copy 1024 bytes before the
    // end. The end of the ISO partition can stand for that of the HFS one because they were found
    // equal above.
    EXPECT_EQ(track.substr(iso.length * kSectorSize - 1024, kBlock),
              track.substr(hfs.start * kSectorSize + 1024, kBlock))
        << "the alternate master directory block is not at the end of the partition";
}

TEST_F(Hybrid, OfThousandsOfFilesReadsTheSameOnBothSides) {
    AddFiles(2500);
    ExpectBothSidesToHoldTheTree(MakeImage(*generator, compilation));
}

// A host takes a tree as deep as its paths allow, and may work on a thread of little stack.
TEST_F(Hybrid, OfATreeAsDeepAsAHostTakesIsMadeOnASmallStack) {
    std::string deepest;
    for (int level = 0; level < 2000; ++level) deepest += "d/";
    root.AddFile(deepest + "bottom", "at the bottom");

    Bytes track;
    RunWithStackOf(kSmallStack, [&] {
        // Ending and freeing a generator lets go of the trees too.
        const std::unique_ptr<CGenerator> own = plugin.OpenGenerator();
        track = MakeImage(*own, compilation);
        EXPECT_THAT(TakeErrors(), IsEmpty());
    });
    // bsdtar gives up at about half this depth.
    EXPECT_TRUE(
        SameContents(ReadIso(IsoReader::kXorriso, IsoView::kRockRidge, track), root.GetContents()));
    const HfsReader hfs(HfsPartitionOf(track));
    EXPECT_EQ(hfs.Files(deepest).at(deepest + "bottom").data, "at the bottom");
}

TEST_F(Hybrid, HoldsEachForkOnceAtTheSectorThatTheHostIsTold) {
    constexpr std::uint32_t kStart = 11'400;
    MemoryItem& file = root.AddFile("both forks", RandomBytes(70'000, 1));
    *file.resource.bytes = RandomBytes(3000, 2);
    PreparedItem().SetCDPos(kStart);
    const Bytes track = ReadImage(*generator);
    for (const MemoryFork* fork : {&file.data, &file.resource}) {
        // The host is told absolute sectors, so the start of the track is taken off to find the
        // place in the image.
        EXPECT_EQ(track.find(*fork->bytes), (fork->start - kStart) * kSectorSize);
        // First and last occurrence agree, so both file systems share one copy of the fork.
        EXPECT_EQ(track.rfind(*fork->bytes), track.find(*fork->bytes));
    }
}

TEST_F(Hybrid, CountsTheStartOfALaterSessionOnceAndRewritesItsDescriptors) {
    constexpr std::uint32_t kStart = 1234;
    AddFiles(30);
    // Differs from the start set below, so an image built on this number instead of the item's
    // real position would not read back.
    compilation.nextWritableAddress = 5000;
    for (const bool xa : {false, true}) {
        compilation.xa = xa;
        CTransferItem& item = PreparedItem();
        item.SetCDPos(kStart);
        const std::vector<Track> tracks = ReadChain(&item);
        EXPECT_THAT(TakeFatalErrors(), IsEmpty());
        ASSERT_EQ(tracks.size(), 2);
        ExpectBothSidesToHoldTheTree(tracks[0].bytes, kStart);
        const Bytes sectors = xa ? UserDataOf(tracks[0].bytes) : tracks[0].bytes;
        // The second track repeats sectors 15 to 18 of the first. It holds bare user data in the
        // XA case too, hence the comparison with the stripped sectors.
        EXPECT_TRUE(SameBytes(tracks[1].bytes, sectors.substr(15 * kSectorSize, 4 * kSectorSize)));
    }
}

TEST_F(Hybrid, IsTheSameHoweverOftenItIsPreparedReadMovedOrMade) {
    AddFiles(40);
    CTransferItem& item = PreparedItem();
    const Bytes first = ReadImage(*generator);
    ExpectBothSidesToHoldTheTree(first);
    EXPECT_TRUE(SameBytes(ReadImage(*generator), first));

    // Moving away and back must leave nothing behind: a start that was added up instead of
    // replaced would show in the addresses.
    item.SetCDPos(77);
    item.SetCDPos(0);
    EXPECT_TRUE(SameBytes(ReadImage(*generator), first));
    EXPECT_TRUE(SameBytes(MakeImage(*generator, compilation), first));
    EXPECT_TRUE(SameBytes(MakeImage(*plugin.OpenGenerator(), compilation), first));
}

TEST_F(Hybrid, NeitherReadsNorUsesUpItsHFSVolumeInACachingPass) {
    MemoryItem& file = root.AddFile("cached", RandomBytes(9000));
    file.cached = true;
    const Bytes uncached = MakeImage(*generator, compilation);
    // The second round shows that the first used nothing up that a new preparation needs.
    for (int round = 0; round < 2; ++round) {
        CTransferItem& item = PreparedItem();
        // Reset after the preparation, so that only what the caching pass opens is counted.
        file.data.timesOpened = 0;
        CDummyProgress progress;
        MemoryFile cache;
        long long bytes = 0;
        int overflow = 0;
        ASSERT_EQ(item.DoCaching(progress, cache, bytes, 0, overflow), 1);
        EXPECT_EQ(file.data.timesOpened, 0);

        // The pass has left the cache at its end, and reading starts from the beginning.
        cache.SetFilePos(PFile::kFromStart, 0);
        item.SetCachePFileForRead(&cache);
        EXPECT_TRUE(SameBytes(ReadImage(*generator), uncached));
        generator->End();
    }
}

TEST_F(Hybrid, MakesRoomForAnHFSVolumeOfMoreThanFourGiB) {
    constexpr long long kFileSize = 1'500'000'000;
    // Only the size is announced, with no bytes behind it. Three times 1.5 billion is 4.5 billion,
    // more than the 4,294,967,296 that 32 bits can count.
    for (const char* name : {"a", "b", "c"}) root.AddFile(name).data.announced = kFileSize;
    CTransferItem& item = PreparedItem();
    // Sectors 0 to 16 are enough, as they hold the partition map and the primary volume
    // descriptor. The files have no contents to read further on.
    Bytes head(17 * kSectorSize, '\0');
    item.Open();
    item.Read(head.data(), head.size(), nullptr);
    item.Close();

    const Partition hfs(head, 3);
    EXPECT_GT(hfs.length, 3 * kFileSize / kSectorSize);
    EXPECT_EQ(VolumeSpaceSize(head), hfs.start + hfs.length + 155);
    EXPECT_EQ(compilation.imageSize, VolumeSpaceSize(head));
}

TEST_F(Hybrid, SharesItsDiscWithASecondCompilationInOneSessionOrTwo) {
    AddFiles(5);
    const Bytes alone = MakeImage(*generator, compilation);
    compilation.second = &audio;
    audio.text.emplace(std::vector<std::string>{"one", "two"});
    // Asks the generator anew at each call, because the titles change with the preparation.
    const auto titles = [&] { return static_cast<TitleList*>(generator->GetCDTextInfo())->titles; };

    // Prepared twice on purpose: the audio tracks must not be chained or titled a second time.
    PreparedItem();
    CTransferItem* item = &PreparedItem();
    EXPECT_THAT(ChainOf(item), ElementsAre(item, &audio.track1, &audio.track2));
    EXPECT_THAT(titles(), ElementsAre("Data Track", "one", "two"));
    EXPECT_TRUE(SameBytes(ReadImage(*generator), alone));

    // Now audio is session 0 and data session 1, so the item stands alone in its chain and its
    // title moves to the end.
    compilation.dataInSecondSession = true;
    item = &PreparedItem();
    EXPECT_THAT(ChainOf(generator->FirstTransferItem(0)),
                ElementsAre(&audio.track1, &audio.track2));
    EXPECT_THAT(ChainOf(item), ElementsAre(item));
    EXPECT_THAT(titles(), ElementsAre("one", "two", "Data Track"));
    item->SetCDPos(12'000);
    ExpectBothSidesToHoldTheTree(ReadImage(*generator), 12'000);
}

TEST_F(Hybrid, CountsTheOtherTracksIntoItsVolumeWhenItMustCoverTheChain) {
    AddFiles(5);
    compilation.second = &audio;
    compilation.kinds.insert(kChainCompilationKind);
    const Bytes track = MakeImage(*generator, compilation);
    EXPECT_EQ(compilation.dataTrackLength, track.size() / kSectorSize);
    EXPECT_EQ(VolumeSpaceSize(track), track.size() / kSectorSize + AudioCompilation::kSectors);
    // The volume claims the audio sectors too, so zeros stand in for them. Otherwise the image
    // would be shorter than its descriptor says.
    ExpectBothSidesToHoldTheTree(track + Bytes(AudioCompilation::kSectors * kSectorSize, '\0'));
}

TEST_F(Hybrid, RefusesWhatEitherHalfCannotHoldAndThenDeliversNothing) {
    // Each row spoils one file of an otherwise good tree and names a part of the error that must
    // follow. 1 << 31 is exactly 2 GiB, so that size is already too large.
    const std::pair<void (*)(MemoryItem&), const char*> refusals[] = {
        {[](MemoryItem& file) { file.data.announced = 1LL << 31; }, "2 GiB"},
        {[](MemoryItem& file) { file.jolietName = JolietBytes("other"); }, "same Joliet name"},
        {[](MemoryItem& file) { file.deliversMode2 = true; }, "Mode 2"},
        {[](MemoryItem& file) { file.interleaveUnit = kSectorSize; }, "interleaved"},
    };
    for (const auto& [spoil, text] : refusals) {
        MemoryCompilation spoilt;
        spoilt.root.AddFile("other", "x");
        spoil(spoilt.root.AddFile("file", "y"));
        // A good preparation comes first, so that the item could still deliver the earlier image
        // if the refusal did not stop it.
        CTransferItem& item = PreparedItem();
        EXPECT_NE(Prepare(*generator, spoilt), 0);
        EXPECT_THAT(TakeFatalErrors(), Contains(Field(&FiledError::text, HasSubstr(text))));
        EXPECT_THAT(ReadTrack(item).bytes, IsEmpty());
        // The attempt to read files one fatal error of its own. Those of the preparation were
        // taken above.
        EXPECT_EQ(TakeFatalErrors().size(), 1);
    }

    // A compilation that is not of the hybrid kind is declined with 1 and without an error.
    compilation.kinds.erase(kHybridCompilationKind);
    EXPECT_EQ(Prepare(*generator, compilation), 1);
    EXPECT_THAT(TakeErrors(), IsEmpty());
}

}  // namespace
}  // namespace vesk::test
