#include "macfs/BTreeNode.h"

#include <climits>
#include <cstring>

namespace vesk {
namespace {

constexpr std::size_t kUserDataSize = 128;
constexpr std::size_t kHeaderRecords = 3;

std::size_t HeaderMapSize(std::size_t nodeSize) {
    return CBTreeNode::RoomIn(nodeSize) - sizeof(BTHeaderRec) - kUserDataSize -
           kHeaderRecords * CBTreeNode::kOffsetSize;
}

// Two bytes of the node stay free: readers take the map in whole 32-bit words or not at all.
std::size_t MapRecordSize(std::size_t nodeSize) {
    const std::size_t room = CBTreeNode::RoomIn(nodeSize) - CBTreeNode::kOffsetSize;
    return room - room % sizeof(std::uint32_t);
}

void WriteCatalogBTreeMapRecord(CBTreeNode& node, std::size_t size, std::uint32_t used) {
    MarkUsed(node.Extend(size), used);
    node.EndRecord();
}

}  // namespace

CBTreeNode::CBTreeNode(std::size_t nodeSize, BTNodeDescriptor::Kind kind, int height, Links links)
    : m_bytes(nodeSize) {
    m_descriptor.fLink = links.forward;
    m_descriptor.bLink = links.backward;
    m_descriptor.kind = kind;
    m_descriptor.height = height;
    StoreDescriptorAndEnd();
}

std::span<unsigned char> CBTreeNode::Extend(std::size_t size) {
    m_end += size;
    return Bytes().subspan(m_end - size, size);
}

void CBTreeNode::EndRecord() {
    m_descriptor.numRecords = m_descriptor.numRecords + 1;
    StoreDescriptorAndEnd();
}

// The offset of the free space turns into that of the next record.
void CBTreeNode::StoreDescriptorAndEnd() {
    const BigEndian<std::uint16_t> end = m_end;
    const std::size_t slot = m_bytes.size() - (m_descriptor.numRecords + 1) * kOffsetSize;
    std::memcpy(m_bytes.data(), &m_descriptor, sizeof m_descriptor);
    std::memcpy(&m_bytes[slot], &end, sizeof end);
}

void MarkUsed(std::span<unsigned char> bitmap, std::uint32_t count) {
    const std::size_t whole = std::min<std::size_t>(count / CHAR_BIT, bitmap.size());
    std::fill_n(bitmap.begin(), whole, UCHAR_MAX);
    if (whole < bitmap.size()) bitmap[whole] = ~(UCHAR_MAX >> count % CHAR_BIT);
}

std::uint32_t NodesMappedByHeader(std::size_t nodeSize) {
    return HeaderMapSize(nodeSize) * CHAR_BIT;
}

std::uint32_t NodesMappedByMapNode(std::size_t nodeSize) {
    return MapRecordSize(nodeSize) * CHAR_BIT;
}

CBTreeNode MakeHeaderNode(const BTHeaderRec& header, std::uint32_t firstMapNode) {
    CBTreeNode node(header.nodeSize, BTNodeDescriptor::kHeader, 0, {.forward = firstMapNode});
    node.Append(header);
    node.EndRecord();
    node.Extend(kUserDataSize);
    node.EndRecord();
    WriteCatalogBTreeMapRecord(node, HeaderMapSize(header.nodeSize),
                               header.totalNodes - header.freeNodes);
    return node;
}

CBTreeNode MakeMapNode(std::size_t nodeSize, std::uint32_t used, std::uint32_t nextMapNode) {
    CBTreeNode node(nodeSize, BTNodeDescriptor::kMap, 0, {.forward = nextMapNode});
    WriteCatalogBTreeMapRecord(node, MapRecordSize(nodeSize), used);
    return node;
}

}  // namespace vesk
