/*
 * Supplies the two invisible desktop files of a volume: their catalog entries, and the bytes that
 * fill them. The database is a ready-made B-tree of two nodes, a header and one leaf with three
 * icon records, copied from structs laid out exactly as on disk. The other file takes its content
 * from an icon file on the host.
 */
#include "macfs/DesktopDatabase.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "macfs/BTreeNode.h"

namespace vesk {
namespace {

constexpr std::uint32_t kNodeSize = 512;
constexpr std::uint32_t kMaxKeyLength = 37;
constexpr std::uint32_t kLeafNode = 1;
constexpr std::uint32_t kUsedNodes = 2;
constexpr std::uint16_t kRecordsPerNode = 3;
constexpr std::uint16_t kHeaderKindAndHeight = 0x0100;
constexpr std::uint16_t kLeafKindAndHeight = 0xFF01;
constexpr std::uint8_t kDesktopBTreeType = 0xFF;
constexpr std::uint32_t kKeyDescriptor = 0x020A0100;
constexpr std::uint16_t kIconKey = 0x0B01;

// Offsets are stored from the end of a node, so that of the free space comes first.
struct HeaderNode {
    _ADD_BLOCK_HEADER descriptor;
    _ADD_FIRST_SYSTEM_RECORD header;
    _ADD_SECOND_SYSTEM_RECORD userData;
    unsigned char map[256];
    BigEndian<std::uint16_t> offsets[kRecordsPerNode + 1];
};
// The struct is copied out byte for byte, so its size has to be that of a node.
static_assert(sizeof(HeaderNode) == kNodeSize);

struct LeafNode {
    _ADD_BLOCK_HEADER descriptor;
    _ADD_ICON icons[kRecordsPerNode];
    unsigned char free[424];
    BigEndian<std::uint16_t> offsets[kRecordsPerNode + 1];
};
static_assert(sizeof(LeafNode) == kNodeSize);

// The last two numbers of each icon run on from record to record: 0 + 2 = 2, and 2 + 0x0100 =
// 0x0102. A change to one length shifts the starts after it.
constexpr LeafNode kLeaf{
    {0, 0, kLeafKindAndHeight, kRecordsPerNode, 0},
    {{kIconKey, FourCharacterCode("atco"), FourCharacterCode("atco"), 0xFE, {}, 0, 2},
     {kIconKey, FourCharacterCode("VAPI"), FourCharacterCode("VESK"), 0x01, {}, 2, 0x0100},
     {kIconKey, FourCharacterCode("VAPI"), FourCharacterCode("VOLM"), 0xFD, {}, 0x0102, 0x0010}},
    {},
    {offsetof(LeafNode, free), offsetof(LeafNode, icons[2]), offsetof(LeafNode, icons[1]),
     offsetof(LeafNode, icons[0])}};

HeaderNode HeaderNodeOf(std::uint32_t totalNodes) {
    // The map reaches up to the offsets, so the free space begins at the offsets themselves and is
    // empty.
    HeaderNode node{{0, 0, kHeaderKindAndHeight, kRecordsPerNode, 0},
                    {},
                    {{kKeyDescriptor}},
                    {},
                    {offsetof(HeaderNode, offsets), offsetof(HeaderNode, map),
                     offsetof(HeaderNode, userData), offsetof(HeaderNode, header)}};
    _ADD_FIRST_SYSTEM_RECORD& header = node.header;
    header.treeDepth = 1;
    header.rootNode = header.firstLeafNode = header.lastLeafNode = kLeafNode;
    header.leafRecords = kRecordsPerNode;
    // Two 16-bit fields in one: 512 and 37 give 0x02000025.
    header.nodeSizeAndKeyLength = kNodeSize << 16 | kMaxKeyLength;
    header.totalNodes = totalNodes;
    header.freeNodes = totalNodes - kUsedNodes;
    header.clumpSize = kNodeSize;
    header.btreeType = kDesktopBTreeType;
    MarkUsed(node.map, kUsedNodes);
    return node;
}

CatalogEntry DesktopFile(const char* name, const char* type, std::uint32_t date) {
    CatalogEntry entry;
    entry.name = name;
    entry.date = date;
    entry.type = FourCharacterCode(type);
    entry.creator = FourCharacterCode("DMGR");
    entry.finderFlags = kFinderInvisible;
    entry.forks[kDataFork].length = kUsedNodes * kNodeSize;
    return entry;
}

}  // namespace

const char kDesktopIconFile[] = VESK_DESKTOP_ICON_FILE;

std::vector<CatalogEntry> DesktopFileEntries(std::uint32_t date) {
    std::vector files{DesktopFile("Desktop DB", "BTFL", date),
                      DesktopFile("Desktop DF", "DTFL", date)};
    // Applies to "Desktop DF", which must therefore stay last.
    files.back().hasBackupDate = false;
    return files;
}

void AddBlocksToDTDB(std::span<unsigned char> file) {
    // The buffer needs room for at least two nodes, and may be longer than the entry's 1024 bytes:
    // 4096 bytes make 8 nodes, 6 of them free. Bytes behind the leaf are left as they were.
    const HeaderNode header = HeaderNodeOf(file.size() / kNodeSize);
    std::memcpy(file.data(), &header, sizeof header);
    std::memcpy(&file[kLeafNode * kNodeSize], &kLeaf, sizeof kLeaf);
}

void DumpIconBmpToDTDF(std::span<unsigned char> file, const char* iconFile) {
    std::FILE* icons = std::fopen(iconFile, "rbe");
    // Without an icon file the buffer stays as it came.
    if (!icons) return;
    // A short read alone is fine, as the icons may be smaller than the buffer. Only after a read
    // error is everything zeroed, so that no partial data remains.
    if (std::fread(file.data(), 1, file.size(), icons) < file.size() && std::ferror(icons)) {
        std::ranges::fill(file, 0);
    }
    std::fclose(icons);
}

}  // namespace vesk
