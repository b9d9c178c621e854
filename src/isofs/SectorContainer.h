// The lists of sectors in which the areas of an image are built.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "vesk/TrackInfo.h"

namespace vesk {

using SectorEntry = std::array<unsigned char, kSectorSize>;

// An array that grows in large steps.
template <typename T>
class TypeArray {
public:
    static constexpr std::size_t kGrowth = 4096;

    void Append(T element) {
        if (m_data.size() == m_data.capacity()) m_data.reserve(m_data.size() + 1 + kGrowth);
        m_data.push_back(std::move(element));
    }
    void Clear() { m_data = std::vector<T>(); }
    std::int32_t Size() const { return static_cast<std::int32_t>(m_data.size()); }
    const T& operator[](std::int32_t index) const { return m_data[index]; }

private:
    std::vector<T> m_data;
};

// A sector stays at its address for as long as the list holds it.
class SectorContainer : public TypeArray<std::unique_ptr<SectorEntry>> {
public:
    // The bytes of a new last sector, all zero; null if there is no memory.
    unsigned char* AddNewSector();
    unsigned char* GetData(std::int32_t index) const { return (*this)[index]->data(); }
    void EraseList() { Clear(); }
};

// Null while the area is empty.
using SectorList = std::unique_ptr<SectorContainer>;

// Appends a sector of zeros, to a new list if need be, and hands out its bytes. False if it cannot.
bool AddSector(SectorList* list, unsigned char** bytes = nullptr);

inline std::int32_t NoOfSectorsInList(const SectorList& list) { return list ? list->Size() : 0; }
inline void DisposeSectorList(SectorList& list) { list.reset(); }

// The first sector of a list that has one, as the record that it holds.
template <typename Record>
Record& FirstSectorAs(const SectorList& list) {
    static_assert(sizeof(Record) <= kSectorSize);
    return *reinterpret_cast<Record*>(list->GetData(0));
}

}  // namespace vesk
