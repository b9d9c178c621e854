#include "isofs/LargeSet.h"

#include <algorithm>
#include <new>

#include "common/Arithmetic.h"
#include "pal/DebugOut.h"

namespace vesk {
namespace {

constexpr int kBitsPerByte = 8;

constexpr std::uint8_t ByteOfAll(bool member) { return member ? 0xFF : 0x00; }
constexpr std::uint8_t MaskOf(std::int32_t position) { return 1 << position % kBitsPerByte; }

constexpr bool StartsWholeByte(std::int32_t position, std::int32_t end) {
    return position % kBitsPerByte == 0 && end - position >= kBitsPerByte;
}

}  // namespace

int LargeSet::Resize(std::int32_t size) {
    size = std::max(size, 0);
    // What a smaller set drops must not come back when it grows.
    if (size < m_size) ExclRange(size, m_size - size);
    try {
        m_bits.resize(DivideRoundingUp(size, kBitsPerByte));
    } catch (const std::bad_alloc&) {
        m_bits = std::vector<std::uint8_t>();
        m_size = 0;
        return 0;
    }
    m_size = size;
    return 1;
}

int LargeSet::In(std::int32_t position) const {
    return position >= 0 && position < m_size && m_bits[position / kBitsPerByte] & MaskOf(position);
}

int LargeSet::FindSet(std::int32_t& position, std::int32_t window) const {
    CDebugOut::DummyOut("FindSet\n");
    if (Find(position, EndOfRun(position, window), true)) return 1;
    if (position >= m_size) CDebugOut::DummyOut("Not found\n");
    return 0;
}

int LargeSet::FindClr(std::int32_t& position) const { return Find(position, m_size, false); }

std::int32_t LargeSet::EndOfRun(std::int32_t from, std::int32_t count) const {
    return static_cast<std::int32_t>(std::clamp<long long>(0LL + from + count, 0, m_size));
}

void LargeSet::Assign(std::int32_t from, std::int32_t count, bool member) {
    const std::int32_t end = EndOfRun(from, count);
    for (std::int32_t position = std::max(from, 0); position < end;) {
        const bool whole = StartsWholeByte(position, end);
        const std::uint8_t mask = whole ? ByteOfAll(true) : MaskOf(position);
        std::uint8_t& byte = m_bits[position / kBitsPerByte];
        byte = member ? byte | mask : byte & ~mask;
        position += whole ? kBitsPerByte : 1;
    }
}

bool LargeSet::Find(std::int32_t& position, std::int32_t end, bool member) const {
    for (position = std::max(position, 0); position < end;) {
        if (StartsWholeByte(position, end) &&
            m_bits[position / kBitsPerByte] == ByteOfAll(!member)) {
            position += kBitsPerByte;
        } else if ((In(position) != 0) == member) {
            return true;
        } else {
            ++position;
        }
    }
    return false;
}

}  // namespace vesk
