// Which CD-XA sub-header each sector of an image carries.
#pragma once

#include <array>
#include <cstdint>

#include "isofs/RangeMap.h"

namespace vesk {

struct CSubHeader {
    // The bits of `subMode`.
    static constexpr std::uint8_t kEndOfRecord = 0x01;
    static constexpr std::uint8_t kData = 0x08;
    static constexpr std::uint8_t kForm2 = 0x20;
    static constexpr std::uint8_t kEndOfFile = 0x80;

    bool operator==(const CSubHeader&) const = default;

    std::uint8_t fileNumber = 0;
    std::uint8_t channel = 0;
    std::uint8_t subMode = 0;
    std::uint8_t coding = 0;
};
static_assert(sizeof(CSubHeader) == 4);

// The sub-header of a Form 1 data sector.
struct CDataSubHeader : CSubHeader {
    constexpr CDataSubHeader(std::uint8_t file, std::uint8_t channel, std::uint8_t extraBits)
        : CSubHeader{file, channel, static_cast<std::uint8_t>((extraBits & ~kForm2) | kData), 0} {}
};

class CSubHeaderMap {
public:
    virtual ~CSubHeaderMap() = default;

    // For the sectors from `first` to below `end`. Returns 1, or 0 if there are none.
    virtual int Insert(std::int32_t first, std::int32_t end, const CSubHeader& subHeader) = 0;
    // The eight bytes that open the sector's block: its sub-header twice, or zeros if it has none.
    // They are valid until the next call.
    virtual const unsigned char* operator[](std::int32_t sector) = 0;
    // How many sectors from this one on have its form. It counts no further once it has `count`.
    virtual std::uint32_t NumSameForm(std::int32_t sector, std::uint32_t count) = 0;
};

// Every sector is plain data at first. Asking for sectors in ascending order costs no search.
class ISO9660SubHeaderMap : public virtual CSubHeaderMap,
                            private RangeMap<Range<std::int32_t>, CSubHeader> {
public:
    static constexpr std::int32_t kSectorsCovered = 0x7ffffff;

    ISO9660SubHeaderMap();
    ISO9660SubHeaderMap(const ISO9660SubHeaderMap&) = delete;
    ISO9660SubHeaderMap& operator=(const ISO9660SubHeaderMap&) = delete;

    int Insert(std::int32_t first, std::int32_t end, const CSubHeader& subHeader) override;
    const unsigned char* operator[](std::int32_t sector) override;
    std::uint32_t NumSameForm(std::int32_t sector, std::uint32_t count) override;

private:
    bool MoveCursorTo(std::int32_t sector);

    iterator m_cursor;
    std::array<CSubHeader, 2> m_answer;
};

}  // namespace vesk
