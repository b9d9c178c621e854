// The Finder's desktop database: the invisible files "Desktop DB", a B-tree that says which icon
// belongs to which kind of file, and "Desktop DF", which holds the icons.
#pragma once

#include <span>
#include <vector>

#include "macfs/CatalogEntry.h"
#include "macfs/HFSRecords.h"

namespace vesk {

// The descriptor of a node.
struct _ADD_BLOCK_HEADER {
    BigEndian<std::uint32_t> forwardLink;
    BigEndian<std::uint32_t> backwardLink;
    BigEndian<std::uint16_t> kindAndHeight;
    BigEndian<std::uint16_t> recordCount;
    BigEndian<std::uint16_t> reserved;
};
static_assert(sizeof(_ADD_BLOCK_HEADER) == 14);

// The header record of the B-tree.
struct _ADD_FIRST_SYSTEM_RECORD {
    BigEndian<std::uint16_t> treeDepth;
    BigEndian<std::uint32_t> rootNode;
    BigEndian<std::uint32_t> leafRecords;
    BigEndian<std::uint32_t> firstLeafNode;
    BigEndian<std::uint32_t> lastLeafNode;
    BigEndian<std::uint32_t> nodeSizeAndKeyLength;
    BigEndian<std::uint32_t> totalNodes;
    BigEndian<std::uint32_t> freeNodes;
    BigEndian<std::uint16_t> reserved;
    BigEndian<std::uint32_t> clumpSize;
    std::uint8_t btreeType;
    std::uint8_t unused[69];
};
static_assert(sizeof(_ADD_FIRST_SYSTEM_RECORD) == 106);

// Its user data record.
struct _ADD_SECOND_SYSTEM_RECORD {
    BigEndian<std::uint32_t> words[32];
};
static_assert(sizeof(_ADD_SECOND_SYSTEM_RECORD) == 128);

// A leaf record: 12 bytes of key, and a place in "Desktop DF".
struct _ADD_ICON {
    BigEndian<std::uint16_t> keyLengthAndKind;
    BigEndian<std::uint32_t> creator;
    BigEndian<std::uint32_t> type;
    std::uint8_t tag;
    std::uint8_t unused[5];
    BigEndian<std::uint32_t> offset;
    BigEndian<std::uint16_t> size;
};
static_assert(sizeof(_ADD_ICON) == 22);

// Each takes one allocation unit.
inline constexpr int kDesktopFileCount = 2;

// Where an installation may keep the contents of "Desktop DF".
extern const char kDesktopIconFile[];

// The two files for a catalog, in the order in which they lie in the volume.
std::vector<CatalogEntry> DesktopFileEntries(std::uint32_t date);

// Both take the whole file, zeroed, and of a sector at least.
void AddBlocksToDTDB(std::span<unsigned char> file);
// Copies as much of the icon file as fits. If it cannot be read, the Finder shows its own icons.
void DumpIconBmpToDTDF(std::span<unsigned char> file, const char* iconFile);

}  // namespace vesk
