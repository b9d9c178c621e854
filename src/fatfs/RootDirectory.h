#pragma once

#include "fatfs/Directory.h"

namespace vesk {

// The directory in front of the data area. The volume's label stands in the place of '.' and '..'.
class CFSStructureFATRootDirectory : public CFSStructureFATDirectory {
public:
    CFSStructureFATRootDirectory(CFSStructurePositionCache* cache, CFSStructureFATTable* tables,
                                 const CBasicString<char>& label)
        : CFSStructureFATDirectory(cache, tables, nullptr), m_label(label) {}

    long long GetFATItemLength() override;
    // The root has no cluster, and 0 is how a '..' entry points at it.
    std::uint32_t GetStartCluster() override { return 0; }

protected:
    int CreateBackAndSelfLinks(IFSDumpInterface& sink) override;

private:
    CBasicString<char> m_label;
};

}  // namespace vesk
