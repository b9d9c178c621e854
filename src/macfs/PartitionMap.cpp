#include "macfs/PartitionMap.h"

#include <algorithm>
#include <new>
#include <span>
#include <string_view>

namespace vesk {
namespace {

constexpr std::uint16_t kDriverDescriptorSignature = 0x4552;  // "ER"
constexpr std::uint16_t kEntrySignature = 0x504D;             // "PM"
constexpr std::uint32_t kValidAllocatedReadable = 0x13;
constexpr std::uint32_t kFirstEntryBlock = 1;

void Increment(BigEndian<std::uint32_t>& field) { field = field + 1; }

}  // namespace

void PartitionMap::Erase() {
    m_blocks.clear();
    AddPartition(PartitionMapEntry{});
    init();
}

void PartitionMap::init() {
    m_blocks.front().block0() = {kDriverDescriptorSignature, kLogicalBlockSize, 1, {}};
    AddPartition("drowning by numbers", "Apple_partition_map", 1, kFirstEntryBlock);
}

PartitionMapEntry& PartitionMap::AddPartition(const char* name, const char* type,
                                              std::uint32_t size, std::uint32_t start) {
    PartitionMapEntry entry;
    entry.pmSig = kEntrySignature;
    entry.pmMapBlkCnt = this->size();
    entry.pmPyPartStart = start;
    entry.pmPartBlkCnt = entry.pmDataCnt = size;
    entry.pmPartStatus = kValidAllocatedReadable;
    std::string_view(name).copy(entry.pmPartName, sizeof entry.pmPartName);
    std::string_view(type).copy(entry.pmParType, sizeof entry.pmParType);

    MakeRoomForEntry();
    PartitionMapEntry& added = AddPartition(entry);
    m_blocks.front().block0().sbBlkCount = findFreeBlk();
    return added;
}

PartitionMapEntry& PartitionMap::AddPartition(const char* name, const char* type,
                                              std::uint32_t size) {
    return AddPartition(name, type, size, findFreeBlk() + 1);
}

PartitionMapEntry& PartitionMap::AddPartition(const PartitionMapEntry& entry) {
    try {
        return m_blocks.emplace_back(entry);
    } catch (const std::bad_alloc&) {
        throw kOutOfMemory;
    }
}

void PartitionMap::MakeRoomForEntry() {
    const auto entries = std::span(m_blocks).subspan(kFirstEntryBlock);
    if (entries.empty()) return;

    Increment(entries.front().pmDataCnt);
    Increment(entries.front().pmPartBlkCnt);
    for (PartitionMapEntry& entry : entries) {
        if (entry.pmPyPartStart > entry.pmMapBlkCnt) Increment(entry.pmPyPartStart);
        Increment(entry.pmMapBlkCnt);
    }
}

std::uint32_t PartitionMap::findFreeBlk() const {
    std::uint32_t end = kFirstEntryBlock;
    for (const PartitionMapEntry& entry : std::span(m_blocks).subspan(kFirstEntryBlock)) {
        end = std::max(end, entry.pmPyPartStart + entry.pmPartBlkCnt);
    }
    return end;
}

}  // namespace vesk
