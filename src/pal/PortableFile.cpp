/*
 * Works on a file through a descriptor that is opened on demand, and answers questions about its
 * path. Reading, writing and positioning get the descriptor from Descriptor, which calls OpenFile
 * with the remembered mode if none is open. SetStatusFrom turns the system's results into
 * m_status, with errno as the code of a failure. Questions such as FileLength and IsLink go
 * through LinkStatus instead, and neither open the file nor change the status.
 */
#include "pal/PortableFile.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>

#include "pal/DebugOut.h"
#include "pal/Posix.h"

namespace vesk {

namespace {

constexpr mode_t kNewFilePermissions = 0660;

int OpenFlags(CPortableFile::OpenMode mode) {
    switch (mode) {
        case CPortableFile::kWrite:
            return O_WRONLY | O_CREAT;
        case CPortableFile::kReadWrite:
            return O_RDWR | O_CREAT;
        default:
            return O_RDONLY;
    }
}

std::optional<struct stat> LinkStatus(const char* path) {
    struct stat status;
    if (!path || lstat(path, &status) != 0) return std::nullopt;
    return status;
}

}  // namespace

CPortableFile::CPortableFile(const char* path, OpenMode mode)
    : m_name(path ? MakeAbsolute(path) : CBasicString<char>()), m_mode(mode) {}

// Sharing the descriptor would let one object close it under the other.
CPortableFile::CPortableFile(const CPortableFile& other)
    : m_name(other.m_name), m_mode(other.m_mode) {}

CPortableFile& CPortableFile::operator=(const CPortableFile& other) {
    if (this == &other) return *this;
    CloseFile();
    m_name = other.m_name;
    m_mode = other.m_mode;
    return *this;
}

CPortableFile::~CPortableFile() { CPortableFile::CloseFile(); }

PFile* CPortableFile::Clone() { return new CPortableFile(*this); }

// Has to come before anything else can change errno.
int CPortableFile::SetStatusFrom(long long systemResult) {
    return m_status = systemResult < 0 ? errno : 0;
}

int CPortableFile::Descriptor() {
    // A failed open leaves -1, which the system call then rejects with EBADF; the next operation
    // tries to open again.
    if (m_descriptor == kNotOpen) OpenFile(m_mode);
    return m_descriptor;
}

int CPortableFile::OpenFile(OpenMode mode) {
    CloseFile();
    m_mode = mode;
    m_descriptor = Uninterrupted(
        [&] { return open(m_name, OpenFlags(mode) | O_CLOEXEC, kNewFilePermissions); });
    return SetStatusFrom(m_descriptor);
}

int CPortableFile::CloseFile() {
    if (m_descriptor == kNotOpen) return m_status = 0;
    // The descriptor is forgotten even if close fails, since a second close could hit a number
    // that has been given out again.
    return SetStatusFrom(close(std::exchange(m_descriptor, kNotOpen)));
}

int CPortableFile::Write(void* data, unsigned long length, unsigned long* written) {
    const ssize_t count = Uninterrupted([&] { return write(Descriptor(), data, length); });
    if (written) *written = std::max<ssize_t>(count, 0);
    return SetStatusFrom(count);
}

int CPortableFile::Read(void* buffer, unsigned long length, unsigned long* read) {
    const ssize_t count = Uninterrupted([&] { return ::read(Descriptor(), buffer, length); });
    const unsigned long filled = std::max<ssize_t>(count, 0);
    // With a length of 512 and 100 bytes read, bytes 100 to 511 become zero; on failure all 512
    // do. The end of the file is no failure: count and status are both 0.
    if (filled < length) std::memset(static_cast<char*>(buffer) + filled, 0, length - filled);
    if (read) *read = filled;
    return SetStatusFrom(count);
}

// The const view selects the other overload; without it this function would call itself without
// end.
int CPortableFile::Status() { return std::as_const(*this).Status(); }

int CPortableFile::GetFilePos(long long* position) {
    const off_t offset = lseek(Descriptor(), 0, SEEK_CUR);
    *position = std::max<off_t>(offset, 0);
    return SetStatusFrom(offset);
}

int CPortableFile::SetFilePos(POSMODE mode, long long offset) {
    const int descriptor = Descriptor();
    switch (mode) {
        case kNoMove:
            return m_status = 0;
        case kFromStart:
            if (offset < 0) {
                CDebugOut::DummyOut(
                    "Undefined seek mode (negative offset from beginning of file)\n");
            }
            return SetStatusFrom(lseek(descriptor, offset, SEEK_SET));
        case kFromEnd:
            return SetStatusFrom(lseek(descriptor, offset, SEEK_END));
        case kFromCurrent:
            return SetStatusFrom(lseek(descriptor, offset, SEEK_CUR));
    }
    // No system call has set errno for an unknown mode, so it is set along with the status.
    return m_status = errno = EINVAL;
}

int CPortableFile::SetEndOfFile() {
    long long position = 0;
    if (int result = GetFilePos(&position)) return result;
    // GetFilePos has already opened the file. At position 300 a file of 1000 bytes is cut to 300;
    // a position beyond the end extends the file with zeros.
    return SetStatusFrom(Uninterrupted([&] { return ftruncate(m_descriptor, position); }));
}

int CPortableFile::DeleteFile() { return SetStatusFrom(std::remove(m_name)); }

const char* CPortableFile::GetName(char* buffer) {
    return buffer ? UnicodeStrCpy<char>(buffer, m_name, kNameBufferSize - 1) : nullptr;
}

int CPortableFile::GetLength(long long* length) {
    *length = FileLength();
    if (*length >= 0) return 0;
    *length = 0;
    CDebugOut::DummyOut("File size of '%s' is %lli\n", m_name, *length);
    return 1;
}

long long CPortableFile::FileLength() const {
    const auto status = LinkStatus(m_name);
    return status ? status->st_size : -1;
}

bool CPortableFile::FileExists() const { return LinkStatus(m_name).has_value(); }

bool CPortableFile::IsDirectory(const char* path) {
    const auto status = LinkStatus(path);
    return status && S_ISDIR(status->st_mode);
}

bool CPortableFile::IsLink() const {
    const auto status = LinkStatus(m_name);
    return status && S_ISLNK(status->st_mode);
}

CBasicString<char> CPortableFile::ReadLink() const {
    constexpr int kFirstGuess = 1024;
    CBasicString<char> target;
    for (int size = kFirstGuess;; size *= 2) {
        const ssize_t length = readlink(m_name, target.GetBuffer(size), size);
        target.ReleaseBuffer(std::max<int>(length, 0));
        // readlink cuts a long target without an error, so a full buffer may hold only a part. A
        // target of 1024 bytes fills the first buffer and is returned by the second try, with
        // 2048. A failure gives -1 and returns the empty text.
        if (length < size) return target;
    }
}

CPortableTime CPortableFile::GetLastWrite() const {
    const auto status = LinkStatus(m_name);
    return CPortableTime(status ? status->st_mtime : 0);
}

int CPortableFile::GetAttributes_WinStyle(unsigned long& attributes) const {
    // FileExists is virtual, so a CPortableInvalidFile gives 0 here although its name is that of a
    // directory. `attributes` is then left as it was.
    if (!FileExists()) return 0;
    attributes = IsDirectory() ? kDirectoryAttribute : 0;
    return 1;
}

}  // namespace vesk
