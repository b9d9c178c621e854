/*
 * Checks the Apple partition map, both in its fields and byte for byte. PlacesOf reduces a map to
 * the places of its entries and, on the way, checks the counts that each entry repeats.
 */
#include "macfs/PartitionMap.h"

#include "support/Bytes.h"

namespace vesk::test {
namespace {

// Each entry's start and size.
using Places = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

Places PlacesOf(const PartitionMap& map) {
    Places places;
    // The size includes block 0, which is no entry, so the last entry has the index size() - 2.
    for (unsigned int i = 0; i + 1 < map.size(); ++i) {
        places.emplace_back(map[i].pmPyPartStart, map[i].pmPartBlkCnt);
        EXPECT_EQ(map[i].pmDataCnt, map[i].pmPartBlkCnt);
        EXPECT_EQ(map[i].pmMapBlkCnt, map.size() - 1);
    }
    return places;
}

Bytes Padded(Bytes bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
}

TEST(PartitionMap, DescribesAHybridDiscInFourBlocks) {
    const std::string longName(40, 'n');
    PartitionMap map;
    map.AddPartition("vol", "ISO 9660", 6000, 0);
    map.AddPartition(longName.c_str(), "Apple_HFS", 2000, 4000);

    EXPECT_EQ(PlacesOf(map), (Places{{1, 3}, {0, 6000}, {4000, 2000}}));
    // 0x1770 is 6000, the end of the last partition: 4000 + 2000.
    EXPECT_TRUE(SameBytes(BytesOf(map.GetBlock0()), Padded("ER" + Hex("0200 00001770"), 512)));
    EXPECT_EQ(BytesOf(map[0]).substr(16, 64),
              Padded("drowning by numbers", 32) + Padded("Apple_partition_map", 32));
    // The name of 40 characters is cut to the 32 of its field, with no zero behind it.
    EXPECT_TRUE(
        SameBytes(BytesOf(map[2]),
                  Padded("PM" + Hex("0000 00000003 00000fa0 000007d0") + longName.substr(0, 32) +
                             Padded("Apple_HFS", 32) + Hex("00000000 000007d0 00000013"),
                         512)));
}

TEST(PartitionMap, MovesPartitionsUpAsItGrowsAndStartsAfreshWhenErased) {
    PartitionMap map;
    map.AddPartition("first", "type", 10);
    EXPECT_EQ(PlacesOf(map), (Places{{1, 2}, {3, 10}}));
    map.AddPartition("second", "type", 5);
    // The second entry makes the map three blocks long, so the first partition moves from 3 to 4,
    // and the second follows at 4 + 10 = 14.
    EXPECT_EQ(PlacesOf(map), (Places{{1, 3}, {4, 10}, {14, 5}}));
    EXPECT_EQ(map.GetBlock0().sbBlkCount, 19);
    EXPECT_TRUE(map.IsComplete());

    map.AddPartition(map[1]);
    EXPECT_FALSE(map.IsComplete());

    map.Erase();
    EXPECT_EQ(PlacesOf(map), (Places{{1, 1}}));
    EXPECT_EQ(map.GetBlock0().sbBlkCount, 2);
}

}  // namespace
}  // namespace vesk::test
