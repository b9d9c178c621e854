// Items that write over sectors at a fixed place. On a medium without real sessions, that is how
// readers come to find the newest volume's descriptors where they look for them.
#pragma once

#include <cstdint>
#include <vector>

#include "isofs/SectorContainer.h"
#include "isofs/TransferWriteFileItem.h"

namespace vesk {

class CReWriteTransferItemBase : public CTransferWriteFileItem {
public:
    CReWriteTransferItemBase();

    void SetNextTItem(CTransferItem* next) override { m_next = next; }
    int IsReWriteTransferItem() override { return 1; }
    using CItem::IsItem;
    int IsItem(int kind) override { return kind == kImageItemKind; }
    CTransferItem* GetNext() override { return m_next; }
    // There is no pregap.
    int SetIndex0Length(unsigned long /*sectors*/) override { return 1; }
    std::uint32_t GetOrigCDPos() override { return GetCDPos(); }
    std::uint32_t GetCDPos() const override = 0;

    // Makes the track longer by so many sectors.
    void AddWriteJob(std::uint32_t sectors);
    virtual void ForgetWriteJobs();

private:
    CTransferItem* m_next = nullptr;
};

// Delivers sector lists as plain sectors, with what they hold when the item is read.
class CISOReWriteTransferItem : public CReWriteTransferItemBase {
public:
    explicit CISOReWriteTransferItem(std::uint32_t position) : m_position(position) {}
    ~CISOReWriteTransferItem() override { CTransferWriteItem::Close(); }

    // The list is not owned, and keeps its length until the jobs are forgotten.
    void AddWriteJob(const SectorList* list);
    // Closes the item first.
    void ForgetWriteJobs() override;
    int Write(CProgress* progress) override;
    std::uint32_t GetCDPos() const override { return m_position; }

private:
    std::uint32_t m_position;
    std::vector<const SectorList*> m_jobs;
};

}  // namespace vesk
