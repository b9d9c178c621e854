/*
 * Rounds an item's content up to whole clusters and turns its position into a cluster number, both
 * by the tables' current cluster size.
 */
#include "fatfs/FATItem.h"

#include "common/Arithmetic.h"

namespace vesk {

long long CFSStructureFATItem::GetStructureSize() {
    const long long clusterSize = m_tables ? m_tables->GetClusterSize() : kFATSectorSize;
    return CommitStructureSize(RoundUpToMultiple(GetFATItemLength(), clusterSize));
}

std::uint32_t CFSStructureFATItem::GetStartCluster() {
    if (!m_tables) return 0;
    const long long offset = GetStructurePosition() - m_tables->GetStartOfFATManagedArea();
    // With clusters of 2048 bytes, an item 6144 bytes into the area gets kFirstCluster + 3.
    return kFirstCluster + offset / m_tables->GetClusterSize();
}

int CFSStructureFATItem::PadFATItem(IFSDumpInterface& sink) {
    const long long padding = GetStructureSize() - GetFATItemLength();
    return padding != 0 ? InsertPaddingBytes(sink, padding) : 0;
}

}  // namespace vesk
