#pragma once

#include <cstdint>

#include "isofs/DirRcd.h"
#include "isofs/SectorContainer.h"

namespace vesk {

// A place among the directory records of a sector list. No record crosses the end of a sector, and
// a length of 0 says that a sector holds no further one.
//
// Records are written at the end of the list with Store and advance, and read with * or -> and
// ReadAdvance. Whatever needs a sector and cannot have it throws Exception.
class CDirRcdPtr {
public:
    struct Exception {
        int value = 0;
    };

    // At the start of that sector, or before the first one of an empty list.
    explicit CDirRcdPtr(SectorContainer& sectors, std::int32_t sectorIndex = 0);

    // Copies the record here, or into a new sector if this one has no room for it.
    void Store(const DirRcd& stored);
    // Steps over the record that is here; without one, goes to the next sector.
    void advance();
    void SkipSector() { record ? nextSector() : newSector(); }

    // The record that is here or, at the end of a sector's records, the first of the next sector.
    DirRcd& operator*();
    DirRcd* operator->() { return &**this; }
    // Steps over that record. Unlike advance it adds no sector behind the last one.
    void ReadAdvance();

    SectorContainer& Sectors() const { return *sectors; }
    std::int32_t SectorIndex() const { return sectorIndex; }
    unsigned char* sectorStart() const { return sectors->GetData(sectorIndex); }
    unsigned char* sectorEnd() const { return sectorStart() + kSectorSize; }

private:
    void newSector();
    void nextSector();
    void makeDereferencable();

    unsigned char* record;
    SectorContainer* sectors;
    std::int32_t sectorIndex;
};

}  // namespace vesk
