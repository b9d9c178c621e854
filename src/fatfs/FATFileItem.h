#pragma once

#include "fatfs/FATItem.h"
#include "vesk/FileItem.h"

namespace vesk {

// The data of one of the host's files.
class CFSStructureFATFileItem : public CFSStructureFATItem {
public:
    // What the size field of a directory entry can hold.
    static constexpr long long kLongestFile = 0xFFFFFFFF;

    // The length that the file has now is the one that it has in the image.
    CFSStructureFATFileItem(CFSStructurePositionCache* cache, CFSStructureFATTable* tables,
                            CFileSystemItem* item);

    // Also tells the host's item in which 2048-byte sector its data starts.
    long long GetStructurePosition() override;
    long long GetFATItemLength() override { return m_length; }
    // What cannot be read is emitted as zeros. That files an error which names the file, but is no
    // failure of the dump, so the rest of the image stays good.
    int DumpStructure(IFSDumpInterface& sink) override;

private:
    int DumpData(IFSDumpInterface& sink, CFileItem& file);

    CFileSystemItem* m_item;
    long long m_length;
};

}  // namespace vesk
