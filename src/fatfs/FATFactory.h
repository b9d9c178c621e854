#pragma once

#include <cstdint>

#include "fatfs/FATTable.h"

namespace vesk {

// Streams one copy of the allocation table, entry by entry. Every operation returns 0 or the
// sink's failure.
class CFATFactory {
public:
    // `size` is that of the whole copy, in bytes.
    CFATFactory(CFSStructureFATTable::FATType type, IFSDumpInterface& sink, long long size)
        : m_type(type), m_size(size), m_sink(sink) {}
    virtual ~CFATFactory() = default;

    // Appends the low 12 or 16 bits of the value.
    virtual int Add(unsigned long value);
    // Emits the bits that are left and fills the copy up with zeros.
    int Finish();

private:
    int Add12(unsigned long value);
    int FlushQueue12();
    int WriteWord(std::uint16_t value);
    int WriteBuffer(const unsigned char* bytes, long long length);

    CFSStructureFATTable::FATType m_type;
    long long m_size;
    IFSDumpInterface& m_sink;
    long long m_written = 0;
    std::uint32_t m_queue = 0;  // FAT12 entries leave in 16-bit words, the lowest bits first.
    int m_queuedBits = 0;
};

}  // namespace vesk
