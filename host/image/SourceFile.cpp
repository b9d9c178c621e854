/*
 * Hands out the bytes of one scanned regular file and notices when the file on disk no longer
 * matches its scan. Read either fetches straight into the caller's buffer or copies out of a
 * read-ahead window, and both ways go through Fetch, which opens the file if need be and compares
 * it with the scan on reaching the end. The position is kept here and not in the descriptor. The
 * outcome goes two ways: a failure stays in m_failure and stops later reads, while a complete read
 * is marked in the shared ScannedFile.
 */
#include "host/image/SourceFile.h"

#include <fcntl.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "host/image/Errors.h"

namespace vesk {
namespace {

constexpr long long kReadAheadSize = 128 * 1024;
// From here on, a further system call costs less than a further copy.
constexpr long long kDirectReadSize = 32 * 1024;

}  // namespace

// For a link, st_size would be the length of its target's path, so only a regular file's size is
// taken.
ScannedFile::ScannedFile(const char* path, const struct stat& status)
    : path(path),
      length(S_ISREG(status.st_mode) ? status.st_size : 0),
      modified(status.st_mtim),
      mode(status.st_mode) {}

CSourceFile::CSourceFile(ScannedFile& file) : m_file(file) {
    // A link or a special file has no contents, and opening it could block or start a device.
    if (!S_ISREG(file.mode)) {
        file.wasReadInFull = true;
    } else if (Open() && file.length == 0) {
        // Read returns early when there is nothing to fetch and so never gets to the check at the
        // end. An empty file is therefore checked here.
        file.wasReadInFull = CheckUnchanged();
    }
}

int CSourceFile::Read(void* buffer, unsigned long length, unsigned long* read) {
    auto* const bytes = static_cast<unsigned char*>(buffer);
    const long long rest = m_file.length - m_position;
    // SetFilePos accepts a position beyond the end, where `rest` is negative and the count becomes
    // 0. At position 90 of 100 bytes, a request for 50 becomes 10.
    long long count = std::min<unsigned long long>(length, std::max(rest, 0LL));
    if (read) *read = 0;
    if (m_failure != 0 || count == 0) return m_failure;

    const bool isAhead = m_position >= m_aheadStart && m_position < m_aheadEnd;
    // With 200 KiB left, a request for 4 KiB fills the window, and one for 32 KiB goes direct.
    // With 10 KiB left, a request for all 10 goes direct too.
    if (!isAhead && count >= std::min(rest, kDirectReadSize)) {
        if (!Fetch(bytes, count)) return m_failure;
    } else {
        if (!isAhead && !ReadAhead()) return m_failure;
        count = std::min(count, m_aheadEnd - m_position);
        std::copy_n(&m_ahead[m_position - m_aheadStart], count, bytes);
    }
    m_position += count;
    if (read) *read = count;
    return 0;
}

int CSourceFile::GetFilePos(long long* position) {
    *position = m_position;
    return 0;
}

// Works out an absolute position without touching the descriptor or the window: in a file of 1000
// bytes, -100 from the end gives 900. A negative result leaves the position as it was.
int CSourceFile::SetFilePos(POSMODE mode, long long offset) {
    if (mode == kNoMove) return 0;
    if (mode == kFromEnd) offset += m_file.length;
    if (mode == kFromCurrent) offset += m_position;
    if (offset < 0) return EINVAL;
    m_position = offset;
    return 0;
}

// The position and the window outlive the descriptor, so a read inside the window needs no
// reopening.
int CSourceFile::CloseFile() {
    m_descriptor.Reset();
    return 0;
}

const char* CSourceFile::GetName(char* buffer) {
    if (buffer) std::snprintf(buffer, kNameBufferSize, "%s", m_file.path);
    return buffer;
}

int CSourceFile::GetLength(long long* length) {
    *length = m_file.length;
    return 0;
}

// Without waiting, in case the name has gone to a FIFO.
bool CSourceFile::Open() {
    constexpr int kFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    m_descriptor.Reset(Uninterrupted([&] { return open(m_file.path, kFlags); }));
    if (m_descriptor.IsOpen()) return true;
    // The scan saw a regular file, so a link at this path means that something else has taken its
    // place.
    return errno == ELOOP ? FailAsChanged("been replaced") : FailWith(errno);
}

bool CSourceFile::ReadAhead() {
    if (!m_ahead) {
        m_ahead = std::make_unique_for_overwrite<unsigned char[]>(
            std::min(m_file.length, kReadAheadSize));
    }
    // The bounds are set before the bytes are there. If Fetch fails, m_failure keeps Read from
    // ever using them.
    m_aheadStart = m_position;
    m_aheadEnd = std::min(m_file.length, m_position + kReadAheadSize);
    return Fetch(m_ahead.get(), m_aheadEnd - m_aheadStart);
}

// Exactly `length` bytes from the current position, which stays where it is.
bool CSourceFile::Fetch(unsigned char* buffer, std::size_t length) {
    if (!m_descriptor.IsOpen() && !Open()) return false;
    for (std::size_t done = 0; done < length;) {
        const ssize_t count = Uninterrupted(
            [&] { return pread(m_descriptor, buffer + done, length - done, m_position + done); });
        if (count <= 0) {
            // CheckUnchanged makes a system call of its own, which could overwrite errno.
            const int systemError = errno;
            if (!CheckUnchanged()) return false;
            return count < 0 ? FailWith(systemError) : FailAsChanged("shrunk");
        }
        done += count;
    }

    const long long end = m_position + static_cast<long long>(length);
    if (end == m_file.length && !CheckUnchanged()) return false;
    // Only a fetch that starts at or before the mark moves it. In a file of 300 bytes, fetching 0
    // to 100 and then 200 to 300 leaves it at 100, so the file does not count as read in full.
    if (m_position <= m_fetchedWithoutGap) m_fetchedWithoutGap = std::max(m_fetchedWithoutGap, end);
    if (m_fetchedWithoutGap == m_file.length) m_file.wasReadInFull = true;
    return true;
}

bool CSourceFile::CheckUnchanged() {
    struct stat status = {};
    if (fstat(m_descriptor, &status) != 0) return FailWith(errno);
    if (!S_ISREG(status.st_mode)) return FailAsChanged("been replaced");
    if (status.st_size > m_file.length) return FailAsChanged("grown");
    if (status.st_size < m_file.length) return FailAsChanged("shrunk");
    if (status.st_mtim.tv_sec != m_file.modified.tv_sec ||
        status.st_mtim.tv_nsec != m_file.modified.tv_nsec) {
        return FailAsChanged("been modified");
    }
    return true;
}

bool CSourceFile::FailWith(int systemError) {
    ReportFileProblem(m_file.path, systemError);
    m_failure = systemError;
    return false;
}

bool CSourceFile::FailAsChanged(const char* how) {
    ReportFileProblem(m_file.path,
                      std::string("the file has ") + how + " while the image was being made");
    m_failure = ESTALE;
    return false;
}

}  // namespace vesk
