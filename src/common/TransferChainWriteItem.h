#pragma once

#include "common/TransferWriteItem.h"

namespace vesk {

// A write item that can carry further transfer items behind it. The write item is a virtual base,
// so that an item made of two builders has one worker and one track.
class CTransferChainWriteItem : public virtual CTransferWriteItem {
public:
    ~CTransferChainWriteItem() override = default;

    CTransferChainWriteItem* GetChainWriteItem() override { return this; }
    // Sets what GetNext returns. Not owned.
    virtual void SetNextTItem(CTransferItem* next) = 0;
    // Puts `next` behind the last of the chain items that follow each other from here on, in place
    // of whatever came after them. Returns 1 for success.
    virtual int AppendTransferItem(CTransferItem* next);
};

// Ends the chain that starts at `first` just before `item`, which is only compared and may be gone.
void CutChainBefore(CTransferItem& first, const CTransferItem* item);

}  // namespace vesk
