#pragma once

#include <cstdint>

#include "fatfs/FATTable.h"

namespace vesk {

// A directory or a file: some content, and zeros up to the end of its last cluster.
class CFSStructureFATItem : public CFSStructureImpl {
public:
    CFSStructureFATItem(CFSStructurePositionCache* cache, CFSStructureFATTable* tables)
        : CFSStructureImpl(cache), m_tables(tables) {}

    long long GetStructureSize() override;

    // True if the tables shall mark each of the item's clusters with `value` instead of chaining
    // them.
    virtual bool GetSpecialClusterNumber(unsigned long& /*value*/) { return false; }
    // The bytes of the content.
    virtual long long GetFATItemLength() = 0;
    // An item without content has no cluster, and answers with that of the next one.
    virtual std::uint32_t GetStartCluster();
    // Emits the zeros behind the content. Returns 0 or the sink's failure.
    virtual int PadFATItem(IFSDumpInterface& sink);

private:
    CFSStructureFATTable* m_tables;
};

}  // namespace vesk
