#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/TransferChainWriteItem.h"
#include "fatfs/BootSector.h"
#include "vesk/Compilation.h"

namespace vesk {

// A FAT12 or FAT16 volume as one data track: the boot sector, the allocation tables, the root
// directory, then every directory and file depth first, and zeros up to a whole sector.
class CFATTransferItem : public CTransferChainWriteItem,
                         public CFSStructurePositionCache,
                         public IFSDumpInterface {
public:
    ~CFATTransferItem() override;

    void SetNextTItem(CTransferItem* next) override { m_next = next; }
    // Lays the image out, and returns 0 or 1. Whatever FAT cannot hold is refused with an error
    // that names the limit. A compilation of another kind is refused without one, and changes
    // nothing.
    using CTransferItem::Prepare;
    virtual int Prepare(CProgress& progress, CCompilation& compilation,
                        const CTransferSettings* settings, unsigned long initialSectors);
    // Returns 0, or 1 if the item is not prepared or the host has closed it.
    int Write(CProgress* progress) override;
    const char* ItemName() override { return "FAT"; }
    virtual int End(CProgress* progress);
    virtual void SetPvdVolumeSize(std::uint32_t /*sectors*/) {}
    virtual void ResetCache() {}
    int CleanUp() override;
    CTransferItem* GetNext() override { return m_next; }
    int SetIndex0Length(unsigned long sectors) override;
    virtual void SetNumCopy(unsigned int copy) { m_copy = copy; }
    using CItem::IsItem;
    int IsItem(int kind) override { return kind == kImageItemKind; }
    int DumpBuffer(const unsigned char* bytes, long long length) override;
    // Appends the structure to the chain and gives it the next clusters.
    virtual void Allocate(std::unique_ptr<CFSStructureFATItem> structure);

private:
    void CleanUpFSStructures();
    void AddFSStructure(std::unique_ptr<IFSStructure> structure);
    void AddSystemStructures();
    CFileSystemItem* GetRootDirectory();
    // Takes over everything below the folder. Returns 1, or 0 with an error filed.
    int PopulateDirectory(CFSStructureFATDirectory* directory, CFileSystemItem* folder);
    // Returns 0, or -1 with an error filed.
    int CheckVolumeLimits(CFileSystemItem& root);

    std::vector<std::unique_ptr<IFSStructure>> m_structures;  // The chain, in its order.
    CFSStructureBootSector* m_bootSector = nullptr;
    CFSStructureFATTable* m_tables = nullptr;
    CFSStructureFATRootDirectory* m_root = nullptr;
    CTransferItem* m_next = nullptr;
    unsigned int m_copy = 0;
    CISO9660Compilation* m_compilation = nullptr;
    bool m_isPrepared = false;
};

}  // namespace vesk
