// What the catalogs of HFS and HFS Plus do not have in common.
#pragma once

#include "macfs/BTreeNode.h"
#include "macfs/CatalogEntry.h"
#include "macfs/CatalogNames.h"

namespace vesk {

// What the records need to know of their volume.
struct VolumeFacts {
    std::uint32_t blockSize;
    std::uint32_t unitSize;   // Forks and B-tree files take whole units of so many bytes.
    std::uint32_t localDate;  // The volume's date on the local clock.
};

struct CatalogForm {
    std::size_t nodeSize;
    std::size_t pieceSize;  // Nodes are written out so many bytes at a time.
    std::uint32_t fanOut;
    std::uint16_t maxKeyLength;
    std::uint32_t attributes;
    std::size_t longestName;
    const NameOrder& nameOrder;
    std::uint32_t largestValence;
    bool hasFileThreads;

    // The room that a leaf keeps for the entry's key and data, and the record that fills it.
    // `subject` is the folder or file that a thread leads to, and otherwise the entry itself.
    std::size_t (*leafRecordSize)(const CatalogEntry& entry, const CatalogEntry& subject);
    void (*appendLeafRecord)(CBTreeNode& node, const CatalogEntry& entry,
                             const CatalogEntry& subject, const VolumeFacts& volume);
    // The key at its greatest length.
    void (*appendIndexKey)(CBTreeNode& node, const CatalogEntry& entry);
};

extern const CatalogForm kHFSCatalogForm;
extern const CatalogForm kHFSPlusCatalogForm;

// How many records, each a whole key and the number of a child, an index node holds.
template <typename Key>
constexpr std::uint32_t FanOutOf(std::size_t nodeSize) {
    return CBTreeNode::RoomIn(nodeSize) /
           (sizeof(Key) + sizeof(std::uint32_t) + CBTreeNode::kOffsetSize);
}

// How the Finder shows every folder.
inline constexpr DInfo kFolderWindow{{5, 5, 500, 650}, kFinderHasBeenInited, {0, 0}, 0};

constexpr FInfo FinderInfoOf(const CatalogEntry& file) {
    return {file.type, file.creator, file.finderFlags, {0, 0}, 0};
}

}  // namespace vesk
