#pragma once

#include <vector>

#include "macfs/CatalogTable.h"
#include "macfs/VolumeOutput.h"

namespace vesk {

// The catalog file of one tree, in either form. Its nodes are the header, the leaves in key order,
// the index levels from the bottom up, each from left to right, and the map nodes. Every node but
// the last of its level is as full as it can be.
class CCatalogBTree {
public:
    CCatalogBTree(const CatalogForm& form, const CCatalogTable::Root& root);

    std::span<CatalogEntry> Entries() { return m_table.Entries(); }
    // The bytes of the file if it takes whole units of that size.
    long long FileSize(std::uint32_t unitSize) const;
    // Writes that many bytes. Returns 0 or the first failure of the output.
    int CreateCatBTree(CVolumeOutput& output, const VolumeFacts& volume) const;

private:
    class CStage;

    // One level of the tree: the number of its first node, and where each node's first key stands
    // in key order.
    struct Level {
        std::uint32_t Size() const { return firstKeys.size(); }
        CBTreeNode::Links LinksOf(std::uint32_t index) const;

        std::uint32_t firstNode = 0;
        std::vector<std::uint32_t> firstKeys;
    };

    const CatalogForm& Form() const { return m_table.Form(); }
    Level PackLeaves() const;
    Level IndexLevelAbove(const Level& below) const;

    // The header and the leaves.
    std::uint32_t getNumOfCatalogNodes() const { return 1 + m_levels.front().Size(); }
    std::uint32_t NumOfCatIndexLevels() const { return m_levels.size() - 1; }
    // The header, the leaves and the index nodes.
    std::uint32_t TreeNodes() const { return m_levels.back().firstNode + 1; }
    std::uint32_t MapNodes(std::uint32_t unitSize) const;
    std::uint32_t NodesInFile(std::uint32_t usedNodes, std::uint32_t unitSize) const;

    CBTreeNode CreateHeaderNode(std::uint32_t unitSize) const;
    int AddNodeToCatBTree(CStage& stage, std::uint32_t leaf, const VolumeFacts& volume) const;
    int AddIndexNodeToCatBTree(CStage& stage, std::size_t level, std::uint32_t index) const;
    int WriteMapNode(CStage& stage, std::uint32_t index, std::uint32_t mapNodes) const;

    CCatalogTable m_table;
    std::vector<Level> m_levels;  // From the leaves to the root, which is alone on its level.
};

}  // namespace vesk
