#include "common/TransferChainWriteItem.h"

namespace vesk {
namespace {

// The last of the chain items that follow each other from `first` on, not going on to `stop`.
CTransferItem& LastChainItem(CTransferItem& first, const CTransferItem* stop) {
    CTransferItem* last = &first;
    for (CTransferItem* next = last->GetNext(); next && next != stop && next->GetChainWriteItem();
         next = last->GetNext()) {
        last = next;
    }
    return *last;
}

}  // namespace

int CTransferChainWriteItem::AppendTransferItem(CTransferItem* next) {
    // Stopping at `next` keeps an item that is appended twice from being linked to itself.
    CTransferChainWriteItem* last = LastChainItem(*this, next).GetChainWriteItem();
    if (!last) return 0;
    last->SetNextTItem(next);
    return 1;
}

void CutChainBefore(CTransferItem& first, const CTransferItem* item) {
    CTransferItem& last = LastChainItem(first, item);
    if (last.GetNext() == item && last.GetChainWriteItem()) {
        last.GetChainWriteItem()->SetNextTItem(nullptr);
    }
}

}  // namespace vesk
