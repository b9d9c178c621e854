// Sector 15 of a session, which says where the host's own files about the session lie.
#pragma once

#include <cstdint>

#include "common/Endian.h"
#include "isofs/Directory.h"
#include "isofs/SectorContainer.h"
#include "vesk/CdSectors.h"

namespace vesk {

// A payload that can be checked by itself.
template <typename T>
struct Chunk {
    // What `check` holds while the EDC is computed. Discs depend on it: it must never change.
    static constexpr std::uint32_t kSignature = 0x4B534556;  // "VESK" on the disc.

    // Makes `check` the EDC of the whole chunk. Returns 1.
    int MakeValid() {
        check = kSignature;
        return GenEDC(reinterpret_cast<unsigned char*>(this), sizeof(Chunk), &check);
    }

    T payload{};
    LittleEndian<std::uint32_t> check = 0;
    BigEndian<std::uint32_t> size = sizeof(Chunk);
};

// The name counts neither for the size nor for the check.
template <typename T>
struct NamedChunk : Chunk<T> {
    explicit NamedChunk(std::uint32_t name) : name(name) {}

    LittleEndian<std::uint32_t> name;
};

// The information file.
struct CMultiSessionInfo {
    std::uint8_t nameLength;
    unsigned char name[12];
    LittleEndian<std::uint32_t> start;
    LittleEndian<std::uint32_t> length;
    std::uint8_t reserved[3];
};

// For a medium without real sessions.
struct CVirtualMultiSessionInfo {
    LittleEndian<std::uint32_t> rollbackSector;
    LittleEndian<std::uint32_t> nextWritableAddress;
};

using CMultiSessionInfoChunk = Chunk<CMultiSessionInfo>;

struct CVirtualMultiSessionInfoChunk : NamedChunk<CVirtualMultiSessionInfo> {
    CVirtualMultiSessionInfoChunk() : NamedChunk(0x01020304) {}
};

// The second follows the first at the start of the sector. One that is not needed is all zero.
static_assert(sizeof(CMultiSessionInfoChunk) == 32 && sizeof(CVirtualMultiSessionInfoChunk) == 20);

// Keeps readers from meeting the item's record, if the directory has one: the record before it
// grows over it or, where that cannot be, it is taken out. No walk of the directory's records may
// follow. `hasSusp`: the records hold SUSP entries.
void HideMultiSessionInfoFileRecord(SectorContainer& sectors, const Directory& directory,
                                    const CFileItem& item, bool hasSusp);

}  // namespace vesk
