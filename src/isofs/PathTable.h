// The path tables of a directory tree, one in each byte order.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "common/Endian.h"
#include "isofs/Directory.h"
#include "isofs/SectorContainer.h"

namespace vesk {

struct PathTableRecord {
    std::span<const unsigned char> identifier;  // At most 255 bytes.
    std::uint32_t extent;
    std::uint16_t parentNumber;
};

// ECMA-119, 9.4. The identifier follows, padded to an even length.
template <template <typename> typename Endian>
struct PathTableRecordIn {
    explicit PathTableRecordIn(const PathTableRecord& record)
        : identifierLength(record.identifier.size()),
          extent(record.extent),
          parentNumber(record.parentNumber) {}

    std::uint8_t identifierLength;
    std::uint8_t extendedAttributeLength = 0;
    Endian<std::uint32_t> extent;
    Endian<std::uint16_t> parentNumber;
};
using LPathTableRecord = PathTableRecordIn<LittleEndian>;
using MPathTableRecord = PathTableRecordIn<BigEndian>;
static_assert(sizeof(LPathTableRecord) == 8 && sizeof(MPathTableRecord) == 8);

// Works on a pair of tables and their size in bytes, which belong to the caller. Records follow
// each other across the ends of sectors. Results are 0 or the code of an error that was filed.
class CPathTable {
public:
    static constexpr std::uint16_t kRootNumber = 1;
    static constexpr int kMostDirectories = 65535;

    // `useJolietNames`: the ISO tree has ISO 9660:1999 names.
    CPathTable(SectorList& mSectors, SectorList& lSectors, std::int32_t& tableSize,
               CFileSystemNameBuffer::Type type, bool useJolietNames)
        : m_mSectors(mSectors),
          m_lSectors(lSectors),
          m_tableSize(tableSize),
          m_type(type),
          m_useJolietNames(useJolietNames) {}

    int AddOnePathRec(const PathTableRecord& record);
    // Numbers the subdirectories of one level's directories, adds their records, and makes `level`
    // the list of them.
    int CreatePathTableRecordsOfOneLevel(std::vector<Directory*>& level);
    // Adds `delta` to the extent of every record.
    void RelocatePathTables(std::int32_t delta);

private:
    int fillSectors(const void* lBytes, const void* mBytes, std::size_t length);

    SectorList& m_mSectors;
    SectorList& m_lSectors;
    std::int32_t& m_tableSize;
    CFileSystemNameBuffer::Type m_type;
    bool m_useJolietNames;
    std::uint16_t m_nextNumber = kRootNumber + 1;
};

// Fills empty tables with a tree of at most kMostDirectories, whose directories have their sectors.
int CreatePathTables(Directory& root, CPathTable& table);

}  // namespace vesk
