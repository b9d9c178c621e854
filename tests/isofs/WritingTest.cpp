// The passes through a prepared image: CD-XA, files that misbehave, the cache and the rewrite item.
#include <cerrno>

#include "isofs/IsoTest.h"
#include "support/AudioCompilation.h"
#include "support/IsoReaders.h"
#include "vesk/CdSectors.h"

namespace vesk::test {
namespace {

using IsoWriting = IsoTest;

// Opens the item and reads that many bytes without closing it, so that a caller can interrupt a
// pass half way. A failed assertion ends only this helper, not the test that called it.
void LeaveOpen(CTransferItem& item, std::size_t bytes) {
    Bytes buffer(bytes, '\0');
    ASSERT_EQ(item.Open(), 0);
    ASSERT_EQ(item.Read(buffer.data(), buffer.size(), nullptr), 0);
}

TEST_F(IsoWriting, GivesEachXASectorItsSubHeaderAndCheckBytes) {
    compilation.xa = true;
    compilation.rockRidge = false;
    compilation.placeHolders = 1;
    root.AddFolder("folder");
    // 70 sectors and one byte take 71 sectors, so the last one carries a single byte of the file.
    MemoryItem& file = root.AddFile("file", RandomBytes(70 * kSectorSize + 1));
    *file.resource.bytes = "resource";
    file.xaFileNumber = 5;
    root.AddFile("empty");
    Bytes image = Image(300);
    TRACKINFO info;
    generator.FirstTransferItem(0)->TrackInfo(&info);
    EXPECT_EQ(info.mode, TRM_DATA_MODE2_2336);

    const std::string tree = "\x08\x89\x89\x89";
    // One submode byte for each of the 600 sectors: 16 + 4 + 4 + 4 come before the file, its
    // resource fork takes sector 28 and its data fork 29 to 99, then follow 345 sectors of 8 and
    // 155 of 0. The last sector of either fork has 0x88 where the others have 8.
    const std::string modes = Bytes(16, 8) + "\x09\x09\x89\x08" + tree + tree + "\x88" +
                              Bytes(70, 8) + "\x88" + Bytes(345, 8) + Bytes(155, 0);
    ASSERT_EQ(image.size(), modes.size() * kMode2BlockSize);
    for (std::size_t i = 0; i < modes.size(); ++i) {
        // Sectors 28 to 99 are the two forks of the file, and only they bear its number 5. The
        // CD-XA format stores these four bytes twice, hence the sum in the comparison.
        const Bytes subHeader{i >= 28 && i < 100 ? '\5' : '\0', 0, modes[i], 0};
        char* block = &image[i * kMode2BlockSize];
        ASSERT_EQ(Bytes(block, 8), subHeader + subHeader) << i;
        ASSERT_TRUE(CheckECCAndEDC_Mode2Form1_2336(reinterpret_cast<unsigned char*>(block), 0))
            << i;
    }
}

TEST_F(IsoWriting, ConvertsAnExtraAreaOfManySectorsPieceByPiece) {
    struct Item : CISOTransferItem {
        long long LengthOfMoreVirtualStuff() override { return area.size(); }
        int WriteMoreVirtualStuffWithIncrease(CProgress*) override {
            // The whole area goes into one call: 204,800 bytes of plain sectors that must come out
            // as 2336-byte blocks with their sub-headers.
            return ConvertAndWrite(reinterpret_cast<unsigned char*>(area.data()), area.size(), 0);
        }
        Bytes area = RandomBytes(100 * kSectorSize);
    } item;
    compilation.xa = true;
    // The contents are cut out of the area at sector 80, where Fix() puts the file's extent.
    // Reading the file through its directory record thus shows that the area landed in the right
    // place.
    MemoryItem& file = root.AddFile("file", item.area.substr(80 * kSectorSize, 5000));
    Fix(file.data, kAfterDataArea, 80);
    ASSERT_EQ(item.Prepare(progress, compilation, nullptr, kInitialSectors), 0);

    const Track track = ReadTrack(item);
    ASSERT_TRUE(track.IsComplete());
    const Volume volume(UserDataOf(track.bytes));
    EXPECT_TRUE(SameBytes(volume.Read(volume.Find("FILE;1")), *file.data.bytes));
    // 5000 bytes fill three sectors, and byte 2 of a block is the submode. The middle sector is an
    // ordinary one, and the third has the mark of a file's end although it was written as part of
    // the extra area.
    EXPECT_EQ(track.bytes[(file.data.start + 1) * kMode2BlockSize + 2], '\x08');
    EXPECT_EQ(track.bytes[(file.data.start + 2) * kMode2BlockSize + 2], '\x88');
}

TEST_F(IsoWriting, CopiesMode2BlocksAsTheyAreButOnlyIntoAnXAImage) {
    MemoryItem& video = root.AddFile("video", RandomBytes(35 * kMode2BlockSize));
    // The announced length counts 2048 bytes for each sector while the file delivers 2336.
    video.data.announced = 35 * kSectorSize;
    video.deliversMode2 = true;
    // In an image without XA the pass breaks off, and the error has the code 0 but names the file.
    EXPECT_FALSE(ReadTrack(PreparedItem()).IsComplete());
    EXPECT_THAT(TakeFatalErrors(), ElementsAre(IsError(0, video.path)));

    compilation.xa = true;
    const Bytes image = Image();
    EXPECT_TRUE(SameBytes(image.substr(video.data.start * kMode2BlockSize, 35 * kMode2BlockSize),
                          *video.data.bytes));
}

TEST_F(IsoWriting, NamesAFileThatMisbehavesAndPutsZerosForWhatDidNotCome) {
    constexpr std::size_t kSize = 150'001;
    // The greatest size_t, which no real count of bytes here reaches. It marks the row in which
    // the pass breaks off instead of going on with zeros.
    constexpr std::size_t kEndsImage = -1;
    struct Row {
        void (*spoil)(MemoryFork&);
        int code;  // 0 for no error.
        std::size_t goodBytes;
    };
    // Each row tells how many leading bytes still arrive. A file cut to 70,000 bytes leaves 80,001
    // zeros, while a read error ends the whole image. A failing close is reported although the
    // bytes are complete. Short reads and a file that has grown are no errors, but the five extra
    // bytes must not show up in the padding of the last sector.
    const Row rows[] = {
        {[](MemoryFork& fork) { fork.missing = true; }, kTransferOpenFailed, 0},
        {[](MemoryFork& fork) { fork.faults.status = EACCES; }, kTransferOpenFailed, 0},
        {[](MemoryFork& fork) { fork.bytes->resize(70'000); }, kTransferFileEndedEarly, 70'000},
        {[](MemoryFork& fork) { fork.bytes->pop_back(); }, kTransferFileEndedEarly, kSize - 1},
        {[](MemoryFork& fork) { fork.faults.failsAt = 70'000; }, kTransferReadFailed, kEndsImage},
        {[](MemoryFork& fork) { fork.faults.closeFails = true; }, kTransferCloseFailed, kSize},
        {[](MemoryFork& fork) { fork.faults.largestRead = 999; }, 0, kSize},
        {[](MemoryFork& fork) { *fork.bytes += "grown"; }, 0, kSize},
    };
    const Bytes contents = RandomBytes(kSize);
    MemoryItem& victim = root.AddFile("victim", contents);
    root.AddFile("later", "later");
    Bytes good = Image();
    const std::size_t start = victim.data.start * kSectorSize;

    for (const Row& row : rows) {
        SCOPED_TRACE(&row - rows);
        // A fresh fork with its own copy of the contents undoes the previous row. Members not
        // named here go back to their defaults.
        victim.data = {.bytes = std::make_shared<Bytes>(contents), .announced = {}, .faults = {}};
        CTransferItem& item = PreparedItem();
        // The damage comes after the preparation, so the layout still counts on the full length.
        row.spoil(victim.data);
        const Track track = ReadTrack(item);
        if (row.goodBytes == kEndsImage) {
            EXPECT_FALSE(track.IsComplete());
        } else {
            // Everything else, the file behind the victim included, must stay in its place. With
            // nothing lost the replacement changes nothing.
            const std::size_t lost = kSize - row.goodBytes;
            EXPECT_TRUE(
                SameBytes(track.bytes, Bytes(good).replace(start + row.goodBytes, lost, lost, 0)));
        }
        // The comparison serves as a count: one expected error, or an empty list.
        const std::vector expected(row.code != 0, IsError(row.code, victim.path));
        EXPECT_THAT(TakeFatalErrors(), testing::ElementsAreArray(expected));
    }
}

class IsoCache : public IsoTest {
protected:
    // These take 35, 0, 3, 1 and 3 sectors, 42 in all. The limits and the digits in the tests
    // below are built on that.
    static constexpr std::size_t kSizes[] = {70'001, 0, 5000, 1, 4097};

    IsoCache() {
        for (const std::size_t size : kSizes) {
            const std::string name = std::to_string(size);
            cached.push_back(&root.AddFile(name, RandomBytes(size, size)));
            cached.back()->cached = true;
            // An uncached companion for each cached file makes a pass switch between the cache and
            // the files.
            root.AddFile(name + " not cached", RandomBytes(3000, size + 7));
        }
    }

    // A caching pass behind what the cache holds, and its hand-over for reading.
    int FillCache(CTransferItem& item, long long limit = 0) {
        const long long start = cache.Contents().size();
        cache.SetFilePos(PFile::kFromEnd, 0);
        // The assignment yields `bytes` itself, so the count goes on from what the cache holds
        // already, and the limit includes that part.
        const int result = item.DoCaching(progress, cache, bytes = start, limit, overflow);
        // Reading has to begin where this pass began to write, not at the front of the cache.
        cache.SetFilePos(PFile::kFromStart, start);
        item.SetCachePFileForRead(&cache);
        return result;
    }

    // Reads the image, and returns a digit for each cached file: how often it was opened for that.
    std::string OpenedFor(const Bytes& expected) {
        // The caching pass opens files too, so the counts start again from zero.
        for (MemoryItem* file : cached) file->data.timesOpened = 0;
        EXPECT_TRUE(SameBytes(ReadImage(generator), expected));
        std::string opened;
        for (MemoryItem* file : cached) opened += std::to_string(file->data.timesOpened);
        return opened;
    }

    std::vector<MemoryItem*> cached;
    MemoryFile cache;
    long long bytes = 0;
    int overflow = 0;
};

TEST_F(IsoCache, LeavesTheImageAsItIsWithOrWithoutALimit) {
    struct Row {
        int othersSectors;  // What the cache holds already.
        // 0 for no limit.
        int limitSectors;
        // Caching ends at the first file that does not fit. With a limit of 39, the boot image and
        // the first file make 37. The 5000 bytes would need 3 more, and the one-sector file after
        // them is left out too, though it alone would fit. With 10 sectors there already and a
        // limit of 50, 10 + 2 + 35 + 3 fill it exactly.
        int cachedSectors;
        const char* opened;
    };
    // The boot image's 2 sectors come first.
    MakeBootable(compilation, RandomBytes(3000));
    for (const bool xa : {false, true}) {
        for (const Row& row :
             {Row{0, 0, 44, "00000"}, Row{0, 44, 44, "00000"}, Row{0, 39, 37, "00111"},
              Row{0, 1, 0, "11111"}, Row{10, 0, 54, "00000"}, Row{10, 50, 50, "00011"},
              Row{10, 11, 10, "11111"}}) {
            SCOPED_TRACE(
                testing::PrintToString(std::tuple(xa, row.othersSectors, row.limitSectors)));
            const int block = xa ? kMode2BlockSize : kSectorSize;
            compilation.xa = xa;
            cache = MemoryFile(Bytes(row.othersSectors * block, 'o'));
            // Has to come before FillCache, since a new preparation gives up the cache.
            const Bytes good = Image();
            ASSERT_EQ(FillCache(*generator.FirstTransferItem(0), row.limitSectors * block), 1);
            EXPECT_EQ(bytes, row.cachedSectors * block);
            EXPECT_EQ(cache.Contents().size(), bytes);
            EXPECT_EQ(OpenedFor(good), row.opened);
        }
    }
}

TEST_F(IsoCache, SaysWhetherItHasMetItsLimit) {
    CTransferItem& item = PreparedItem();
    // Exactly what the files need, so the limit is reached but not exceeded. One byte less is too
    // little.
    FillCache(item, 42 * kSectorSize);
    EXPECT_EQ(overflow, 0);
    // What is in the cache counts towards the limit, so the second pass needs an empty one.
    cache = MemoryFile();
    FillCache(item, 42 * kSectorSize - 1);
    EXPECT_EQ(overflow, 1);
}

TEST_F(IsoCache, ServesOnePassForEachResetAndOutlivesAMoveButNoNewPreparation) {
    const Bytes moved = Image(500);
    const Bytes good = Image();
    CTransferItem& item = *generator.FirstTransferItem(0);
    FillCache(item);

    // A pass broken off one sector into the third cached file does not use up the cache. The next
    // full pass is still served from it, and only the one after that opens the files.
    LeaveOpen(item, (cached[2]->data.start + 1) * kSectorSize);
    item.Close();
    EXPECT_EQ(OpenedFor(good), "00000");
    EXPECT_EQ(OpenedFor(good), "11111");
    generator.ResetCache();
    // The cached contents do not depend on the position, so they serve the moved image as well.
    item.SetCDPos(500);
    EXPECT_EQ(OpenedFor(moved), "00000");
    generator.ResetCache();
    item.SetCachePFileForRead(nullptr);
    EXPECT_EQ(OpenedFor(moved), "11111");

    FillCache(item);
    // Preparing the same compilation again is enough to drop the cache that was just filled.
    PreparedItem();
    EXPECT_EQ(OpenedFor(moved), "11111");
}

TEST_F(IsoCache, HoldsNothingOfAFileThatDidNotComeWhole) {
    const Bytes good = Image();
    CTransferItem& item = *generator.FirstTransferItem(0);
    const char last = cached[2]->data.bytes->back();
    cached[2]->data.bytes->pop_back();
    // The file is short only during this pass. Its last byte returns before the image is read, so
    // the host's file can supply it whole. The cached files behind it are read from the host as
    // well.
    FillCache(item);
    EXPECT_THAT(TakeFatalErrors(), ElementsAre(IsError(kTransferFileEndedEarly, cached[2]->path)));
    *cached[2]->data.bytes += last;
    EXPECT_EQ(OpenedFor(good), "00111");
}

TEST_F(IsoCache, ReportsItsOwnFailuresAndFallsBackOnTheFiles) {
    const Bytes good = Image();
    CTransferItem& item = *generator.FirstTransferItem(0);
    // The first file fills sectors 0 to 34 and the empty one none, so the write fails within the
    // third, which begins at 35. The pass still returns 1, and the files completed before stay in
    // use.
    cache.faults.failsAt = 36 * kSectorSize;
    EXPECT_EQ(FillCache(item), 1);
    EXPECT_THAT(TakeFatalErrors(), ElementsAre(IsError(kTransferCacheWriteFailed)));
    EXPECT_EQ(OpenedFor(good), "00111");

    generator.ResetCache();
    // Cuts the cache off within the first file. The pass that meets the gap fails, and the next
    // one no longer relies on the cache.
    cache.SetFilePos(PFile::kFromStart, 1000);
    cache.SetEndOfFile();
    EXPECT_FALSE(ReadTrack(item).IsComplete());
    EXPECT_THAT(TakeFatalErrors(), ElementsAre(IsError(kTransferCacheReadFailed)));
    EXPECT_EQ(OpenedFor(good), "11111");
}

TEST_F(IsoCache, StopsWhenTheHostSaysSo) {
    struct Impatient : CDummyProgress {
        // A result other than 0 stops the pass, and DoCaching then returns 0 instead of 1.
        int Progressed(long value, long total) override { return value > 30 && total == 600; }
    } impatient;
    const Bytes good = Image();
    EXPECT_EQ(generator.FirstTransferItem(0)->DoCaching(impatient, cache, bytes, 0, overflow), 0);
    EXPECT_EQ(OpenedFor(good), "11111");
}

TEST_F(IsoCache, StaysInStepPastASymbolicLinkWhichReadsAsZeros) {
    const TempFolder folder;
    std::filesystem::create_symlink("target", folder / "link");
    cached[2]->path = folder / "link";
    const Bytes good = Image();
    EXPECT_TRUE(IsAllZero(Volume(good).Read(cached[2]->data.start, kSizes[2])));
    // The files behind the link come out right only if writing and reading the cache pass over the
    // link alike. Otherwise their contents would be shifted.
    FillCache(*generator.FirstTransferItem(0));
    EXPECT_EQ(OpenedFor(good), "00000");
}

TEST_F(IsoWriting, IsFollowedByTheSessionsOwnDescriptorsForSector15) {
    compilation.nextWritableAddress = 5000;
    // The third round repeats the first, so that leftovers of the plain one would show.
    for (const bool withEverything : {true, false, true}) {
        compilation.jolietInfo.useJoliet = compilation.xa = withEverything;
        compilation.bootCatalog.clear();
        generator.End();
        if (withEverything) MakeBootable(compilation, "boot");
        const Bytes image = Image(withEverything ? 2000 : 3000);

        const std::vector<CTransferItem*> chain = ChainOf(generator.FirstTransferItem(0));
        ASSERT_EQ(chain.size(), 2);
        EXPECT_TRUE(chain[1]->IsReWriteTransferItem());
        EXPECT_EQ(chain[1]->GetOrigCDPos(), 15);
        const Track track = ReadTrack(*chain[1]);
        EXPECT_TRUE(track.IsComplete());
        // Sectors 15 to 19 with everything, 15 to 17 without. The item delivers 2048-byte sectors
        // even for an XA image, so the user data is what it has to match.
        EXPECT_TRUE(SameBytes(track.bytes, Volume(compilation.xa ? UserDataOf(image) : image)
                                               .Read(15, (withEverything ? 5 : 3) * kSectorSize)));
    }
}

TEST_F(IsoWriting, HasTheRewriteItemBeforeOtherTracksAndOnlyWhileItIsAskedFor) {
    AudioCompilation audio;
    compilation.second = &audio;
    const std::size_t tracks = ChainOf(&PreparedItem()).size();
    // The second 5000 must not add a second item, 0 takes it away, and 6000 brings it back.
    for (const std::uint32_t address : {5000, 5000, 0, 6000}) {
        compilation.nextWritableAddress = address;
        CTransferItem& item = PreparedItem();
        item.SetCDPos(address + 1);
        const std::vector<CTransferItem*> chain = ChainOf(&item);
        ASSERT_EQ(chain.size(), tracks + (address != 0));
        EXPECT_EQ(chain[1]->IsReWriteTransferItem(), address != 0);
    }
}

TEST_F(IsoWriting, StopsBothWorkersBeforeItFreesWhatTheyRead) {
    compilation.nextWritableAddress = 5000;
    root.AddFile("file", RandomBytes(100'000));
    auto own = std::make_unique<IsoGenerator>();
    // The one that destroys the generator has to be the last, because each round begins by
    // preparing it.
    const std::function<void()> interruptions[] = {
        [&] { own->FirstTransferItem(0)->SetCDPos(100); },
        [&] { Prepare(*own, compilation); },
        [&] { own->End(); },
        [&] { own.reset(); },
    };
    for (const auto& interrupt : interruptions) {
        ASSERT_EQ(Prepare(*own, compilation), 0);
        const std::vector<CTransferItem*> chain = ChainOf(own->FirstTransferItem(0));
        LeaveOpen(*chain[0], 40 * kSectorSize + 1);
        LeaveOpen(*chain[1], 1);
        interrupt();
        char byte = 0;
        // Once the generator is destroyed its items must not be touched, so `!own` is asked first.
        // After the other interruptions they still exist, but reading them fails.
        for (CTransferItem* item : chain) EXPECT_TRUE(!own || item->Read(&byte, 1, nullptr) == -1);
    }
    // An interruption is not reported as an error of the file.
    EXPECT_THAT(TakeFatalErrors(), IsEmpty());
}

}  // namespace
}  // namespace vesk::test
