// Where everything lies in a session, what is refused, and preparing more than once.
#include "isofs/IsoTest.h"
#include "vesk/CdSectors.h"

namespace vesk::test {
namespace {

using IsoLayout = IsoTest;
using testing::Each;
using testing::Truly;

struct Recorder : CRecorder {
    Recorder(std::uint32_t unit, DISC_MEDIA_TYPE medium = kMediumNotYetKnown)
        : unit(unit), medium(medium) {
        settings.AddElement({this});
    }
    int GetMediumType(int, DISC_MEDIA_TYPE& type, int) override { return type = medium; }
    std::uint32_t GetWriteUnitBytes(int, int, int) override { return unit; }

    std::uint32_t unit;
    DISC_MEDIA_TYPE medium;
    CTransferSettings settings;
};

struct HugeFile : MemoryFile {
    HugeFile() : MemoryFile(Bytes(512, 'x')) {}
    int GetLength(long long* length) override { return *length = 1LL << 33, 0; }
};

TRACKINFO InfoOf(CTransferItem& item) {
    TRACKINFO info;
    item.TrackInfo(&info);
    return info;
}

TEST_F(IsoLayout, OfABootableSessionHasItsAreasInOrder) {
    constexpr std::uint32_t kStart = 1000;
    const Bytes bootImage = RandomBytes(3000);
    MakeBootable(compilation, bootImage);
    compilation.bootCatalog.replace(64, 4, Hex("91 00 01 00")).replace(127, 2, "ab");
    compilation.placeHolders = 2;
    compilation.rockRidge = false;
    MemoryItem& second = root.AddFile("a", RandomBytes(2049, 2));
    MemoryItem& first = root.AddFile("b", "data");
    *first.resource.bytes = "resource";
    first.dataList = 0;
    const Volume volume(Image(kStart), kStart);

    EXPECT_TRUE(IsAllZero(volume.Read(kStart, 16 * kSectorSize)));
    EXPECT_EQ(volume.Sector(17).substr(0, 75),
              "\0CD001\1EL TORITO SPECIFICATION"s + Bytes(41, 0) + Hex("fe 03 00 00"));
    EXPECT_EQ(volume.Sector(18)[0], 2);
    EXPECT_EQ(volume.Sector(19)[0], '\xFF');
    EXPECT_EQ(volume.Sector(21).substr(0, 23), Hex("fd 03 00 00") + "placeholder sector\0"s);

    // The catalog ends with its last section. Then come two trees of three sectors each.
    Bytes catalog = compilation.bootCatalog;
    catalog.replace(36, 8, Hex("06 00 01 00 05 04 00 00"))[128] = 0;
    EXPECT_TRUE(SameBytes(volume.Sector(22), catalog));
    EXPECT_EQ(volume.Root().Extent(), kStart + 23);
    EXPECT_EQ(volume.Root(18).Extent(), kStart + 26);
    EXPECT_EQ(volume.Read(kStart + 29, bootImage.size()), bootImage);
    EXPECT_EQ(first.resource.start, kStart + 31);
    EXPECT_EQ(first.data.start, kStart + 32);
    EXPECT_EQ(second.data.start, kStart + 33);
    EXPECT_TRUE(IsAllZero(volume.Read(kStart + 35, (600 - 35) * kSectorSize)));
    EXPECT_EQ(volume.SectorCount(), 600);
}

TEST_F(IsoLayout, EndsWith155SectorsRoundedUpToTheLargestWriteUnit) {
    UsePlainNamesOnly();
    root.AddFile("file", Bytes((601 - 155 - 21) * kSectorSize, 'x'));
    for (const auto& [unit, sectors] : {std::pair{32768, 608}, {2048, 601}, {1000, 601}}) {
        Recorder large(unit);
        Recorder small(512);
        small.settings.AddElement({&large});
        const TRACKINFO info = InfoOf(PreparedItem(&small.settings));
        EXPECT_EQ(info.mode, TRM_DATA_MODE1);
        EXPECT_EQ(info.indexLength[0], 150);
        EXPECT_EQ(compilation.imageSize, sectors);
        EXPECT_EQ(BothEndianAt(Volume(ReadImage(generator)).Sector(16), 80), sectors);
    }
}

TEST_F(IsoLayout, CountsTheSessionStartAndLaterTracksIntoTheVolumeIfAsked) {
    CISOTransferItem item;
    item.SetCDPos(5000);
    item.SetPvdVolumeSize(70);
    for (const auto& [absolute, size] : {std::pair{false, 670}, {true, 5670}}) {
        compilation.absoluteVolumeSize = absolute;
        item.End(nullptr);
        ASSERT_EQ(item.Prepare(progress, compilation, nullptr, 1), 0);
        const Volume volume(ReadTrack(item).bytes, 5000);
        EXPECT_EQ(volume.SectorCount(), 600);
        for (const int descriptor : {16, 17}) {
            EXPECT_EQ(BothEndianAt(volume.Sector(descriptor), 80), size);
        }
    }
}

TEST_F(IsoLayout, StartsAtZeroForANegativePositionAndForUDFOnMediaRewrittenInPlace) {
    UsePlainNamesOnly();
    EXPECT_EQ(Volume(Image(-150)).Root().Extent(), 18);

    compilation.udfMode = CUDFCompilation::kUDFFromSectorZero;
    Recorder recorder(kSectorSize);
    CTransferItem& item = PreparedItem(&recorder.settings);
    item.SetCDPos(500);
    EXPECT_EQ(Volume(ReadImage(generator)).Root().Extent(), 518);
    int result = 1;
    item.SetMediumType(recorder.medium = kMediumRewrittenInPlaceB, result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Volume(ReadImage(generator)).Root().Extent(), 18);
}

TEST_F(IsoLayout, ReportsItsPhasesAndTellsTheLogWhereItStarts) {
    CTransferItem& item = PreparedItem();
    TakeErrors();
    item.SetCDPos(0);
    EXPECT_THAT(TakeErrors(), IsEmpty());
    item.SetCDPos(26);
    EXPECT_THAT(TakeErrors(),
                ElementsAre(AllOf(IsError(-11, "First writeable address = 26 (0x0000001A)"),
                                  Field(&FiledError::fatal, false))));
    EXPECT_THAT(progress.phases, ElementsAre(1, 0, 2, 0));
}

TEST_F(IsoLayout, PutsEachFixedForkWhereItsKindSaysAndWritesOnlyItsOwn) {
    constexpr std::int32_t kStart = 1000;
    struct Row {
        FixedSECNOType kind;
        std::int32_t fixed;
        std::int32_t sector;
        bool written;
    };
    // Not in ascending order. The data area ends 155 sectors before the track does.
    const Row rows[] = {{kInSession, 300, kStart + 300, true},
                        {kReservedInSession, 200, kStart + 200, true},
                        {kAbsolute, kStart + 100, kStart + 100, true},
                        {kAbsolute, 40, 40, false},
                        {kInSession, 900, kStart + 900, false}};
    std::vector<MemoryItem*> files;
    for (const Row& row : rows) {
        const int number = files.size();
        files.push_back(&root.AddFile(std::to_string(number), RandomBytes(3000, number + 1)));
        Fix(files.back()->data, row.kind, row.fixed);
        files.back()->dataList = number % 2;
    }
    MemoryItem& free = root.AddFile("free", "free");
    *free.resource.bytes = "resource";
    Fix(free.resource, kInSession, 400);

    CISOTransferItem item;
    item.SetCDPos(kStart);
    ASSERT_EQ(item.Prepare(progress, compilation, nullptr, /*initialSectors=*/8), 0);
    const Track track = ReadTrack(item);
    ASSERT_TRUE(track.IsComplete());
    const Volume volume(track.bytes, kStart);
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(i);
        const Record record = volume.Find(std::to_string(i) + ";1");
        EXPECT_EQ(record.Extent(), rows[i].sector);
        EXPECT_EQ(files[i]->data.timesOpened, rows[i].written);
        if (rows[i].written) {
            EXPECT_TRUE(SameBytes(volume.Read(record), *files[i]->data.bytes));
        }
    }
    EXPECT_EQ(volume.Read(volume.Find("FREE;1")), "free");
    EXPECT_EQ(volume.Read(kStart + 400, 8), "resource");
}

TEST_F(IsoLayout, HasRoomForAnExtraAreaOfAnySizeBehindTheDataArea) {
    struct Item : CISOTransferItem {
        long long LengthOfMoreVirtualStuff() override { return sectors * kSectorSize; }
        int WriteMoreVirtualStuff(CProgress*) override {
            std::vector<unsigned char> bytes(sectors * kSectorSize, 'E');
            return WriteToRead(bytes.data(), bytes.size());
        }
        using CISOTransferItem::sessionLength;
        long long sectors = 10;
    } item;
    MemoryItem& file = root.AddFile("file", "in the extra area");
    Fix(file.data, kAfterDataArea, 0);
    item.SetCDPos(50);

    ASSERT_EQ(item.Prepare(progress, compilation, nullptr, kInitialSectors), 0);
    const Bytes image = ReadTrack(item).bytes;
    EXPECT_EQ(image.size(), 600 * kSectorSize);
    EXPECT_EQ(item.sessionLength, 600 - 155 - 10);
    EXPECT_EQ(file.data.start, 50 + item.sessionLength);
    EXPECT_EQ(image.find("EEEE"), item.sessionLength * kSectorSize);

    item.sectors = 3'000'000;
    ASSERT_EQ(item.Prepare(progress, compilation, nullptr, kInitialSectors), 0);
    EXPECT_EQ(InfoOf(item).indexLength[1], item.sessionLength + 3'000'000 + 155);
    item.sectors = kLastSectorNumber - 200;
    EXPECT_NE(item.Prepare(progress, compilation, nullptr, kInitialSectors), 0);
    EXPECT_THAT(TakeFatalErrors(), Contains(IsError(0, "beyond sector 2147483647")));
}

TEST_F(IsoLayout, RefusesAForkBehindTheDataAreaUnlessTheExtraAreaHoldsIt) {
    struct Item : CISOTransferItem {
        long long LengthOfMoreVirtualStuff() override { return sectors * kSectorSize; }
        long long sectors = 0;
    };
    struct Row {
        long long extraSectors;
        ForkType fork;
        std::int32_t fixed;
        std::size_t length;
        bool refused;
    };
    MemoryItem& file = root.AddFile("file");
    for (const Row& row : {Row{0, kDataFork, 0, 4096, true},
                           {0, kResourceFork, 0, 1, true},
                           {10, kDataFork, 9, 4096, true},
                           {10, kDataFork, 8, 4096, false},
                           {10, kResourceFork, 0, 20480, false},
                           {0, kDataFork, 0, 0, false}}) {
        SCOPED_TRACE(testing::Message()
                     << row.extraSectors << ", " << row.fork << ", " << row.fixed);
        MemoryFork& fork = row.fork == kDataFork ? file.data : file.resource;
        MemoryFork& other = row.fork == kDataFork ? file.resource : file.data;
        *fork.bytes = RandomBytes(row.length);
        Fix(fork, kAfterDataArea, row.fixed);
        *other.bytes = "";
        Fix(other, kNotFixed, 0);

        Item item;
        item.sectors = row.extraSectors;
        const int result = item.Prepare(progress, compilation, nullptr, kInitialSectors);
        const std::vector<FiledError> errors = TakeFatalErrors();
        if (!row.refused) {
            EXPECT_EQ(result, 0);
            EXPECT_THAT(errors, IsEmpty());
            continue;
        }
        EXPECT_NE(result, 0);
        EXPECT_THAT(errors, Contains(AllOf(IsError(0, "no room for it\n" + file.path),
                                           Field(&FiledError::source, "../../Isofs/isofs"),
                                           Field(&FiledError::line, 1870))));
    }
}

TEST_F(IsoLayout, SpacesAnInterleavedGroupThatCannotBeWritten) {
    for (const int sectors : {5, 3, 2}) {
        MemoryItem& file = root.AddFile(std::to_string(sectors), Bytes(sectors * kSectorSize, 'x'));
        file.interleaveUnit = 4096;
        file.interleaveGap = 8192;
        file.dataList = sectors != 5;
    }
    root.AddFile("behind", "x");
    CTransferItem& item = PreparedItem();
    std::vector<int> starts;
    for (MemoryItem* file : root.Files()) {
        starts.push_back(file->data.start - root.Files()[0]->data.start);
    }
    EXPECT_THAT(starts, ElementsAre(0, 2, 4, 15));

    const Track track = ReadTrack(item);
    EXPECT_FALSE(track.IsComplete());
    EXPECT_EQ(Volume(track.bytes).Find("5;1").bytes.substr(26, 2), Hex("02 04"));
    EXPECT_THAT(TakeFatalErrors(), ElementsAre(IsError(0, "writeGroup not implemented")));
}

TEST(IsoPreparation, RefusesWhatItCannotWriteAndSaysWhy) {
    struct Row {
        std::function<void(MemoryCompilation&, MemoryItem&)> spoil;
        int result;
        const char* text;
    };
    static constexpr long long k4GiB = 1LL << 32;
    const Row rows[] = {
        {[](auto&, auto& file) { file.data.announced = k4GiB; }, -1, "4 GiB\nmemory:/victim"},
        {[](auto&, auto& file) { file.resource.announced = k4GiB; }, -1, "4 GiB\nmemory:/victim"},
        {[](auto&, auto& file) { file.data.announced = -1; }, -1,
         "negative length\nmemory:/victim"},
        {[](auto&, auto& file) { file.isoName = Bytes(300, 'N'); }, -1, "255 bytes"},
        // It fits, but leaves no room to point at the Rock Ridge entries.
        {[](auto&, auto& file) { file.isoName = Bytes(192, 'N'); }, -1, "record\nmemory:/victim"},
        {[](auto&, auto& file) { file.jolietName = ""; }, -1, "no name\nmemory:/victim"},
        {[](auto&, auto& file) { file.jolietName = JolietBytes("other"); }, -1,
         "  OTHER\n  VICTIM"},
        {[](auto&, auto& file) { file.dataList = 2; }, -1, "data lists\nmemory:/victim"},
        {[](auto&, auto& file) { Fix(file.data, FixedSECNOType(5), 0); }, -5, "  VICTIM"},
        {[](auto&, auto& file) { Fix(file.resource, FixedSECNOType(-1), 0); }, -5, "  VICTIM"},
        // On the descriptors, across the end of the data area, and in the zeros behind it.
        {[](auto&, auto& file) { Fix(file.data, kInSession, 16); }, -5, "  VICTIM"},
        {[](auto&, auto& file) { Fix(file.data, kInSession, 444); }, -5, "  VICTIM"},
        {[](auto&, auto& file) { Fix(file.data, kAbsolute, 500); }, -5, "  VICTIM"},
        {[](auto&, auto& file) { Fix(file.data, kInSession, 100); }, -1,
         "share a sector\nmemory:/other\nmemory:/victim"},
        {[](auto&, auto& file) { Fix(file.data, kReservedInSession, 100); }, -4, "free sector"},
        {[](auto&, auto& file) { file.interleaveUnit = file.interleaveGap = 2048; }, -1,
         "fewer files than its gap leaves room for\nmemory:/victim"},
        {[](auto&, auto& file) { file.interleaveGap = 16 * (file.interleaveUnit = 2048); }, -7,
         "  VICTIM"},
        {[](auto& all, auto&) { MakeBootable(all, ""); }, -8, "boot image"},
        {[](auto& all, auto&) {
             MakeBootable(all, "image");
             all.bootCatalog.replace(64, 4, Hex("91 00 3e 00"));
         },
         -1, "boot catalog"},
        {[](auto& all, auto&) {
             MakeBootable(all, "", CBootCatalog::Entry::kHardDiskEmulation);
             all.bootImage = std::make_unique<HugeFile>();
         },
         -1, "1024 cylinders"},
        {[](auto& all, auto&) { all.rootItem = nullptr; }, -1, "root folder"},
        {[](auto& all, auto&) { all.imageSizeVerdict = CISO9660Compilation::kSizeCancelled; }, 1,
         ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(&row - rows);
        MemoryCompilation compilation;
        Fix(compilation.root.AddFile("other", Bytes(200 * kSectorSize, 'o')).data,
            kReservedInSession, 50);
        MemoryItem& victim = compilation.root.AddFile("victim", Bytes(3000, 'v'));
        row.spoil(compilation, victim);

        IsoGenerator generator;
        EXPECT_EQ(Prepare(generator, compilation), row.result);
        std::vector<FiledError> errors = TakeFatalErrors();
        ASSERT_EQ(errors.size(), *row.text ? 2 : 1);
        EXPECT_THAT(errors.front().text, HasSubstr(row.text));
        EXPECT_EQ(errors.back().code, kISO9660PrepareFailed);
        EXPECT_THAT(errors, Each(Truly(HasOwnSource)));
        EXPECT_EQ(victim.borrowedNames, 0);
    }
}

TEST_F(IsoLayout, RefusesDataListsThatThrowOrHoldAFileTwice) {
    struct Compilation : MemoryCompilation {
        CFileItem* GetFirstDataItem0() override {
            return throws ? throw "full" : GetFirstDataItem1();
        }
        bool throws = false;
    } faulty;
    Fix(faulty.root.AddFile("twice", "x").data, kAfterDataArea, 0);
    EXPECT_EQ(Prepare(generator, faulty), -1);
    EXPECT_THAT(TakeFatalErrors(), Contains(IsError(0, "data lists\nmemory:/twice")));
    faulty.throws = true;
    EXPECT_EQ(Prepare(generator, faulty), -20);
    EXPECT_THAT(TakeFatalErrors(), Contains(IsError(0, "cannot assign sector")));
}

TEST_F(IsoLayout, RefusesMoreFoldersThanAPathTableCanNumber) {
    UsePlainNamesOnly();
    // One folder of 254, many times over, is cheaper to make than so many items.
    MemoryItem many;
    for (int i = 0; i < 254; ++i) many.AddFolder(std::to_string(i));
    struct Repeater : MemoryItem {
        CFileSystemItem* getFirstDirEntry() override { return left = 257, child; }
        CFileSystemItem* getNextDirEntry(CFileSystemItem*) override {
            return --left ? child : nullptr;
        }
        MemoryItem* child = nullptr;
        int left = 0;
    } top;
    top.child = &many;
    compilation.rootItem = &top;
    static_assert(1 + 257 * (1 + 254) == 65536);

    EXPECT_EQ(Prepare(generator, compilation), -1);
    EXPECT_THAT(TakeFatalErrors(), Contains(IsError(0, "at most 65535 folders")));
}

TEST_F(IsoLayout, IsNotTouchedByACompilationOfAnotherKind) {
    CISOTransferItem item;
    ASSERT_EQ(item.Prepare(progress, compilation, nullptr, kInitialSectors), 0);
    TakeErrors();
    MemoryCompilation other;
    other.kinds.clear();
    EXPECT_EQ(item.Prepare(progress, other, nullptr, kInitialSectors), -1);
    EXPECT_TRUE(ReadTrack(item).IsComplete());
    EXPECT_THAT(TakeErrors(), IsEmpty());
}

TEST_F(IsoLayout, IsTheSameHoweverOftenItIsPreparedMovedAndRead) {
    MakeBootable(compilation, RandomBytes(5000));
    compilation.xa = true;
    compilation.nextWritableAddress = 9000;
    root.AddFile("folder/list0", "zero").dataList = 0;
    root.AddFile("list1", "one");
    root.AddLink("unlisted", "target").dataList = 2;
    Fix(root.AddFile("fixed", "fixed").data, kInSession, 300);
    compilation.rollback = &root.AddFile("rollback", "rollback");
    const Bytes first = Image();

    EXPECT_TRUE(SameBytes(ReadImage(generator), first));
    EXPECT_TRUE(SameBytes(Image(), first));
    const Bytes moved = Image(777);
    EXPECT_TRUE(SameBytes(Image(), first));
    generator.End();
    generator.FirstTransferItem(0)->SetCDPos(777);
    EXPECT_TRUE(SameBytes(MakeImage(generator, compilation), moved));
}

TEST_F(IsoLayout, ThatFailsAtANewPositionIsReportedAndDeliversNothing) {
    Fix(root.AddFile("earlier", "session").data, kAbsolute, 1016);
    CTransferItem& item = PreparedItem();
    item.SetCDPos(1000);
    EXPECT_THAT(TakeFatalErrors(), Contains(IsError(0, "sector 1000")));
    EXPECT_THAT(ReadTrack(item).bytes, IsEmpty());
    EXPECT_THAT(TakeFatalErrors(), Not(IsEmpty()));
}

TEST_F(IsoLayout, TellsInSector15WhereTheHostsOwnFilesAre) {
    const auto signedChunk = [](Bytes payload) {
        Bytes chunk = payload + "VESK" + BytesOf(BigEndian<std::uint32_t>(payload.size() + 8));
        LittleEndian<std::uint32_t> check;
        GenEDC(reinterpret_cast<unsigned char*>(chunk.data()), chunk.size(), &check);
        return chunk.replace(payload.size(), 4, BytesOf(check));
    };
    const auto number = [](std::uint32_t value) {
        return BytesOf(LittleEndian<std::uint32_t>(value));
    };
    UsePlainNamesOnly();
    root.AddFile("a", "a");
    MemoryItem& info = root.AddFile("long_info_name.dat", "information");
    // In neither the tree nor a list.
    MemoryItem outside;
    MemoryItem& rollback = outside.AddFile("rollback", "rollback");
    compilation.multiSessionInfo = &info;
    compilation.rollback = &rollback;
    compilation.nextWritableAddress = 100;
    Recorder recorder(kSectorSize, kMediumAlignsSessions);
    PreparedItem(&recorder.settings).SetCDPos(64);

    const Volume volume(ReadImage(generator), 64);
    EXPECT_EQ(volume.Sector(15),
              signedChunk("\x0CLONG_INFO_NA" + number(info.data.start) + number(11) + Bytes(3, 0)) +
                  signedChunk(number(rollback.data.start) + number(128)) + Hex("04 03 02 01") +
                  Bytes(2048 - 52, 0));
    EXPECT_EQ(volume.Read(info.data.start, 11), "information");
    EXPECT_EQ(volume.Read(rollback.data.start, 8), "rollback");
    EXPECT_THAT(volume.Find("A;1").SystemUse(), HasSubstr("LONG_INFO_NAME.DAT;1"));

    compilation.multiSessionInfo = nullptr;
    rollback.data.bytes->clear();
    EXPECT_EQ(Volume(Image()).Sector(15).substr(0, 48),
              Bytes(32, 0) + signedChunk(number(0) + number(100)));
}

}  // namespace
}  // namespace vesk::test
