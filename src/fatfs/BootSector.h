#pragma once

#include "fatfs/FATTable.h"
#include "fatfs/RootDirectory.h"

namespace vesk {

// The first structure of the chain: the description of the volume, and then as many reserved
// sectors as it takes for the tables to end on a multiple of the alignment.
class CFSStructureBootSector : public CFSStructureImpl {
public:
    CFSStructureBootSector(CFSStructurePositionCache* cache, CFSStructureFATTable* tables,
                           CFSStructureFATRootDirectory* root, long long alignment)
        : CFSStructureImpl(cache), m_tables(tables), m_root(root), m_alignment(alignment) {}

    long long GetNumPaddingBytes();

    long long GetStructureSize() override;
    int DumpStructure(IFSDumpInterface& sink) override;

private:
    using BootBlock = BootBlockContentEx<FAT1xEbr>;

    void DescribeTables(BootBlock& block);
    void DescribeSizes(BootBlock& block);

    CFSStructureFATTable* m_tables;
    CFSStructureFATRootDirectory* m_root;
    long long m_alignment;
};

}  // namespace vesk
