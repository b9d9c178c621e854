#pragma once

#include "macfs/HFSVolumeTransferItem.h"
#include "macfs/PartitionMap.h"

namespace vesk {

// A track that is an HFS volume and nothing else. It is as much longer as a partition map would
// make it, but the map is not written: the volume begins with the track's first byte.
class CHFSTransferItem : public CHFSVolumeTransferItem {
public:
    CHFSTransferItem();
    ~CHFSTransferItem() override;

    using CHFSVolumeTransferItem::Prepare;
    using CHFSVolumeTransferItem::Write;

    int Prepare(CProgress& progress, CCompilation& compilation, const CTransferSettings* settings,
                unsigned long initialSectors) override;
    int Write(CProgress* progress) override;
    virtual void ResetCache() {}

    // Hands the converter every file below the folder, depth first.
    static void ConvertForkStarts(CFileSystemItem* folder, const SECNOConverter& converter);

private:
    void BuildPartitionMap();

    PartitionMap m_partitionMap;
};

}  // namespace vesk
