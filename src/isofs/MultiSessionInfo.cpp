#include "isofs/MultiSessionInfo.h"

#include <algorithm>
#include <new>

#include "common/Arithmetic.h"
#include "common/HostTree.h"
#include "isofs/DirRcdPtr.h"
#include "isofs/ISOTransferItem.h"
#include "pal/DebugOut.h"

namespace vesk {
namespace {

constexpr std::uint32_t kSessionAlignment = 32;

void StoreInfoFile(unsigned char* place, CFileItem& file) {
    auto& chunk = *new (place) CMultiSessionInfoChunk;
    CMultiSessionInfo& info = chunk.payload;
    const CEntryName name(file, CFileSystemNameBuffer::kISO9660);
    info.nameLength = std::min(name.Bytes().size(), sizeof info.name);
    std::copy_n(name.Bytes().begin(), info.nameLength, info.name);
    info.start = *file.dataStartSec();
    info.length = static_cast<std::uint32_t>(file.dataLength());
    chunk.MakeValid();
}

void StoreVirtualSession(unsigned char* place, std::uint32_t nextAddress, CFileItem* rollback) {
    const std::int32_t rollbackSector =
        rollback && rollback->dataLength() > 0 ? *rollback->dataStartSec() : 0;
    auto& chunk = *new (place) CVirtualMultiSessionInfoChunk;
    chunk.payload = {rollbackSector, nextAddress};
    CDebugOut::DummyOut("Storing %i as next writable address\n", nextAddress);
    CDebugOut::DummyOut("Rollback information is located at sector %i\n", rollbackSector);
    chunk.MakeValid();
}

// Hides the record that follows `before`.
void HideNextRecord(CDirRcdPtr before, bool hasSusp) {
    DirRcd& neighbour = *before;
    CDirRcdPtr at = before;
    at.ReadAdvance();
    DirRcd& hidden = *at;

    // Behind SUSP entries, a reader would take the hidden bytes for more of the neighbour's own.
    if (!hasSusp && at.SectorIndex() == before.SectorIndex() &&
        neighbour.length + hidden.length <= DirRcd::kLongest) {
        neighbour.length += hidden.length;
    } else {
        unsigned char* const first = hidden.Bytes();
        std::fill(std::copy(first + hidden.length, at.sectorEnd(), first), at.sectorEnd(), 0);
    }
}

}  // namespace

int CISOTransferItem::CreateVeskMSInfo(CISO9660Compilation* source) {
    if (NoOfSectorsInList(msInfoSectors) == 0) return 1;
    unsigned char* sector = msInfoSectors->GetData(0);
    std::fill_n(sector, kSectorSize, 0);

    if (CFileItem* file = source->GetMultiSessionInfoItem()) StoreInfoFile(sector, *file);

    std::uint32_t address = source->GetNextWritableAddress();
    if (mediumType & kMediumAlignsSessions) address = RoundUpToMultiple(address, kSessionAlignment);
    if (address != 0) {
        StoreVirtualSession(sector + sizeof(CMultiSessionInfoChunk), address,
                            source->GetRollbackItem());
    }
    return 0;
}

void HideMultiSessionInfoFileRecord(SectorContainer& sectors, const Directory& directory,
                                    const CFileItem& item, bool hasSusp) {
    CDebugOut::DummyOut("Removing the multisession info file:\n");
    CDirRcdPtr before(sectors, directory.firstSector);
    before.ReadAdvance();  // On to "..".
    for (const MyDirRef& entry : directory.entries) {
        if (entry.file == &item) {
            // Last first: a sector that is left empty ends the directory for a reader.
            if (entry.hasResourceRecord) {
                CDirRcdPtr resource = before;
                resource.ReadAdvance();
                HideNextRecord(resource, hasSusp);
            }
            return HideNextRecord(before, hasSusp);
        }
        for (int i = 0; i < entry.RecordCount(); ++i) before.ReadAdvance();
    }
}

}  // namespace vesk
