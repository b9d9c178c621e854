// The records that HFS Plus has of its own, as in Technical Note TN1150.
#pragma once

#include "macfs/HFSRecords.h"

namespace vesk {

// Stands at the place where an HFS volume has kHFSSignature, so the first two bytes of the header
// tell the formats apart.
inline constexpr std::uint16_t kHFSPlusSignature = 0x482B;  // "H+"
inline constexpr std::uint16_t kHFSPlusVersion = 4;
inline constexpr std::size_t kLongestHFSPlusName = 255;

// The length counts 16-bit units, not bytes. Keys and threads in leaf nodes are cut behind the
// last unit in use, so this must remain their last field.
struct HFSUniStr255 {
    BigEndian<std::uint16_t> length;
    BigEndian<std::uint16_t> unicode[kLongestHFSPlusName];
};
static_assert(sizeof(HFSUniStr255) == 512);

// Start and count have 32 bits, against 16 in HFSExtentDescriptor, so a volume can have far more
// blocks and keep them small.
struct HFSPlusExtentDescriptor {
    BigEndian<std::uint32_t> startBlock;
    BigEndian<std::uint32_t> blockCount;
};
static_assert(sizeof(HFSPlusExtentDescriptor) == 8);

// ForkOfOneExtent fills this by position, so the order of the fields matters to the code as well
// as to the disk. The logical size is a 64-bit number in two halves.
struct HFSPlusForkData {
    BigEndian<std::uint32_t> logicalSizeHigh;
    BigEndian<std::uint32_t> logicalSizeLow;
    BigEndian<std::uint32_t> clumpSize;
    BigEndian<std::uint32_t> totalBlocks;
    HFSPlusExtentDescriptor extents[8];
};
static_assert(sizeof(HFSPlusForkData) == 80);

constexpr HFSPlusForkData ForkOfOneExtent(std::uint32_t length, std::uint32_t clumpSize,
                                          HFSPlusExtentDescriptor extent) {
    // The high half of the size is zero because the length has only 32 bits, which keeps a fork
    // below 4 GiB. The block total is that of the single extent, and the other seven extents
    // become zero, which marks them as unused.
    return {0, length, clumpSize, extent.blockCount, {extent}};
}

// The catalog records built from entries leave all of this zero.
struct HFSPlusPermissions {
    BigEndian<std::uint32_t> ownerID;
    BigEndian<std::uint32_t> groupID;
    BigEndian<std::uint32_t> permissions;
    BigEndian<std::uint32_t> specialDevice;
};
static_assert(sizeof(HFSPlusPermissions) == 16);

// Fills exactly one logical block: 80 bytes of numbers, 32 of Finder information and five forks of
// 80. A field added or widened would shift the forks and break the assertion.
struct HFSPlusVolumeHeader {
    BigEndian<std::uint16_t> signature;
    BigEndian<std::uint16_t> version;
    BigEndian<std::uint32_t> attributes;
    BigEndian<std::uint32_t> lastMountedVersion;
    BigEndian<std::uint32_t> reserved;
    BigEndian<std::uint32_t> createDate;
    BigEndian<std::uint32_t> modifyDate;
    BigEndian<std::uint32_t> backupDate;
    BigEndian<std::uint32_t> checkedDate;
    BigEndian<std::uint32_t> fileCount;
    BigEndian<std::uint32_t> folderCount;
    BigEndian<std::uint32_t> blockSize;
    BigEndian<std::uint32_t> totalBlocks;
    BigEndian<std::uint32_t> freeBlocks;
    BigEndian<std::uint32_t> nextAllocation;
    BigEndian<std::uint32_t> rsrcClumpSize;
    BigEndian<std::uint32_t> dataClumpSize;
    BigEndian<std::uint32_t> nextCatalogID;
    BigEndian<std::uint32_t> writeCount;
    BigEndian<std::uint32_t> encodingsBitmapHigh;
    BigEndian<std::uint32_t> encodingsBitmapLow;
    std::uint8_t finderInfo[32];
    HFSPlusForkData allocationFile;
    HFSPlusForkData extentsFile;
    HFSPlusForkData catalogFile;
    HFSPlusForkData attributesFile;
    HFSPlusForkData startupFile;
};
static_assert(sizeof(HFSPlusVolumeHeader) == 512);

// keyLength does not count its own 2 bytes, so the longest key says 516. It is 16 bits wide, which
// the B-tree header must announce with kBigKeys. The parent ID directly after it lies at offset 2,
// so BigEndian must not bring any alignment with it.
struct HFSPlusCatalogKey {
    BigEndian<std::uint16_t> keyLength;
    BigEndian<std::uint32_t> parentID;
    HFSUniStr255 nodeName;
};
static_assert(sizeof(HFSPlusCatalogKey) == 518);

// Not interchangeable with HFSRecordType, which holds the same numbers in the high byte: a folder
// is 1 here and 0x0100 there.
enum HFSPlusRecordType : std::uint16_t {
    kHFSPlusFolderRecord = 1,
    kHFSPlusFileRecord = 2,
    kHFSPlusFolderThreadRecord = 3,
    kHFSPlusFileThreadRecord = 4,
};

struct HFSPlusCatalogFolder {
    BigEndian<std::uint16_t> recordType;
    BigEndian<std::uint16_t> flags;
    BigEndian<std::uint32_t> valence;
    BigEndian<std::uint32_t> folderID;
    BigEndian<std::uint32_t> createDate;
    BigEndian<std::uint32_t> contentModDate;
    BigEndian<std::uint32_t> attributeModDate;
    BigEndian<std::uint32_t> accessDate;
    BigEndian<std::uint32_t> backupDate;
    HFSPlusPermissions permissions;
    DInfo userInfo;
    DXInfo finderInfo;
    BigEndian<std::uint32_t> textEncoding;
    BigEndian<std::uint32_t> reserved;
};
static_assert(sizeof(HFSPlusCatalogFolder) == 88);

struct HFSPlusCatalogFile {
    BigEndian<std::uint16_t> recordType;
    BigEndian<std::uint16_t> flags;
    BigEndian<std::uint32_t> reserved1;
    BigEndian<std::uint32_t> fileID;
    BigEndian<std::uint32_t> createDate;
    BigEndian<std::uint32_t> contentModDate;
    BigEndian<std::uint32_t> attributeModDate;
    BigEndian<std::uint32_t> accessDate;
    BigEndian<std::uint32_t> backupDate;
    HFSPlusPermissions permissions;
    FInfo userInfo;
    FXInfo finderInfo;
    BigEndian<std::uint32_t> textEncoding;
    BigEndian<std::uint32_t> reserved2;
    HFSPlusForkData dataFork;
    HFSPlusForkData resourceFork;
};
static_assert(sizeof(HFSPlusCatalogFile) == 248);

// Its size is that of the longest name; a record on the disk is as short as its name allows. The
// parent ID and name are those of the file or folder that the thread leads to.
struct HFSPlusCatalogThread {
    BigEndian<std::uint16_t> recordType;
    BigEndian<std::int16_t> reserved;
    BigEndian<std::uint32_t> parentID;
    HFSUniStr255 nodeName;
};
static_assert(sizeof(HFSPlusCatalogThread) == 520);

}  // namespace vesk
