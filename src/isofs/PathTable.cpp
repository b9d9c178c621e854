#include "isofs/PathTable.h"

#include <array>
#include <bit>
#include <cstddef>
#include <utility>

#include "common/Arithmetic.h"
#include "isofs/ISOErrors.h"
#include "isofs/NameBuffers.h"

namespace vesk {
namespace {

constexpr char kSource[] = "../../Isofs/PathTable";
constexpr ErrorOrigin kNoLSector{kSource, 47};
constexpr ErrorOrigin kNoMSector{kSource, 48};

using DWordBytes = std::array<unsigned char, sizeof(std::uint32_t)>;

unsigned char& ByteAt(const SectorList& table, std::int32_t offset) {
    return table->GetData(offset / kSectorSize)[offset % kSectorSize];
}

// Both are for a field that may continue in the next sector.
template <typename Field>
Field getDividedDWORD(const SectorList& table, std::int32_t offset) {
    DWordBytes bytes;
    for (unsigned char& byte : bytes) byte = ByteAt(table, offset++);
    return std::bit_cast<Field>(bytes);
}

template <typename Field>
void setDividedDWORD(const SectorList& table, std::int32_t offset, Field value) {
    for (const unsigned char byte : std::bit_cast<DWordBytes>(value)) {
        ByteAt(table, offset++) = byte;
    }
}

}  // namespace

int CPathTable::AddOnePathRec(const PathTableRecord& record) {
    const LPathTableRecord little(record);
    const MPathTableRecord big(record);
    const auto name = record.identifier;
    const unsigned char padding = 0;

    if (int result = fillSectors(&little, &big, sizeof big)) return result;
    if (int result = fillSectors(name.data(), name.data(), name.size())) return result;
    return fillSectors(&padding, &padding, name.size() % 2);
}

int CPathTable::fillSectors(const void* lBytes, const void* mBytes, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i, ++m_tableSize) {
        if (m_tableSize % kSectorSize == 0) {
            if (!AddSector(&m_lSectors)) return ReportISOOutOfMemory(kNoLSector);
            if (!AddSector(&m_mSectors)) return ReportISOOutOfMemory(kNoMSector);
        }
        ByteAt(m_lSectors, m_tableSize) = static_cast<const unsigned char*>(lBytes)[i];
        ByteAt(m_mSectors, m_tableSize) = static_cast<const unsigned char*>(mBytes)[i];
    }
    return 0;
}

int CPathTable::CreatePathTableRecordsOfOneLevel(std::vector<Directory*>& level) {
    for (const Directory* parent : std::exchange(level, {})) {
        for (const MyDirRef& entry : parent->entries) {
            if (!entry.subDirectory) continue;
            const CNameInTree name(*entry.item, m_type, m_useJolietNames);
            const auto extent = static_cast<std::uint32_t>(entry.subDirectory->firstSector);
            if (int result =
                    AddOnePathRec({BytesOfName(name.Buffer()), extent, parent->pathTableNumber})) {
                return result;
            }
            entry.subDirectory->pathTableNumber = m_nextNumber++;
            level.push_back(entry.subDirectory.get());
        }
    }
    return 0;
}

void CPathTable::RelocatePathTables(std::int32_t delta) {
    constexpr int kFixedSize = sizeof(MPathTableRecord);
    for (std::int32_t record = 0; record < m_tableSize;) {
        const std::int32_t field = record + offsetof(MPathTableRecord, extent);
        const std::uint32_t extent =
            getDividedDWORD<BigEndian<std::uint32_t>>(m_mSectors, field) + delta;
        setDividedDWORD(m_mSectors, field, BigEndian<std::uint32_t>(extent));
        setDividedDWORD(m_lSectors, field, LittleEndian<std::uint32_t>(extent));

        const int identifierLength = ByteAt(m_mSectors, record);
        record += RoundUpToMultiple(kFixedSize + identifierLength, 2);
    }
}

int CreatePathTables(Directory& root, CPathTable& table) {
    root.pathTableNumber = CPathTable::kRootNumber;
    int result = table.AddOnePathRec({BytesOfName(&kSelfIdentifier), 0, CPathTable::kRootNumber});
    for (std::vector level{&root}; result == 0 && !level.empty();) {
        result = table.CreatePathTableRecordsOfOneLevel(level);
    }
    return result;
}

}  // namespace vesk
