#include "isofs/virtualfiles/MemPFile.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "common/Endian.h"
#include "isofs/virtualfiles/VirtualFile.h"

namespace vesk {
namespace {

constexpr std::uint32_t kLastPosition = std::numeric_limits<std::uint32_t>::max();
constexpr int kNoRoom = 1;  // Result of the PFile operations that have to write.
constexpr unsigned char kFirstBit = 0x80;

template <typename T>
int AddNumber(CMemPFile& file, T value, bool bigEndian) {
    BigEndian<T> big = value;
    LittleEndian<T> little = value;
    return bigEndian ? file.Add(&big, sizeof big) : file.Add(&little, sizeof little);
}

template <typename Step>
int Repeat(unsigned int times, Step step) {
    for (; times > 0; --times) {
        if (!step()) return 0;
    }
    return 1;
}

}  // namespace

CMemPFile::CMemPFile(const unsigned char* data, unsigned long length) {
    CMemPFile::SetData(data, length);
}

void CMemPFile::Init() {
    m_status = 0;
    m_position = 0;
    AlignByteBoundary();
}

PFile* CMemPFile::Clone() { return new CMemPFile(DirectBufferAccess(), GetSize()); }

int CMemPFile::Write(void* data, unsigned long length, unsigned long* written) {
    const int added = Add(data, length);
    *written = added ? length : 0;
    return added ? 0 : kNoRoom;
}

int CMemPFile::Read(void* buffer, unsigned long length, unsigned long* read) {
    auto* const bytes = static_cast<unsigned char*>(buffer);
    *read = std::min(length, Remaining());
    if (*read > 0) std::copy_n(DirectBufferAccess() + m_position, *read, bytes);
    std::fill(bytes + *read, bytes + length, 0);
    Skip(length);
    return 0;
}

int CMemPFile::GetFilePos(long long* position) {
    if (!position) return kRefused;
    *position = m_position;
    return 0;
}

int CMemPFile::SetFilePos(POSMODE mode, long long offset) {
    if (!FlushBitBuffer()) return kNoRoom;

    const long long length = GetSize();
    long long target = m_position;
    if (const int result = MovePosition(target, length, mode, offset)) return result;

    // Read may have left the position beyond the end, from where it can still stay or go back.
    const bool staysOrReturns = mode == kNoMove || (mode == kFromCurrent && offset <= 0);
    const long long last = mode == kFromEnd ? length : length - 1;
    if (target < 0 || (target > last && !staysOrReturns)) return kRefused;
    m_position = target;
    return 0;
}

const char* CMemPFile::GetName(char* buffer) { return GiveName("MemPFile", buffer); }

int CMemPFile::GetLength(long long* length) {
    if (!length) return kRefused;
    *length = GetSize();
    return 0;
}

int CMemPFile::SetEndOfFile() { return kRefused; }

int CMemPFile::SetData(const unsigned char* data, unsigned long length) {
    if (!data || length == 0) return m_status;
    m_status = Resize(length) ? 0 : kRefused;
    if (m_status == 0) std::copy_n(data, length, DirectBufferAccess());
    return m_status;
}

int CMemPFile::GetBit() {
    const bool bit = StoredBit();
    PassBit(bit);
    return bit;
}

long long CMemPFile::GetBits(unsigned int count) {
    unsigned long long bits = 0;
    for (; count > 0; --count) bits = bits << 1 | GetBit();
    return bits;
}

void CMemPFile::Clear() {
    CDynArray::Clear();
    m_position = 0;
    AlignByteBoundary();
}

int CMemPFile::SetPos(long long position) {
    if (position < 0 || position > kLastPosition) return 0;
    m_position = position;
    return position <= GetSize();
}

int CMemPFile::Add(void* data, unsigned long length) {
    if (length > kLastPosition - m_position) return 0;
    const std::uint32_t stop = m_position + length;
    if (stop > static_cast<std::uint32_t>(GetSize()) && !Resize(stop)) return 0;
    std::copy_n(static_cast<unsigned char*>(data), length, DirectBufferAccess() + m_position);
    m_position = stop;
    return 1;
}

int CMemPFile::Add(char* text) { return Add(text, std::strlen(text)); }

int CMemPFile::Add(unsigned char value) { return Add(&value, sizeof value); }

int CMemPFile::AddBits(long long value, unsigned int count) {
    constexpr unsigned int kSignBit = std::numeric_limits<long long>::digits;
    return Repeat(count, [&] {
        m_bitsAdded = true;
        return PassBit(value >> std::min(--count, kSignBit) & 1);
    });
}

int CMemPFile::FlushBitBuffer() {
    while (m_bitCount != 0) {
        if (!PassBit(StoredBit())) return 0;
    }
    return 1;
}

void CMemPFile::AlignByteBoundary() {
    m_bitCount = 0;
    m_bitsAdded = false;
}

int CMemPFile::Add(std::uint16_t value, bool bigEndian) {
    return AddNumber(*this, value, bigEndian);
}

int CMemPFile::Add(std::uint32_t value, bool bigEndian) {
    return AddNumber(*this, value, bigEndian);
}

int CMemPFile::Add(long long value, bool bigEndian) { return AddNumber(*this, value, bigEndian); }

int CMemPFile::AddRepeated(unsigned char value, unsigned int times) {
    return Repeat(times, [&] { return Add(value); });
}

int CMemPFile::AddRepeated(std::uint16_t value, unsigned int times, bool bigEndian) {
    return Repeat(times, [&] { return Add(value, bigEndian); });
}

int CMemPFile::AddRepeated(std::uint32_t value, unsigned int times, bool bigEndian) {
    return Repeat(times, [&] { return Add(value, bigEndian); });
}

int CMemPFile::AddRepeated(long long value, unsigned int times, bool bigEndian) {
    return Repeat(times, [&] { return Add(value, bigEndian); });
}

int CMemPFile::AddBitsRepeated(long long value, unsigned int count, unsigned int times) {
    return Repeat(times, [&] { return AddBits(value, count); });
}

int CMemPFile::SetSize(int size) { return size >= 0 && Resize(size); }

bool CMemPFile::Resize(unsigned long long size) {
    // The array tells its size as an int.
    if (size > std::numeric_limits<int>::max()) return false;
    try {
        return CDynArray::SetSize(size);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

unsigned long CMemPFile::Remaining() const {
    return std::max(GetSize() - static_cast<long long>(m_position), 0LL);
}

void CMemPFile::Skip(unsigned long length) {
    m_position += std::min<unsigned long>(length, kLastPosition - m_position);
}

bool CMemPFile::StoredBit() const {
    return Remaining() > 0 && (*this)[m_position] & kFirstBit >> m_bitCount;
}

int CMemPFile::PassBit(bool bit) {
    const unsigned char mask = kFirstBit >> m_bitCount;
    m_bitBuffer = bit ? m_bitBuffer | mask : m_bitBuffer & ~mask;
    if (++m_bitCount < 8) return 1;

    // A byte that was only read is not written back: that could make the file grow.
    const bool added = m_bitsAdded;
    AlignByteBoundary();
    if (added) return Add(m_bitBuffer);
    Skip(1);
    return 1;
}

}  // namespace vesk
