/*
 * Steps through a sector list by the length in each record's first byte. When a record fills its
 * sector, advance moves on at once, while ReadAdvance rests at the end until the next read. An
 * empty list has a null place, and the first step adds its first sector.
 */
#include "isofs/DirRcdPtr.h"

#include <algorithm>

namespace vesk {

CDirRcdPtr::CDirRcdPtr(SectorContainer& sectors, std::int32_t sectorIndex)
    : record(sectors.Size() > 0 ? sectors.GetData(sectorIndex) : nullptr),
      sectors(&sectors),
      sectorIndex(sectorIndex) {}

void CDirRcdPtr::Store(const DirRcd& stored) {
    if (!record || stored.length > sectorEnd() - record) newSector();
    std::copy_n(stored.Bytes(), stored.length, record);
}

void CDirRcdPtr::advance() {
    if (!record || *record == 0) return SkipSector();
    record += *record;
    if (record == sectorEnd()) nextSector();
}

DirRcd& CDirRcdPtr::operator*() {
    makeDereferencable();
    return *reinterpret_cast<DirRcd*>(record);
}

void CDirRcdPtr::ReadAdvance() {
    makeDereferencable();
    record += *record;
}

void CDirRcdPtr::newSector() {
    record = sectors->AddNewSector();
    if (!record) throw Exception();
    sectorIndex = sectors->Size() - 1;
}

void CDirRcdPtr::nextSector() {
    if (sectorIndex + 1 == sectors->Size()) return newSector();
    record = sectors->GetData(++sectorIndex);
}

void CDirRcdPtr::makeDereferencable() {
    // The end is tested before the length byte, which would lie outside the sector there.
    if (!record || record == sectorEnd() || *record == 0) SkipSector();
}

}  // namespace vesk
