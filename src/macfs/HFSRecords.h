// The records of an HFS volume, as in Inside Macintosh: Files, chapter 2.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "common/Endian.h"

namespace vesk {

// The unit of the master directory block's places and of the partition map.
inline constexpr int kLogicalBlockSize = 512;
// A volume begins with two boot blocks and the master directory block or volume header.
inline constexpr int kBootBlocksSize = 2 * kLogicalBlockSize;
// Comes to 1536 bytes.
inline constexpr int kVolumeHeadSize = kBootBlocksSize + kLogicalBlockSize;

// The drSigWord of the master directory block.
inline constexpr std::uint16_t kHFSSignature = 0x4244;  // "BD"

// Single bits, to be combined. They serve the 16-bit drAtrb and, with the same values, the 32-bit
// attributes of the HFS Plus volume header.
enum VolumeAttributes : std::uint16_t {
    kVolumeUnmounted = 0x0100,
    kVolumeHasSparedBlocks = 0x0200,
    kVolumeLockedBySoftware = 0x8000,
};

// The root folder has the ID 2 and names 1 as its parent, although no folder has that ID. Files
// and folders of the user start at 16, because the numbers between are kept for the file system's
// own files.
enum CatalogNodeID : std::uint32_t {
    kRootParentID = 1,
    kRootFolderID = 2,
    kFirstUserID = 16,
};

// Bits for fdFlags of a file and frFlags of a folder.
enum FinderFlags : std::uint16_t {
    kFinderHasBeenInited = 0x0100,
    kFinderInvisible = 0x4000,
};

constexpr std::uint32_t FourCharacterCode(std::string_view text) {
    std::uint32_t code = 0;
    // The first character ends up in the highest byte: "TEXT" gives 0x54455854. A shorter text
    // fills only the low bytes, and of a longer one the last four characters remain. The character
    // is unsigned because a negative one would set all the bits above it.
    for (const unsigned char character : text) code = code << 8 | character;
    return code;
}

// A length byte and room for so many characters.
template <std::size_t Room>
struct PascalString {
    // Cuts a longer text.
    void Set(std::string_view text) {
        // With room for 31, a text of 40 characters is stored as its first 31.
        length = std::min(text.size(), Room);
        // Only the characters in use are written. What lies behind them stays as it was, so the
        // record should be zeroed beforehand.
        std::copy_n(text.begin(), length, characters);
    }

    // One byte, so Room may not exceed 255.
    std::uint8_t length;
    char characters[Room];
};

// The vertical coordinate comes first, which matters when a Point is initialized by position.
struct Point {
    BigEndian<std::int16_t> v;
    BigEndian<std::int16_t> h;
};
static_assert(sizeof(Point) == 4);

struct Rect {
    BigEndian<std::int16_t> top;
    BigEndian<std::int16_t> left;
    BigEndian<std::int16_t> bottom;
    BigEndian<std::int16_t> right;
};
static_assert(sizeof(Rect) == 8);

// Has the same size as DInfo, and its flags and location lie at the same offsets, 8 and 10.
struct FInfo {
    BigEndian<std::uint32_t> fdType;
    BigEndian<std::uint32_t> fdCreator;
    BigEndian<std::uint16_t> fdFlags;
    Point fdLocation;
    BigEndian<std::int16_t> fdFldr;
};
static_assert(sizeof(FInfo) == 16);

struct FXInfo {
    BigEndian<std::int16_t> fdIconID;
    BigEndian<std::int16_t> fdUnused[3];
    std::int8_t fdScript;
    std::int8_t fdXFlags;
    BigEndian<std::int16_t> fdComment;
    BigEndian<std::int32_t> fdPutAway;
};
static_assert(sizeof(FXInfo) == 16);

struct DInfo {
    Rect frRect;
    BigEndian<std::uint16_t> frFlags;
    Point frLocation;
    BigEndian<std::int16_t> frView;
};
static_assert(sizeof(DInfo) == 16);

// Matches FXInfo in size and, from the script at offset 8 on, in layout.
struct DXInfo {
    Point frScroll;
    BigEndian<std::int32_t> frOpenChain;
    std::int8_t frScript;
    std::int8_t frXFlags;
    BigEndian<std::int16_t> frComment;
    BigEndian<std::int32_t> frPutAway;
};
static_assert(sizeof(DXInfo) == 16);

// Block numbers of 16 bits limit a volume to 65535 allocation blocks: with 512 bytes each that is
// just under 32 MiB, so larger volumes need larger blocks.
struct HFSExtentDescriptor {
    BigEndian<std::uint16_t> startBlock;
    BigEndian<std::uint16_t> blockCount;
};
static_assert(sizeof(HFSExtentDescriptor) == 4);

using HFSExtentRecord = HFSExtentDescriptor[3];

// Several 32-bit fields lie at offsets that are not multiples of four, drCrDate at 2 for one. The
// assertion on 162 bytes thus also proves that no padding has crept in.
struct HFSMasterDirectoryBlock {
    BigEndian<std::uint16_t> drSigWord;
    BigEndian<std::uint32_t> drCrDate;
    BigEndian<std::uint32_t> drLsMod;
    BigEndian<std::uint16_t> drAtrb;
    BigEndian<std::uint16_t> drNmFls;
    BigEndian<std::uint16_t> drVBMSt;
    BigEndian<std::uint16_t> drAllocPtr;
    BigEndian<std::uint16_t> drNmAlBlks;
    BigEndian<std::uint32_t> drAlBlkSiz;
    BigEndian<std::uint32_t> drClpSiz;
    BigEndian<std::uint16_t> drAlBlSt;
    BigEndian<std::uint32_t> drNxtCNID;
    BigEndian<std::uint16_t> drFreeBks;
    PascalString<27> drVN;
    BigEndian<std::uint32_t> drVolBkUp;
    BigEndian<std::uint16_t> drVSeqNum;
    BigEndian<std::uint32_t> drWrCnt;
    BigEndian<std::uint32_t> drXTClpSiz;
    BigEndian<std::uint32_t> drCTClpSiz;
    BigEndian<std::uint16_t> drNmRtDirs;
    BigEndian<std::uint32_t> drFilCnt;
    BigEndian<std::uint32_t> drDirCnt;
    BigEndian<std::uint32_t> drFndrInfo[8];
    // These two took the place of the cache sizes drVCSize, drVBMCSize and drCtlCSize.
    BigEndian<std::uint16_t> drEmbedSigWord;
    // Start and length of the embedded HFS Plus volume, counted in allocation blocks of the HFS
    // wrapper around it.
    HFSExtentDescriptor drEmbedExtent;
    BigEndian<std::uint32_t> drXTFlSize;
    HFSExtentRecord drXTExtRec;
    BigEndian<std::uint32_t> drCTFlSize;
    HFSExtentRecord drCTExtRec;
};
static_assert(sizeof(HFSMasterDirectoryBlock) == 162);

// Begins every node of a tree, whatever its kind. The links join nodes of the same level by
// number, with 0 for none. Kind is based on int8_t so that it takes one byte and a leaf is stored
// as 0xFF.
struct BTNodeDescriptor {
    enum Kind : std::int8_t { kLeaf = -1, kIndex = 0, kHeader = 1, kMap = 2 };

    BigEndian<std::uint32_t> fLink;
    BigEndian<std::uint32_t> bLink;
    Kind kind;
    std::uint8_t height;
    BigEndian<std::uint16_t> numRecords;
    BigEndian<std::uint16_t> reserved;
};
static_assert(sizeof(BTNodeDescriptor) == 14);

// Serves HFS and HFS Plus alike. The attributes tell them apart: with kBigKeys the length before
// each key has 16 bits instead of 8, and with kVariableIndexKeys index keys need not be of maximum
// length. HFS sets neither.
struct BTHeaderRec {
    enum Attributes : std::uint32_t { kBigKeys = 2, kVariableIndexKeys = 4 };

    BigEndian<std::uint16_t> treeDepth;
    BigEndian<std::uint32_t> rootNode;
    BigEndian<std::uint32_t> leafRecords;
    BigEndian<std::uint32_t> firstLeafNode;
    BigEndian<std::uint32_t> lastLeafNode;
    BigEndian<std::uint16_t> nodeSize;
    BigEndian<std::uint16_t> maxKeyLength;
    BigEndian<std::uint32_t> totalNodes;
    BigEndian<std::uint32_t> freeNodes;
    BigEndian<std::uint16_t> reserved1;
    BigEndian<std::uint32_t> clumpSize;
    std::uint8_t btreeType;
    std::uint8_t keyCompareType;
    BigEndian<std::uint32_t> attributes;
    BigEndian<std::uint32_t> reserved3[16];
};
static_assert(sizeof(BTHeaderRec) == 106);

inline constexpr std::size_t kLongestHFSName = 31;

// keyLength counts what follows it, at most 37 bytes. The name comes last, so a leaf key can end
// right after it.
struct HFSCatalogKey {
    std::uint8_t keyLength;
    std::uint8_t reserved;
    BigEndian<std::uint32_t> parentID;
    PascalString<kLongestHFSName> nodeName;
};
static_assert(sizeof(HFSCatalogKey) == 38);

// The number sits in the high byte, and the low byte is zero.
enum HFSRecordType : std::uint16_t {
    kHFSFolderRecord = 0x0100,
    kHFSFileRecord = 0x0200,
    kHFSFolderThreadRecord = 0x0300,
};

// The 16-bit valence is why the HFS form limits a folder to 65535 items.
struct HFSCatalogFolder {
    BigEndian<std::uint16_t> recordType;
    BigEndian<std::uint16_t> flags;
    BigEndian<std::uint16_t> valence;
    BigEndian<std::uint32_t> folderID;
    BigEndian<std::uint32_t> createDate;
    BigEndian<std::uint32_t> modifyDate;
    BigEndian<std::uint32_t> backupDate;
    DInfo userInfo;
    DXInfo finderInfo;
    BigEndian<std::uint32_t> reserved[4];
};
static_assert(sizeof(HFSCatalogFolder) == 70);

// Sizes come in pairs: the logical one is the fork's length in bytes, the physical one the space
// of its blocks. With blocks of 4096, a fork of 5000 bytes in two blocks has 8192 as its physical
// size.
struct HFSCatalogFile {
    BigEndian<std::uint16_t> recordType;
    std::uint8_t flags;
    std::int8_t fileType;
    FInfo userInfo;
    BigEndian<std::uint32_t> fileID;
    BigEndian<std::uint16_t> dataStartBlock;
    BigEndian<std::uint32_t> dataLogicalSize;
    BigEndian<std::uint32_t> dataPhysicalSize;
    BigEndian<std::uint16_t> rsrcStartBlock;
    BigEndian<std::uint32_t> rsrcLogicalSize;
    BigEndian<std::uint32_t> rsrcPhysicalSize;
    BigEndian<std::uint32_t> createDate;
    BigEndian<std::uint32_t> modifyDate;
    BigEndian<std::uint32_t> backupDate;
    FXInfo finderInfo;
    BigEndian<std::uint16_t> clumpSize;
    HFSExtentRecord dataExtents;
    HFSExtentRecord rsrcExtents;
    BigEndian<std::uint32_t> reserved;
};
static_assert(sizeof(HFSCatalogFile) == 102);

// Leads from a folder's ID back to its parent and name. The name field is never shortened, unlike
// that of HFSPlusCatalogThread.
struct HFSCatalogThread {
    BigEndian<std::uint16_t> recordType;
    BigEndian<std::uint32_t> reserved[2];
    BigEndian<std::uint32_t> parentID;
    PascalString<kLongestHFSName> nodeName;
};
static_assert(sizeof(HFSCatalogThread) == 46);

}  // namespace vesk
