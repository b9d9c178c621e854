#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "isofs/ISOTransferItem.h"
#include "macfs/HFSVolumeTransferItem.h"

namespace vesk {

// One track that is an ISO 9660 volume and an HFS volume. The ISO 9660 image is the frame: its
// first sector is an Apple partition map, and its extra area is the HFS volume. That volume holds
// the data of all files, and the ISO 9660 records point into it.
class CHybridTransferItem : public virtual CHFSVolumeTransferItem, public virtual CISOTransferItem {
public:
    ~CHybridTransferItem() override;

    using CItem::IsItem;
    using CTransferItem::Prepare;

    void SetNextTItem(CTransferItem* next) override { CISOTransferItem::SetNextTItem(next); }
    // Lays out the HFS half, then the ISO 9660 half around it. Returns 0, or a failure code with an
    // error filed; for a compilation of another kind than kHybridCompilationKind, 1 without one.
    int Prepare(CProgress& hostProgress, CCompilation& source, const CTransferSettings* settings,
                unsigned long initialSectors) override;
    int Write(CProgress* passProgress) override;
    // Regroups pieces of any length into the whole sectors that the ISO 9660 half counts.
    int ConvertAndWrite(unsigned char* bytes, unsigned long length, int isMode2) override;
    const char* ItemName() override { return "HYBRID"; }
    int End(CProgress* hostProgress) override;
    CTransferItem* GetNext() override { return CISOTransferItem::GetNext(); }
    int SetIndex0Length(unsigned long sectors) override;
    void SetNumCopy(unsigned int /*copy*/) override {}
    int IsItem(int kind) override { return kind == kImageItemKind; }
    void SetPvdVolumeSize(std::uint32_t sectors) override;

protected:
    long long LengthOfMoreVirtualStuff() override;
    int WriteMoreVirtualStuffWithIncrease(CProgress* passProgress) override;
    int WriteSystemArea(int first, int count) override;
    // The ISO 9660 half adds where the HFS volume lies, and with it the start of the session.
    std::uint32_t OriginOfForkStarts() const override { return 0; }

private:
    int BuildSystemArea(CISO9660Compilation& source);

    std::uint32_t m_hfsLength = 0;  // In sectors.
    std::array<unsigned char, kMode2BlockSize> m_regroupBuffer{};
    unsigned long m_buffered = 0;
    std::unique_ptr<SectorEntry> m_systemArea;  // Its first sector.
};

}  // namespace vesk
