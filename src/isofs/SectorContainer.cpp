/*
 * Appends zeroed sectors to the lists in which areas are built, and turns a failed allocation into
 * a null pointer or false instead of an exception.
 */
#include "isofs/SectorContainer.h"

#include <new>

namespace vesk {

unsigned char* SectorContainer::AddNewSector() {
    try {
        Append(std::make_unique<SectorEntry>());
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return GetData(Size() - 1);
}

bool AddSector(SectorList* list, unsigned char** bytes) {
    if (!list) return false;
    if (!*list) list->reset(new (std::nothrow) SectorContainer);
    unsigned char* sector = *list ? (*list)->AddNewSector() : nullptr;
    if (bytes) *bytes = sector;
    return sector != nullptr;
}

}  // namespace vesk
