// The Apple partition map, as in Inside Macintosh: Devices, chapter 3.
#pragma once

#include <cstdint>
#include <vector>

#include "macfs/HFSRecords.h"

namespace vesk {

// The driver descriptor record, without drivers.
struct [[gnu::may_alias]] Block0 {
    BigEndian<std::uint16_t> sbSig;
    BigEndian<std::uint16_t> sbBlkSize;
    BigEndian<std::uint32_t> sbBlkCount;
    std::uint8_t unused[504];
};
static_assert(sizeof(Block0) == kLogicalBlockSize);

struct PartitionMapEntry {
    // The same bytes as the first block of a map.
    Block0& block0() { return reinterpret_cast<Block0&>(*this); }
    const Block0& block0() const { return reinterpret_cast<const Block0&>(*this); }

    BigEndian<std::uint16_t> pmSig{};
    BigEndian<std::uint16_t> pmSigPad{};
    BigEndian<std::uint32_t> pmMapBlkCnt{};
    BigEndian<std::uint32_t> pmPyPartStart{};
    BigEndian<std::uint32_t> pmPartBlkCnt{};
    char pmPartName[32]{};
    char pmParType[32]{};
    BigEndian<std::uint32_t> pmLgDataStart{};
    BigEndian<std::uint32_t> pmDataCnt{};
    BigEndian<std::uint32_t> pmPartStatus{};
    std::uint8_t unused[420]{};
};
static_assert(sizeof(PartitionMapEntry) == kLogicalBlockSize);

using PartitionMapContainer = std::vector<PartitionMapEntry>;

// On disc the map is GetBlock0() followed by the entries 0 to size() - 2. Starts and sizes count
// 512-byte blocks. A reference into the map is valid until the map changes.
class PartitionMap {
public:
    // Thrown by whatever makes the map grow.
    enum Exception : int { kOutOfMemory = 0 };

    // A map that holds nothing but its own entry.
    PartitionMap() { Erase(); }

    // The map grows by one block, and the earlier partitions behind it move up by that block.
    // Name and type are cut to 32 bytes.
    PartitionMapEntry& AddPartition(const char* name, const char* type, std::uint32_t size,
                                    std::uint32_t start);
    // The same, right behind the last partition.
    PartitionMapEntry& AddPartition(const char* name, const char* type, std::uint32_t size);
    // Appends the entry as it is and changes no other.
    PartitionMapEntry& AddPartition(const PartitionMapEntry& entry);
    void Erase();

    // The first block behind all partitions.
    std::uint32_t findFreeBlk() const;
    // In blocks, Block0 included.
    unsigned int size() const { return m_blocks.size(); }
    // Entry 0 is the map's own.
    const PartitionMapEntry& operator[](unsigned int index) const { return m_blocks[index + 1]; }
    const Block0& GetBlock0() const { return m_blocks.front().block0(); }
    // Whether the map has as many entries as it says.
    bool IsComplete() const { return size() > 1 && (*this)[0].pmMapBlkCnt == size() - 1; }

private:
    void init();
    void MakeRoomForEntry();

    PartitionMapContainer m_blocks;
};

}  // namespace vesk
