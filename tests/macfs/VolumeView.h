// A look into a volume at what readers take on trust, by offsets and not by the builder's records.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "support/MemoryTree.h"
#include "vesk/TransferItem.h"

namespace vesk::test {

class BTreeView {
public:
    explicit BTreeView(std::string_view file) : m_file(file) {}

    std::string_view Node(std::uint32_t number) const;
    std::vector<std::string_view> Records(std::uint32_t node) const;
    // Those of every leaf, from the first leaf along the forward links.
    std::vector<std::string_view> LeafRecords() const;

    // A field of the header record.
    std::uint32_t Header(std::size_t offset, std::size_t width) const;
    std::uint32_t Depth() const { return Header(0, 2); }
    std::uint32_t Leaves() const { return Header(14, 4); }
    std::uint32_t UsedNodes() const { return Header(22, 4) - Header(26, 4); }
    std::vector<std::uint32_t> MapNodes() const;

    // The links, heights, index keys, counts and maps all agree with the nodes.
    void ExpectSound() const;

private:
    std::string_view KeyOf(std::string_view record) const;
    std::vector<std::uint32_t> CheckLevel(const std::vector<std::uint32_t>& nodes,
                                          std::uint32_t height) const;

    std::string_view m_file;
};

// An HFS volume, or an HFS Plus one without its wrapper.
class VolumeView {
public:
    explicit VolumeView(std::string_view bytes) : m_bytes(bytes) {}

    // A field of the master directory block or the volume header.
    std::uint32_t Field(std::size_t offset, std::size_t width) const;
    bool IsPlus() const { return m_bytes.substr(1024, 2) == "H+"; }
    std::uint32_t BlockSize() const { return Field(IsPlus() ? 40 : 20, 4); }
    std::uint32_t BlockCount() const { return IsPlus() ? Field(44, 4) : Field(18, 2); }
    std::string_view Blocks(std::uint32_t first, std::uint32_t count) const;
    BTreeView Extents() const { return BTreeView(IsPlus() ? FileAt(208, 4) : FileAt(134, 2)); }
    BTreeView Catalog() const { return BTreeView(IsPlus() ? FileAt(288, 4) : FileAt(150, 2)); }
    std::string_view Embedded() const { return FileAt(126, 2); }

    // The copy of the header, the bitmap and both trees.
    void ExpectSound() const;

private:
    std::string_view FileAt(std::size_t extentOffset, std::size_t width) const;

    std::string_view m_bytes;
};

// Reads the item into a file that has holes for its zeros, and expects a sound volume with blocks
// of that size. For volumes that are mostly a missing file, whose error is dropped.
void StoreSparseVolume(CTransferItem& item, const std::filesystem::path& path,
                       std::uint32_t blockSize);

// Files of 8-byte names, each with contents of its own, `perFolder` to a folder or all in the root.
void AddNumberedFiles(MemoryItem& root, int count, int perFolder = 0);

}  // namespace vesk::test
