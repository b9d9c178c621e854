/*
 * Prepares and writes a track holding one HFS volume, leaving the volume itself to the base class.
 * Prepare lets the base lay out the volume, then builds a partition map for it and lengthens the
 * track by the map's sectors.
 */
#include "macfs/HFSTransferItem.h"

#include "common/HostTree.h"
#include "pal/DebugOut.h"

namespace vesk {
namespace {

constexpr unsigned int kMapBlocksPerSector = kSectorSize / kLogicalBlockSize;

}  // namespace

CHFSTransferItem::CHFSTransferItem() {
    CDebugOut::DummyOut("CHFSTransferItem: Constructor called\n");
}

// The base destructor makes the same call again, so Close has to bear being repeated.
CHFSTransferItem::~CHFSTransferItem() { CTransferWriteItem::Close(); }

int CHFSTransferItem::Prepare(CProgress& progress, CCompilation& compilation,
                              const CTransferSettings* settings, unsigned long initialSectors) {
    CDebugOut::DummyOut("CHFSTransferItem Prepare() called\n");
    // Has to come first: the map needs the placed size of the volume, and the track must be
    // described before it can grow.
    if (int result =
            CHFSVolumeTransferItem::Prepare(progress, compilation, settings, initialSectors)) {
        return result;
    }
    try {
        BuildPartitionMap();
    } catch (PartitionMap::Exception) {
        return 1;
    }
    CDebugOut::DummyOut("Adding Partition map to tracksize: %i*512 Bytes\n", m_partitionMap.size());
    // Divides without remainder, thanks to the filler entries.
    LengthenTrack(m_partitionMap.size() / kMapBlocksPerSector);
    return 0;
}

void CHFSTransferItem::BuildPartitionMap() {
    // Prepare may run more than once, and entries of an earlier run would lengthen the track
    // again.
    m_partitionMap.Erase();
    m_partitionMap.AddPartition(volumeName, "Apple_HFS", PlacedSize() / kLogicalBlockSize);
    // Fills the last sector. With 4 blocks to a sector, a map of 3 blocks gets one filler and adds
    // one sector.
    while (m_partitionMap.size() % kMapBlocksPerSector != 0) {
        m_partitionMap.AddPartition("", "VESKFILLER", 0);
    }
}

int CHFSTransferItem::Write(CProgress* progress) {
    CDebugOut::DummyOut("CHFSTransferItem Write() called\n");
    const int result = Write(progress, 0);
    CDebugOut::DummyOut("CHFSTransferItem::Write result = %i\n", result);
    return result;
}

void CHFSTransferItem::ConvertForkStarts(CFileSystemItem* folder, const SECNOConverter& converter) {
    WalkTree(*folder, 0, [&converter](CFileSystemItem& item, int /*unused*/) {
        // Items without file data, such as folders, are passed over.
        if (CFileItem* file = item.getDataRef()) converter.Convert(file);
        return 0;
    });
}

}  // namespace vesk
