/*
 * Turns a sorted catalog table into a B-tree file and writes it node by node. The constructor
 * fixes the shape first: it packs records into leaves by size, then stacks index levels until one
 * holds a single node, so node numbers are known before a byte goes out. CreateCatBTree then sends
 * header, leaves, index levels and map nodes through a stage that gathers them into pieces. Links
 * and child numbers are computed from m_levels, not from what was written, so the order of writing
 * must match the numbering.
 */
#include "macfs/CatalogBTree.h"

#include <algorithm>

#include "common/Arithmetic.h"

namespace vesk {
namespace {

constexpr std::uint32_t kFirstLeafNode = 1;
constexpr int kLeafHeight = 1;
constexpr std::size_t kSpareInFirstLeaf = 4;

}  // namespace

// Collects nodes into the pieces in which the file is written.
class CCatalogBTree::CStage {
public:
    // The end is reckoned from the output's present position, so the stage must be made before the
    // file's first byte is written.
    CStage(CVolumeOutput& output, std::size_t pieceSize, long long fileSize)
        : m_output(output), m_pieceSize(pieceSize), m_end(output.Position() + fileSize) {}

    int Add(CBTreeNode& node) {
        m_piece.insert(m_piece.end(), node.Bytes().begin(), node.Bytes().end());
        // Only an exact match flushes, so pieceSize has to be a multiple of the node size;
        // otherwise the whole file would pile up in memory.
        return m_piece.size() == m_pieceSize ? Flush() : 0;
    }

    // Completes the file with free nodes.
    int AddExtraAllocationBlocks() {
        m_piece.resize(RoundUpToMultiple(m_piece.size(), kSectorSize));
        if (int result = Flush()) return result;
        // The position counts the last nodes only after the flush above; asked earlier, it would
        // give too many zeros.
        return m_output.WriteZeros(m_end - m_output.Position());
    }

private:
    int Flush() {
        const int result = m_piece.empty() ? 0 : m_output.Write(m_piece);
        m_piece.clear();
        return result;
    }

    CVolumeOutput& m_output;
    std::size_t m_pieceSize;
    long long m_end;
    std::vector<unsigned char> m_piece;
};

CBTreeNode::Links CCatalogBTree::Level::LinksOf(std::uint32_t index) const {
    const std::uint32_t node = firstNode + index;
    // 0 means no neighbour, which is unambiguous because node 0 is the header. With three nodes
    // from node 1 on, index 0 gets {0, 2} and index 2 gets {2, 0}.
    return {.backward = index > 0 ? node - 1 : 0, .forward = index + 1 < Size() ? node + 1 : 0};
}

CCatalogBTree::CCatalogBTree(const CatalogForm& form, const CCatalogTable::Root& root)
    : m_table(form, root) {
    // Each further level is built from the one before it. A single leaf is its own root and gets
    // no index level.
    m_levels.push_back(PackLeaves());
    while (m_levels.back().Size() > 1) m_levels.push_back(IndexLevelAbove(m_levels.back()));
}

CCatalogBTree::Level CCatalogBTree::PackLeaves() const {
    const std::size_t wholeRoom = CBTreeNode::RoomIn(Form().nodeSize);
    Level leaves{kFirstLeafNode, {0}};
    std::size_t room = wholeRoom - kSpareInFirstLeaf;
    for (std::uint32_t position = 0; position < m_table.Size(); ++position) {
        // Must agree with what appendLeafRecord appends, plus the record's entry in the offset
        // table, or a leaf would be packed beyond its room.
        const std::size_t cost =
            Form().leafRecordSize(m_table.At(position), m_table.SubjectAt(position)) +
            CBTreeNode::kOffsetSize;
        if (cost > room) {
            leaves.firstKeys.push_back(position);
            room = wholeRoom;
        }
        room -= cost;
    }
    return leaves;
}

CCatalogBTree::Level CCatalogBTree::IndexLevelAbove(const Level& below) const {
    Level level{below.firstNode + below.Size(), {}};
    for (std::uint32_t child = 0; child < below.Size(); child += Form().fanOut) {
        // An index node goes by the first key of its first child. With a fan-out of 4 and ten
        // nodes below, children 0, 4 and 8 start three nodes.
        level.firstKeys.push_back(below.firstKeys[child]);
    }
    return level;
}

// The maps cover the whole file, which every map node may lengthen.
std::uint32_t CCatalogBTree::MapNodes(std::uint32_t unitSize) const {
    std::uint32_t count = 0;
    std::uint32_t covered = NodesMappedByHeader(Form().nodeSize);
    // Suppose the header maps 2000 nodes, a map node 4000, and units are one node. A tree of 2001
    // nodes needs one map node; the file then has 2002 nodes, which 6000 cover, and the loop ends.
    for (; covered < NodesInFile(TreeNodes() + count, unitSize); ++count) {
        covered += NodesMappedByMapNode(Form().nodeSize);
    }
    return count;
}

std::uint32_t CCatalogBTree::NodesInFile(std::uint32_t usedNodes, std::uint32_t unitSize) const {
    // Units of 2048 bytes hold four nodes of 512, so 9 used nodes make a file of 12. A unit
    // smaller than a node counts as one node.
    return RoundUpToMultiple(usedNodes, DivideRoundingUp(unitSize, Form().nodeSize));
}

long long CCatalogBTree::FileSize(std::uint32_t unitSize) const {
    const long long nodes = NodesInFile(TreeNodes() + MapNodes(unitSize), unitSize);
    return nodes * static_cast<long long>(Form().nodeSize);
}

int CCatalogBTree::CreateCatBTree(CVolumeOutput& output, const VolumeFacts& volume) const {
    CStage stage(output, Form().pieceSize, FileSize(volume.unitSize));
    CBTreeNode header = CreateHeaderNode(volume.unitSize);
    if (int result = stage.Add(header)) return result;

    for (std::uint32_t leaf = 0; leaf < m_levels.front().Size(); ++leaf) {
        if (int result = AddNodeToCatBTree(stage, leaf, volume)) return result;
    }
    // Level 0 is the leaves, written above.
    for (std::size_t level = 1; level <= NumOfCatIndexLevels(); ++level) {
        for (std::uint32_t index = 0; index < m_levels[level].Size(); ++index) {
            if (int result = AddIndexNodeToCatBTree(stage, level, index)) return result;
        }
    }
    const std::uint32_t mapNodes = MapNodes(volume.unitSize);
    for (std::uint32_t index = 0; index < mapNodes; ++index) {
        if (int result = WriteMapNode(stage, index, mapNodes)) return result;
    }
    return stage.AddExtraAllocationBlocks();
}

CBTreeNode CCatalogBTree::CreateHeaderNode(std::uint32_t unitSize) const {
    const std::uint32_t usedNodes = TreeNodes() + MapNodes(unitSize);
    BTHeaderRec header{};
    header.treeDepth = NumOfCatIndexLevels() + 1;
    header.rootNode = m_levels.back().firstNode;
    header.leafRecords = m_table.Size();
    header.firstLeafNode = kFirstLeafNode;
    header.lastLeafNode = getNumOfCatalogNodes() - 1;
    header.nodeSize = Form().nodeSize;
    header.maxKeyLength = Form().maxKeyLength;
    header.totalNodes = NodesInFile(usedNodes, unitSize);
    // Map nodes count as used; free are just the nodes that fill up the last unit.
    header.freeNodes = header.totalNodes - usedNodes;
    header.attributes = Form().attributes;
    // Map nodes follow the root directly, so the first one's number is TreeNodes(); 0 says there
    // is none.
    return MakeHeaderNode(header, usedNodes > TreeNodes() ? TreeNodes() : 0);
}

int CCatalogBTree::AddNodeToCatBTree(CStage& stage, std::uint32_t leaf,
                                     const VolumeFacts& volume) const {
    const Level& leaves = m_levels.front();
    CBTreeNode node(Form().nodeSize, BTNodeDescriptor::kLeaf, kLeafHeight, leaves.LinksOf(leaf));
    const std::uint32_t end =
        leaf + 1 < leaves.Size() ? leaves.firstKeys[leaf + 1] : m_table.Size();
    for (std::uint32_t position = leaves.firstKeys[leaf]; position < end; ++position) {
        Form().appendLeafRecord(node, m_table.At(position), m_table.SubjectAt(position), volume);
        node.EndRecord();
    }
    return stage.Add(node);
}

int CCatalogBTree::AddIndexNodeToCatBTree(CStage& stage, std::size_t level,
                                          std::uint32_t index) const {
    const Level& below = m_levels[level - 1];
    CBTreeNode node(Form().nodeSize, BTNodeDescriptor::kIndex, kLeafHeight + level,
                    m_levels[level].LinksOf(index));
    // The last node of a level may have fewer children: of ten nodes below with a fan-out of 4,
    // index 2 takes 8 and 9.
    const std::uint32_t end = std::min((index + 1) * Form().fanOut, below.Size());
    for (std::uint32_t child = index * Form().fanOut; child < end; ++child) {
        Form().appendIndexKey(node, m_table.At(below.firstKeys[child]));
        node.Append(BigEndian<std::uint32_t>(below.firstNode + child));
        node.EndRecord();
    }
    return stage.Add(node);
}

int CCatalogBTree::WriteMapNode(CStage& stage, std::uint32_t index, std::uint32_t mapNodes) const {
    const std::size_t nodeSize = Form().nodeSize;
    const std::uint32_t usedNodes = TreeNodes() + mapNodes;
    const std::uint32_t first =
        NodesMappedByHeader(nodeSize) + index * NodesMappedByMapNode(nodeSize);
    // What remains of the used nodes from `first` on is marked. The minimum keeps the unsigned
    // difference at 0 when this map covers free nodes only.
    CBTreeNode node = MakeMapNode(nodeSize, usedNodes - std::min(first, usedNodes),
                                  index + 1 < mapNodes ? TreeNodes() + index + 1 : 0);
    return stage.Add(node);
}

}  // namespace vesk
