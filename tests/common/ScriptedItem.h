#pragma once

#include <functional>

#include "common/TransferChainWriteItem.h"

namespace vesk::test {

// A write item whose pass is a function of the test.
class ScriptedItem : public CTransferChainWriteItem {
public:
    ~ScriptedItem() override { Close(); }

    int Emit(std::string bytes) {
        return WriteToRead(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size());
    }

    int Write(CProgress*) override { return script(); }
    CTransferItem* GetNext() override { return m_next; }
    void SetNextTItem(CTransferItem* next) override { m_next = next; }
    int SetIndex0Length(unsigned long) override { return 1; }

    std::function<int()> script;

private:
    CTransferItem* m_next = nullptr;
};

}  // namespace vesk::test
