/*
 * Packs table entries into little-endian 16-bit words, counts the bytes that the sink took, and
 * pads the copy to its full size in Finish, which must come last.
 */
#include "fatfs/FATFactory.h"

#include <algorithm>

namespace vesk {
namespace {

constexpr int kWordBits = 16;
constexpr int kFAT12Bits = 12;
constexpr unsigned long kFAT12Mask = (1 << kFAT12Bits) - 1;

}  // namespace

int CFATFactory::Add(unsigned long value) {
    return m_type == CFSStructureFATTable::kFAT12 ? Add12(value) : WriteWord(value);
}

int CFATFactory::Finish() {
    // Fewer than 16 bits can be waiting here, so one flush empties the queue; it must precede the
    // zeros, whose number depends on m_written.
    if (int result = FlushQueue12()) return result;
    return DumpZeros(m_sink, m_size - m_written);
}

int CFATFactory::Add12(unsigned long value) {
    // Adding 0xFF8 and then 0xFFF queues 0xFFFFF8: the word 0xFFF8 leaves and 0xFF stays, with 8
    // bits queued.
    m_queue |= (value & kFAT12Mask) << m_queuedBits;
    m_queuedBits += kFAT12Bits;
    return m_queuedBits >= kWordBits ? FlushQueue12() : 0;
}

int CFATFactory::FlushQueue12() {
    if (m_queuedBits == 0) return 0;
    const int result = WriteWord(m_queue);
    m_queue >>= kWordBits;
    m_queuedBits = std::max(m_queuedBits - kWordBits, 0);
    return result;
}

int CFATFactory::WriteWord(std::uint16_t value) {
    const LittleEndian<std::uint16_t> word = value;
    return WriteBuffer(reinterpret_cast<const unsigned char*>(&word), sizeof word);
}

int CFATFactory::WriteBuffer(const unsigned char* bytes, long long length) {
    if (int result = m_sink.DumpBuffer(bytes, length)) return result;
    m_written += length;
    return 0;
}

}  // namespace vesk
