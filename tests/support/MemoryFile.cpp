/*
 * Acts as a file over a byte string in memory and fails on demand as its faults say. Clones share
 * the bytes but have a position and faults of their own, so one sees what another writes without
 * being moved by it.
 */
#include "support/MemoryFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace vesk::test {

MemoryFile::MemoryFile(Bytes bytes, FileFaults faults)
    : MemoryFile(std::make_shared<Bytes>(std::move(bytes)), faults, "memory file") {}

MemoryFile::MemoryFile(std::shared_ptr<Bytes> bytes, FileFaults faults, std::string name)
    : faults(faults), m_bytes(std::move(bytes)), m_name(std::move(name)) {}

int MemoryFile::Write(void* data, unsigned long length, unsigned long* written) {
    *written = 0;
    const long long end = m_position + length;
    // A write that would cross the limit stores nothing, while a read stops at it. With failsAt
    // 100, 10 bytes at 95 cannot be written; reading them gives 5, and the next read fails.
    if (faults.failsAt && end > *faults.failsAt) return errno = ENOSPC;
    // If the position is beyond the end, the gap fills with zeros.
    if (end > std::ssize(*m_bytes)) m_bytes->resize(end);
    std::copy_n(static_cast<char*>(data), length, m_bytes->begin() + m_position);
    m_position = end;
    *written = length;
    return 0;
}

int MemoryFile::Read(void* buffer, unsigned long length, unsigned long* read) {
    *read = 0;
    if (faults.status) return errno = faults.status;
    if (faults.failsAt && m_position >= *faults.failsAt) return errno = EIO;

    long long end = m_position + std::min(length, faults.largestRead);
    end = std::min({end, faults.failsAt.value_or(end), static_cast<long long>(m_bytes->size())});
    // At or beyond the end a read succeeds with a count of 0. Without this line `copy` would throw
    // for a position beyond it.
    if (end <= m_position) return 0;
    *read = m_bytes->copy(static_cast<char*>(buffer), end - m_position, m_position);
    m_position = end;
    return 0;
}

int MemoryFile::GetFilePos(long long* position) {
    *position = m_position;
    return 0;
}

int MemoryFile::SetFilePos(POSMODE mode, long long offset) {
    if (mode == kNoMove) return 0;
    if (mode == kFromEnd) offset += m_bytes->size();
    if (mode == kFromCurrent) offset += m_position;
    // The position stays as it was.
    if (offset < 0) return EINVAL;
    m_position = offset;
    return 0;
}

int MemoryFile::CloseFile() { return faults.closeFails ? errno = EIO : 0; }

const char* MemoryFile::GetName(char* buffer) {
    if (buffer) std::snprintf(buffer, kNameBufferSize, "%s", m_name.c_str());
    return buffer;
}

int MemoryFile::GetLength(long long* length) {
    *length = faults.lengthFails ? 0 : m_bytes->size();
    return faults.lengthFails ? EIO : 0;
}

int MemoryFile::SetEndOfFile() {
    // Grows the file with zeros if the position is beyond its end.
    m_bytes->resize(m_position);
    return 0;
}

int MemoryFile::DeleteFile() { return EPERM; }

}  // namespace vesk::test
