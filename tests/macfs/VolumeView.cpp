/*
 * Reads HFS and HFS Plus structures straight from a volume's bytes and checks that they agree with
 * one another, reporting mismatches as test expectations. A volume view cuts the extents and
 * catalog files out of the image by their first extent, and a tree view then walks each from its
 * header node. The storing helper feeds this: it drains a transfer item into a sparse file, maps
 * that and runs the whole check on the mapping.
 */
#include "macfs/VolumeView.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>

#include "support/Errors.h"

namespace vesk::test {
namespace {

void ExpectOnlyFirstBitsSet(std::string_view bitmap, std::size_t count) {
    // For a count of 11 this gives FF E0: one full byte, then 0xFF00 >> 3 cut to its low byte,
    // which sets the top three bits. Padding with zeros demands clear bits after that, while a
    // bitmap too short for the count fails by its length.
    Bytes expected(count / 8, '\xFF');
    if (count % 8 != 0) expected += static_cast<char>(0xFF00 >> count % 8);
    expected.resize(std::max(expected.size(), bitmap.size()));
    EXPECT_TRUE(SameBytes(bitmap, expected));
}

}  // namespace

std::uint32_t BTreeView::Header(std::size_t offset, std::size_t width) const {
    // The header record follows the 14-byte descriptor of node 0.
    return BigEndianAt(m_file, 14 + offset, width);
}

std::string_view BTreeView::Node(std::uint32_t number) const {
    return m_file.substr(number * Header(18, 2), Header(18, 2));
}

std::vector<std::string_view> BTreeView::Records(std::uint32_t number) const {
    const std::string_view node = Node(number);
    const auto offset = [&](std::size_t i) {
        // Offsets are stored backwards from the node's end: in a 512-byte node, record 0 has its
        // offset at 510 and record 1 at 508. One more entry than there are records marks where
        // free space starts, so the last record has an end too.
        return BigEndianAt(node, node.size() - 2 * i - 2, 2);
    };
    std::vector<std::string_view> records(BigEndianAt(node, 10, 2));
    for (std::size_t i = 0; i < records.size(); ++i) {
        records[i] = node.substr(offset(i), offset(i + 1) - offset(i));
    }
    EXPECT_LE(offset(records.size()), node.size() - 2 * records.size() - 2) << "node " << number;
    return records;
}

std::vector<std::string_view> BTreeView::LeafRecords() const {
    std::vector<std::string_view> records;
    for (std::uint32_t leaf = Header(10, 4); leaf != 0; leaf = BigEndianAt(Node(leaf), 0, 4)) {
        std::ranges::copy(Records(leaf), std::back_inserter(records));
    }
    return records;
}

std::vector<std::uint32_t> BTreeView::MapNodes() const {
    std::vector<std::uint32_t> nodes;
    for (std::uint32_t node = 0; (node = BigEndianAt(Node(node), 0, 4)) != 0;) {
        nodes.push_back(node);
    }
    return nodes;
}

// The parent ID and the name.
std::string_view BTreeView::KeyOf(std::string_view record) const {
    const bool isPlus = Header(18, 2) > 512;
    // Takes the length from the name, not from the key's length field, so padding in an index key
    // does not matter. A three-character name gives 12 bytes in HFS Plus and 8 in HFS.
    return record.substr(2, isPlus ? 6 + 2 * BigEndianAt(record, 6, 2) : 5 + record[6]);
}

// Returns the level below.
std::vector<std::uint32_t> BTreeView::CheckLevel(const std::vector<std::uint32_t>& nodes,
                                                 std::uint32_t height) const {
    std::vector<std::uint32_t> children;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const std::string_view node = Node(nodes[i]);
        EXPECT_EQ(BigEndianAt(node, 0, 4), i + 1 < nodes.size() ? nodes[i + 1] : 0);
        EXPECT_EQ(BigEndianAt(node, 4, 4), i > 0 ? nodes[i - 1] : 0);
        // The kind byte and the height byte are read together: a leaf is kind FF at height 1, and
        // an index node has kind 0, which leaves just the height.
        EXPECT_EQ(BigEndianAt(node, 8, 2), height == 1 ? 0xFF01 : height);
        if (height == 1) continue;
        for (const std::string_view record : Records(nodes[i])) {
            children.push_back(BigEndianAt(record, record.size() - 4, 4));
            // An index record ends in its child's node number, and its key must repeat the first
            // key of that child.
            EXPECT_EQ(KeyOf(record), KeyOf(Records(children.back()).at(0)));
        }
    }
    return children;
}

void BTreeView::ExpectSound() const {
    std::size_t used = 1 + MapNodes().size();
    std::size_t leafRecords = 0;
    std::vector<std::uint32_t> level{Header(2, 4)};
    // A tree of depth 0 has no levels, so only the header and map nodes count as used.
    for (std::uint32_t height = Depth(); height > 0; --height) {
        used += level.size();
        if (height == 1) {
            EXPECT_EQ(Header(10, 4), level.front());
            EXPECT_EQ(Header(14, 4), level.back());
            for (const std::uint32_t leaf : level) leafRecords += Records(leaf).size();
        }
        level = CheckLevel(level, height);
    }
    EXPECT_EQ(Header(6, 4), leafRecords);
    EXPECT_EQ(UsedNodes(), used);
    EXPECT_EQ(Header(22, 4) * Header(18, 2), m_file.size());

    // The map starts in the header node's third record and goes on in the first record of each map
    // node.
    Bytes map(Records(0).at(2));
    for (const std::uint32_t node : MapNodes()) map += Records(node).at(0);
    EXPECT_GE(map.size() * 8, Header(22, 4));
    ExpectOnlyFirstBitsSet(map, used);
}

std::uint32_t VolumeView::Field(std::size_t offset, std::size_t width) const {
    return BigEndianAt(m_bytes, 1024 + offset, width);
}

std::string_view VolumeView::Blocks(std::uint32_t first, std::uint32_t count) const {
    EXPECT_LE(first + count, BlockCount());
    // HFS counts its blocks from a start given in 512-byte sectors, HFS Plus from the first byte
    // of the volume.
    const std::size_t blockZero = IsPlus() ? 0 : Field(28, 2) * 512;
    return m_bytes.substr(blockZero + first * BlockSize(), count * BlockSize());
}

std::string_view VolumeView::FileAt(std::size_t extentOffset, std::size_t width) const {
    return Blocks(Field(extentOffset, width), Field(extentOffset + width, width));
}

void VolumeView::ExpectSound() const {
    EXPECT_TRUE(IsAllZero(m_bytes.substr(0, 1024)));
    EXPECT_TRUE(SameBytes(m_bytes.substr(m_bytes.size() - 1024, 512), m_bytes.substr(1024, 512)));
    // The cut is clamped to the bytes there are, so a truncated image shows up as a smaller size.
    EXPECT_EQ(Blocks(0, BlockCount()).size(), BlockCount() * BlockSize());
    // Every block must be in use. The HFS bitmap fills the sectors from 3 up to the first block.
    ExpectOnlyFirstBitsSet(
        IsPlus() ? FileAt(128, 4) : m_bytes.substr(1536, (Field(28, 2) - 3) * 512), BlockCount());
    Extents().ExpectSound();
    Catalog().ExpectSound();
}

void StoreSparseVolume(CTransferItem& item, const std::filesystem::path& path,
                       std::uint32_t blockSize) {
    const int file = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    const Bytes zeros(1 << 18, '\0');
    Bytes piece = zeros;
    std::size_t size = 0;
    item.Open();
    for (unsigned long count = 0; item.Read(piece.data(), piece.size(), &count) == 0;
         size += count) {
        if (piece != zeros) {
            EXPECT_EQ(pwrite(file, piece.data(), count, size), count);
        }
    }
    item.Close();
    EXPECT_LE(TakeErrors().size(), 1);
    TRACKINFO track;
    item.TrackInfo(&track);
    EXPECT_EQ(size, track.TrackLengthWithoutIndex0() * kSectorSize);

    // Zeros at the end were skipped, not written, so the file must be extended before all of it
    // can be mapped and read.
    std::filesystem::resize_file(path, size);
    void* bytes = mmap(nullptr, size, PROT_READ, MAP_SHARED, file, 0);
    close(file);
    ASSERT_NE(bytes, MAP_FAILED);
    const VolumeView volume({static_cast<const char*>(bytes), size});
    EXPECT_EQ(volume.BlockSize(), blockSize);
    volume.ExpectSound();
    munmap(bytes, size);
}

void AddNumberedFiles(MemoryItem& root, int count, int perFolder) {
    for (int i = 0; i < count; ++i) {
        // Zero puts everything in the root and also avoids the division. With 100 to a folder,
        // file 250 goes into "folder 2/".
        const std::string folder = perFolder ? "folder " + std::to_string(i / perFolder) + "/" : "";
        // Not in the order of the catalog.
        const std::string name = std::to_string(10'000'000 + i * 7919 % 1'000'003);
        root.AddFile(folder + name, "contents of " + name);
    }
}

}  // namespace vesk::test
