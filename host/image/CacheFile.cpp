/*
 * Keeps data in a temporary file and reads and writes it at explicit offsets. Each object passes
 * its own position to pread and pwrite and moves it by the bytes that got through, so clones share
 * one descriptor without disturbing each other. The result of each system call becomes the status,
 * which the next operation overwrites.
 */
#include "host/image/CacheFile.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

#include "host/Program.h"
#include "host/image/UnnamedFile.h"
#include "pal/PortableFile.h"

namespace vesk {
namespace {

constexpr mode_t kOwnerOnly = 0600;  // The copies are nobody else's business.

std::string TemporaryFolder() {
    const CBasicString<char> folder = CPortableFile::GetTempPath();
    if (folder.IsEmpty()) throw CFailure("cannot create the cache file", ENOENT);
    return static_cast<const char*>(folder);
}

// Stands in for a file without a name: one that loses its name as soon as it is open.
int OpenNamedAndUnlink(const std::string& folder) {
    // mkostemp puts the chosen name in place of the X's, so unlink gets the real path.
    std::string path = folder + "/veskhost-XXXXXX";
    const int file = mkostemp(path.data(), O_CLOEXEC);
    if (file >= 0) unlink(path.c_str());
    return file;
}

}  // namespace

CCacheFile::CCacheFile() : m_folder(TemporaryFolder()) {
    int file = OpenUnnamedFile(m_folder, O_RDWR, kOwnerOnly);
    if (file < 0 && RefusesUnnamedFiles(errno)) file = OpenNamedAndUnlink(m_folder);
    if (file < 0) {
        // Saved first, as building the message may change errno.
        const int error = errno;
        throw CFailure("cannot create the cache file in " + m_folder, error);
    }
    m_file = std::make_shared<const CDescriptor>(file);
}

int CCacheFile::SetStatusFrom(long long systemResult) {
    // Must directly follow the call, before anything else can change errno. A count of 0 or more
    // is success.
    return m_status = systemResult < 0 ? errno : 0;
}

int CCacheFile::Write(void* data, unsigned long length, unsigned long* written) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    const auto writeFrom = [&](unsigned long done) {
        return Uninterrupted(
            [&] { return pwrite(*m_file, bytes + done, length - done, m_position + done); });
    };
    unsigned long done = 0;
    // Stays 0 for an empty write, which thus succeeds without a system call.
    ssize_t count = 0;
    // A write stops short only where the next one fails and says why.
    while (done < length && (count = writeFrom(done)) > 0) done += count;
    // If 60 of 100 bytes get through before a failure, the position still moves by 60.
    m_position += done;
    if (written) *written = done;
    return SetStatusFrom(count);
}

int CCacheFile::Read(void* buffer, unsigned long length, unsigned long* read) {
    // At the end of the file the count is 0, which leaves status 0 and the position unchanged.
    const ssize_t count = Uninterrupted([&] { return pread(*m_file, buffer, length, m_position); });
    if (count > 0) m_position += count;
    if (read) *read = count > 0 ? count : 0;
    return SetStatusFrom(count);
}

int CCacheFile::GetFilePos(long long* position) {
    *position = m_position;
    return m_status = 0;
}

int CCacheFile::SetFilePos(POSMODE mode, long long offset) {
    long long origin = 0;
    if (mode == kNoMove) return m_status = 0;
    if (mode == kFromEnd && GetLength(&origin) != 0) return m_status;
    if (mode == kFromCurrent) origin = m_position;
    // With 100 bytes, -30 from the end gives 70, while -101 is refused and the position stays.
    if (origin + offset < 0) return m_status = errno = EINVAL;
    m_position = origin + offset;
    return m_status = 0;
}

const char* CCacheFile::GetName(char* buffer) {
    if (buffer) std::snprintf(buffer, kNameBufferSize, "%s", m_folder.c_str());
    return buffer;
}

int CCacheFile::GetLength(long long* length) {
    struct stat status = {};
    const int result = fstat(*m_file, &status);
    *length = result == 0 ? status.st_size : 0;
    return SetStatusFrom(result);
}

int CCacheFile::SetEndOfFile() {
    // Cuts or extends the file for all clones, whose positions stay as they are.
    return SetStatusFrom(Uninterrupted([&] { return ftruncate(*m_file, m_position); }));
}

}  // namespace vesk
