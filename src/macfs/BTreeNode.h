// The nodes of the B-trees of HFS and HFS Plus.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "macfs/HFSRecords.h"

namespace vesk {

// Records grow from the descriptor on, and the table of their offsets from the node's end. The
// caller sees to it that the two do not meet.
class CBTreeNode {
public:
    static constexpr std::size_t kOffsetSize = 2;

    // The neighbours on a node's level; 0 for none.
    struct Links {
        std::uint32_t backward = 0;
        std::uint32_t forward = 0;
    };

    // The bytes that a node has for records and one offset for each.
    static constexpr std::size_t RoomIn(std::size_t nodeSize) {
        return nodeSize - sizeof(BTNodeDescriptor) - kOffsetSize;
    }

    CBTreeNode(std::size_t nodeSize, BTNodeDescriptor::Kind kind, int height, Links links);

    // Lengthens the open record by so many zeros, for the caller to fill.
    std::span<unsigned char> Extend(std::size_t size);
    // Lengthens it by the first `size` bytes of a structure.
    template <typename Structure>
    void Append(const Structure& structure, std::size_t size = sizeof(Structure)) {
        std::copy_n(reinterpret_cast<const unsigned char*>(&structure), size, Extend(size).begin());
    }
    void EndRecord();

    std::span<unsigned char> Bytes() { return m_bytes; }

private:
    void StoreDescriptorAndEnd();

    std::vector<unsigned char> m_bytes;
    BTNodeDescriptor m_descriptor{};
    std::size_t m_end = sizeof(BTNodeDescriptor);
};

// Sets the first `count` bits, most significant first, or all if there are fewer.
void MarkUsed(std::span<unsigned char> bitmap, std::uint32_t count);

// How many nodes the map in the header node covers, and how many each map node adds.
std::uint32_t NodesMappedByHeader(std::size_t nodeSize);
std::uint32_t NodesMappedByMapNode(std::size_t nodeSize);

// Node 0 of a tree whose free nodes all lie at its end. `firstMapNode` is 0 for none.
CBTreeNode MakeHeaderNode(const BTHeaderRec& header, std::uint32_t firstMapNode);
// A map node that marks the first `used` of the nodes it covers.
CBTreeNode MakeMapNode(std::size_t nodeSize, std::uint32_t used, std::uint32_t nextMapNode);

}  // namespace vesk
