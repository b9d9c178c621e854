/*
 * Checks how a host's file becomes a boot image: unchanged, or wrapped into a partitioned disk
 * with a root sector if a hard disk is emulated. Fake files with chosen lengths and faults go into
 * a CBootImageItem, ImageOf reads the result through a CForkReader, and the bytes are compared
 * with values written out here. The boot catalog and the root sector are also tested by
 * themselves, and the last tests start the finished disk. Errors are filed outside the item, so a
 * test that expects some takes them after building it.
 */
#include <gmock/gmock.h>

#include <cerrno>

#include "common/Fork.h"
#include "isofs/boot/BootImageItem.h"
#include "isofs/boot/RootSector.h"
#include "support/Errors.h"
#include "support/MemoryFile.h"
#include "support/Qemu.h"
#include "vesk/Compilation.h"

namespace vesk::test {
namespace {

using namespace std::string_literals;
using testing::EndsWith;
using testing::HasSubstr;
using testing::IsEmpty;

constexpr long long kSector = kDiskSectorSize;
constexpr std::uint8_t kHardDisk = CBootCatalog::Entry::kHardDiskEmulation;

CBootCatalog::Entry EntryFor(std::uint8_t mediaType) {
    CBootCatalog::Entry entry{};
    entry.mediaType = mediaType;
    return entry;
}

// The limit keeps the disks around a HugeFile, which can have more than 8 GB, from being read
// whole. The '?' would betray bytes that the reader left untouched.
Bytes ImageOf(CFileItem& item, long long limit = 1LL << 30) {
    Bytes image(std::min(item.dataLength(), limit), '?');
    CForkReader reader(item, kDataFork, {"../../Isofs/BootImageItem", 1});
    EXPECT_EQ(reader.Read(reinterpret_cast<unsigned char*>(image.data()), image.size()),
              CForkReader::kGood);
    return image;
}

Bytes DiskAround(const Bytes& volume, const char* message = "",
                 const CRootSectorPatch* patch = nullptr) {
    // Short reads, so that the boot sector and its patch come in pieces.
    MemoryFile file(volume);
    file.faults.largestRead = 27;
    CBootImageItem item(&file, EntryFor(kHardDisk), message, patch);
    return ImageOf(item);
}

// Random bytes except for the two places where FAT boot sectors name their file system, offset 54
// for FAT12 and FAT16 and offset 82 for FAT32. The length must be at least 82, or replace()
// throws.
Bytes Volume(long long length, const char* name = "FAT12", const char* fat32Name = "     ") {
    return RandomBytes(length).replace(54, 5, name).replace(82, 5, fat32Name);
}

// Claims any length, and has only a boot sector.
struct HugeFile : MemoryFile {
    explicit HugeFile(long long length) : MemoryFile(Volume(kSector)), length(length) {}
    int GetLength(long long* out) override {
        *out = length;
        return 0;
    }

    long long length;
};

struct Patch : CRootSectorPatch {
    Patch(std::uint32_t offset, Bytes bytes) : offset(offset), bytes(std::move(bytes)) {}
    std::uint32_t GetOffset() const override { return offset; }
    // Points into `bytes`, so the patch has to outlive the item that uses it.
    const unsigned char* GetData() const override {
        return reinterpret_cast<const unsigned char*>(bytes.data());
    }
    std::uint32_t GetSize() const override { return bytes.size(); }

    std::uint32_t offset;
    Bytes bytes;
};

TEST(BootCatalog, CountsItsEntriesUnlessTheyOverrunTheSector) {
    const struct {
        std::vector<std::pair<int, int>> sections;  // Indicator and number of entries.
        // 64 entries of 32 bytes fill the sector. Two come before the sections, and each section
        // adds its header and its entries, so {0x91, 61} gives 2 + 1 + 61 = 64. The indicator 0x91
        // ends the list, and what follows is not counted. After 0x90 another header is looked for,
        // which is why {0x90, 61} overruns. A count of 256 has a low byte of 0 and is caught only
        // if the high byte is read too.
        int entries;
    } cases[] = {
        {{}, 2},
        {{{0x91, 3}, {0x90, 1}}, 6},
        {{{0x90, 1}, {0x91, 2}}, 7},
        {{{0x90, 1}}, 4},
        {{{0x91, 61}}, 64},
        {{{0x90, 61}}, -1},
        {{{0x91, 62}}, -1},
        {{{0x90, 256}}, -1},
    };
    for (const auto& [sections, entries] : cases) {
        CBootCatalog catalog{};
        int offset = 0;
        for (const auto& [indicator, count] : sections) {
            catalog.sections[offset] = indicator;
            catalog.sections[offset + 2] = count;
            catalog.sections[offset + 3] = count >> 8;
            // The next header stands behind the entries of this section. A section that overruns
            // is the last of its row, so nothing is written at an offset outside the catalog.
            offset += 32 + 32 * count;
        }
        EXPECT_EQ(catalog.size(kSectorSize), entries);
    }
}

TEST(BootImage, IsTheHostsFileUnlessAHardDiskIsEmulated) {
    for (const int mediaType : {0, 2, 5}) {
        MemoryFile file(Volume(100 + 1000 * mediaType));
        CBootImageItem item(&file, EntryFor(mediaType), "unused", nullptr);
        EXPECT_EQ(item.GetLastException(), 0);
        EXPECT_TRUE(SameBytes(ImageOf(item), file.Contents()));
        // The second reading has to start from the beginning again.
        EXPECT_TRUE(SameBytes(ImageOf(item), file.Contents()));
    }
}

TEST(BootImage, IsRefusedIfTheFileIsMissingEmptyOrUnreadable) {
    MemoryFile empty, locked("boot"), damaged(Volume(1000)), lengthless("boot");
    locked.faults.status = EACCES;
    // The fault lies at byte 100, and the item is refused for media type 0 as well, so the
    // constructor reads the file's beginning even when the image is passed on unchanged.
    damaged.faults.failsAt = 100;
    lengthless.faults.lengthFails = true;
    HugeFile shrunk(1000);
    // The position is still 0, so this empties the file, while GetLength goes on claiming 1000
    // bytes.
    shrunk.SetEndOfFile();

    const std::vector<PFile*> files{nullptr, &empty, &locked, &damaged, &lengthless, &shrunk};
    for (std::size_t i = 0; i < files.size(); ++i) {
        for (const int mediaType : {0, 4}) {
            CBootImageItem item(files[i], EntryFor(mediaType), "", nullptr);
            EXPECT_EQ(item.GetLastException(), CBootImageItem::kFileIO) << i;
            EXPECT_EQ(item.GetPFile(), nullptr);
        }
    }
}

TEST(BootImage, IsAHiddenItemThatAsksToBeCachedWhileSmall) {
    // The threshold is 3 MB: 3,145,727 bytes are cached, 3,145,728 are not.
    HugeFile small((3 << 20) - 1), large(3 << 20);
    EXPECT_EQ(CBootImageItem(&large, EntryFor(0), "", nullptr).isCached(), 0);
    CBootImageItem item(&small, EntryFor(0), "", nullptr);
    EXPECT_EQ(item.isCached(), 1);
    EXPECT_TRUE(item.IsItem(kBootImageItemKind) && !item.IsItem(kISO9660ItemKind));
    // IsItem answers differently through a const reference: only there does the item also pass for
    // one of the ISO 9660 kind.
    const CItem& constant = item;
    EXPECT_TRUE(constant.IsItem(kBootImageItemKind) && constant.IsItem(kISO9660ItemKind));
    EXPECT_EQ(item.flags(), kHiddenItem);
}

TEST(BootImage, ClosesTheHostsFileWithItsLastCloneUnlessToldToForgetIt) {
    struct CountingFile : MemoryFile {
        using MemoryFile::MemoryFile;
        int CloseFile() override { return ++timesClosed, 0; }
        int timesClosed = 0;
    } file(Volume(1000));

    // Both temporaries die at the end of their statements. The first has forgotten the file, and
    // the second leaves it to the clone, so neither closes it.
    CBootImageItem(&file, EntryFor(kHardDisk), "", nullptr).ForgetHostFile();
    std::unique_ptr<CFileSystemItem> clone(
        CBootImageItem(&file, EntryFor(kHardDisk), "", nullptr).clone());
    EXPECT_EQ(file.timesClosed, 0);
    EXPECT_TRUE(SameBytes(ImageOf(*clone->getDataRef()), DiskAround(file.Contents())));
    // Only what the destruction of the clone does is to be counted.
    file.timesClosed = 0;
    clone.reset();
    EXPECT_EQ(file.timesClosed, 1);
}

TEST(EmulatedDisk, HoldsTheVolumeBetweenZerosAndTellsItTheGeometry) {
    Bytes volume = Volume(2880 * kSector + 7);
    const Bytes disk = DiskAround(volume);
    // The active partition runs from head 1, sector 1, cylinder 0 to head 63, sector 32, cylinder
    // 1. It begins at sector 32 and has 0xFE0 = 4064 sectors, two cylinders of 64 x 32 less the 32
    // sectors in front.
    EXPECT_EQ(disk.substr(446, 66),
              Hex("80 01 01 00 01 3f 20 01 20 00 00 00 e0 0f 00 00") + Bytes(48, 0) + Hex("55 aa"));
    // The volume's boot sector is told of 32 sectors per track, 64 heads and 32 hidden sectors.
    volume.replace(24, 8, Hex("20 00 40 00 20 00 00 00"));
    EXPECT_TRUE(SameBytes(disk.substr(kSector),
                          Bytes(31 * kSector, 0) + volume + Bytes(1184 * kSector, 0)));
    EXPECT_THAT(TakeErrors(), IsEmpty());
}

TEST(EmulatedDisk, HasWholeCylindersThatThePartitionTableCanAddress) {
    const char* const kSmall = "20 00 40 00 20 00 00 00";
    const char* const kLarge = "3f 00 ff 00 3f 00 00 00";
    // The sum of volume and leading sectors must stay below the end of the last cylinder: 2015 +
    // 32 fits into 2048, but 2016 + 32 takes a second cylinder. Where 64 heads and 32 sectors
    // would need more than 1024 cylinders, the geometry changes to 255 heads and 63 sectors. Then
    // 2097120 + 63 sectors need 131 cylinders of 16065, which makes 2104515.
    const struct {
        long long imageSectors, diskSectors, firstSector;
        // Head, sector and cylinder as the partition table packs them, with the top two bits of
        // the cylinder in the sector byte. "3f e0 ff" is head 63, sector 32, cylinder 1023.
        const char* lastAddress;
        const char* bootSectorFields;
    } cases[] = {
        {2015, 2048, 32, "3f 20 00", kSmall},       {2016, 4096, 32, "3f 20 01", kSmall},
        {40960, 43008, 32, "3f 20 14", kSmall},     {2097119, 2097152, 32, "3f e0 ff", kSmall},
        {2097120, 2104515, 63, "fe 3f 82", kLarge}, {16450496, 16450560, 63, "fe ff ff", kLarge},
    };
    for (const auto& [imageSectors, diskSectors, first, lastAddress, fields] : cases) {
        SCOPED_TRACE(imageSectors);
        HugeFile file(imageSectors * kSector);
        CBootImageItem item(&file, EntryFor(kHardDisk), "", nullptr);
        EXPECT_EQ(item.dataLength(), diskSectors * kSector);
        // Ends with the boot sector of the volume, the only sector that a HugeFile can deliver.
        const Bytes disk = ImageOf(item, (first + 1) * kSector);
        EXPECT_EQ(disk.substr(446, 8), Hex("80 01 01 00 01") + Hex(lastAddress));
        EXPECT_EQ(LittleEndianAt(disk, 454, 4), first);
        EXPECT_EQ(LittleEndianAt(disk, 458, 4), diskSectors - first);
        EXPECT_EQ(disk.substr(first * kSector + 24, 8), Hex(fields));
    }
}

TEST(EmulatedDisk, IsRefusedBeyond1024Cylinders) {
    // The first is one sector more than the largest volume accepted above. The second would pass
    // for 100 sectors if the count were cut to 32 bits.
    for (const long long sectors : {16450497LL, (1LL << 32) + 100}) {
        HugeFile file(sectors * kSector);
        CBootImageItem item(&file, EntryFor(kHardDisk), "", nullptr);
        EXPECT_EQ(item.GetLastException(), CBootImageItem::kDiskTooLarge);
        const std::vector<FiledError> errors = TakeFatalErrors();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_THAT(errors[0].text, HasSubstr("1024 cylinders"));
    }
}

TEST(EmulatedDisk, TakesItsTypeFromTheBootSectorAndWarnsIfThatNamesNone) {
    // The name at offset 54 goes before the one at 82, but "FAT32" at offset 54 names no type,
    // even with the same name at 82. The last volume ends after 58 bytes, one short of the whole
    // first name.
    const std::pair<Bytes, int> cases[] = {
        {Volume(kSector, "FAT16", "FAT32"), 0x04},
        {Volume(kSector, "     ", "FAT32"), 0x0B},
        {Volume(kSector, "FAT32", "FAT32"), 0},
        {Volume(kSector).substr(0, 58), 0},
    };
    for (const auto& [volume, type] : cases) {
        const Bytes disk = DiskAround(volume);
        EXPECT_EQ(disk[450], type);
        // The geometry is written only into a boot sector that was recognized; any other volume
        // stays as it came.
        EXPECT_EQ(disk.substr(32 * kSector, volume.size()) == volume, type == 0);
        const std::vector<FiledError> errors = TakeErrors();
        ASSERT_EQ(errors.size(), type == 0 ? 1u : 0u);
        for (const FiledError& error : errors) {
            EXPECT_TRUE(error.code == kISO9660BootImageNotFAT && !error.fatal) << error;
        }
    }
}

// The boot catalog repeats it, so it is the type of the record as written, patch and all.
TEST(EmulatedDisk, GivesThePartitionTypeOfItsMasterBootRecord) {
    // Offset 450 is the type byte of the first partition entry, which begins at 446.
    const Patch ofTheType(450, "\x0E"), ofTheCode(0, Bytes(16, 'p'));
    for (const auto& [patch, type] : std::initializer_list<std::pair<const Patch*, int>>{
             {nullptr, 0x04}, {&ofTheCode, 0x04}, {&ofTheType, 0x0E}}) {
        MemoryFile file(Volume(kSector, "FAT16"));
        CBootImageItem item(&file, EntryFor(kHardDisk), "", patch);
        EXPECT_EQ(item.PartitionType(), type);
        EXPECT_EQ(ImageOf(item)[450], type);
    }
    MemoryFile file(Volume(kSector));
    EXPECT_EQ(CBootImageItem(&file, EntryFor(2), "", nullptr).PartitionType(), std::nullopt);
}

TEST(RootSector, KeepsItsTextsWhereHostsExpectThem) {
    const Bytes record = BytesOf(CRootSector());
    EXPECT_EQ(record.substr(64, 56), "Error loading operating system\0Missing operating system\0"s);
    // The banner begins at 232, and the flag 0xAA follows at 232 + 31 = 263. The 182 zeros are the
    // room for a message and end at 446, where the partition table begins.
    EXPECT_EQ(record.substr(232, 214), "Vesk Boot-Loader V3.0\r\n\n\0tolvo!\xAA"s + Bytes(182, 0));
}

TEST(RootSector, StoresALineOfTheMessageInTheCharactersOfTheBios) {
    const Bytes tooLong(100, 'x');
    // A message is cut to 80 characters, and a null one is stored as an empty line.
    const std::pair<const char*, Bytes> cases[] = {
        {nullptr, ""},
        {tooLong.c_str(), Bytes(80, 'x')},
        // The codes of two of these are themselves characters that get replaced.
        {"\xFC\xDF\xD1\xA7\xFF", "\x81\xE1\xA5\x15\xFF"},
    };
    for (const auto& [message, stored] : cases) {
        CRootSector record;
        record.SetBootMessage(message);
        // The five bytes beyond the text are the flag in front, which has turned from 0xAA to
        // 0x55, and the line ends with their zero behind it.
        EXPECT_EQ(BytesOf(record).substr(263, stored.size() + 5), "\x55" + stored + "\r\n\n\0"s);
        // Each message complements the flag, so a second one shows the banner again.
        record.SetBootMessage(message);
        EXPECT_EQ(BytesOf(record)[263], '\xAA');
    }
}

TEST(RootSector, TakesAsMuchOfAPatchAsFallsInsideIt) {
    const Bytes volume = Volume(kSector);
    const Bytes plain = DiskAround(volume);
    // The patch at 504 has 16 bytes, of which 8 fit before 512. At 0xFFFFFFF8 the end of the patch
    // wraps round to 8 in 32 bits, and still nothing may be taken.
    const std::pair<std::uint32_t, int> cases[] = {{440, 16}, {504, 8}, {512, 0}, {0xFFFFFFF8, 0}};
    for (const auto& [offset, taken] : cases) {
        const Patch patch(offset, Bytes(16, 'p'));
        const Bytes expected = taken ? Bytes(plain).replace(offset, taken, taken, 'p') : plain;
        EXPECT_TRUE(SameBytes(DiskAround(volume, "", &patch), expected)) << offset;
    }
}

TEST(BootCode, ShowsTheMessageAndStartsThePartition) {
    const Bytes disk = DiskAround(GreetingVolume(2880, "first", "last"), "Gr\xFC\xDF Gott");
    const BootResult result = BootHardDisk(disk);
    EXPECT_THAT(result.screen, EndsWith("\nGr\x81\xE1 Gott\nfirst\nlast\n"));
    // The volume must be started with the number of the first hard disk and with the entry it was
    // started from.
    EXPECT_EQ(result.drive, 0x80);
    EXPECT_EQ(result.partitionEntry, disk.substr(446, 16));
}

TEST(BootCode, SaysWhyItCannotGoOn) {
    const struct {
        int offset;
        const char* bytes;
        // Five resets are still tolerated, the sixth ends in an error.
        int resetsNeeded;
        const char* screen;
    } cases[] = {
        {263, "aa", 5, "Vesk Boot-Loader V3.0\nfirst\nlast\n"},
        {0, "", 6, "Error loading operating system\n"},
        {446, "00", 0, "No bootable disk\nError loading operating system\n"},
        {32 * kSector + 511, "00", 0, "Missing operating system\n"},
        {232, "57", 0, "Missing operating system\n"},
    };
    // Every case starts from this disk and replaces a byte or none. The flag at 263 brings back
    // the banner, 446 makes the partition inactive, and 32 * kSector + 511 spoils the signature of
    // the volume's boot sector. Changing the first letter of the banner at 232 also keeps the
    // volume from starting.
    const Bytes sound = DiskAround(GreetingVolume(64, "first", "last"), "message");
    for (const auto& [offset, bytes, resetsNeeded, screen] : cases) {
        const Bytes disk = Bytes(sound).replace(offset, Hex(bytes).size(), Hex(bytes));
        EXPECT_THAT(BootTroubledHardDisk(disk, resetsNeeded).screen, EndsWith("...\n"s + screen));
    }
}

}  // namespace
}  // namespace vesk::test
