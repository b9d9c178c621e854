#include "host/image/OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <random>
#include <utility>

#include "host/Program.h"
#include "host/image/Interrupts.h"

namespace vesk {
namespace {

constexpr mode_t kOrdinaryPermissions = 0666;  // Less the umask.

void CheckReplaceable(const std::string& path) {
    struct stat status = {};
    if (lstat(path.c_str(), &status) != 0) {
        if (errno != ENOENT || path.empty()) throw CFailure(path, errno);
    } else if (!S_ISREG(status.st_mode)) {
        throw CFailure(path + ": OUTPUT exists and is not a regular file");
    }
}

std::string TemporaryPathBeside(const std::string& path) {
    std::random_device random;
    const std::string name = ".veskhost-" + std::to_string(random()) + std::to_string(random());
    return std::filesystem::path(path).replace_filename(name);
}

}  // namespace

COutputFile::COutputFile(std::string path)
    : m_path(std::move(path)), m_temporaryPath(TemporaryPathBeside(m_path)) {
    CheckReplaceable(m_path);
    DeleteOnInterrupt(m_temporaryPath.c_str());
    m_file.Reset(open(m_temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                      kOrdinaryPermissions));
    if (m_file.IsOpen()) return;
    DeleteOnInterrupt(nullptr);
    throw CFailure(m_path, errno);
}

COutputFile::~COutputFile() {
    unlink(m_temporaryPath.c_str());
    DeleteOnInterrupt(nullptr);
}

void COutputFile::Write(long long offset, const unsigned char* bytes, std::size_t length) {
    for (std::size_t done = 0; done < length;) {
        const ssize_t count = Uninterrupted(
            [&] { return pwrite(m_file, bytes + done, length - done, offset + done); });
        if (count <= 0) throw CFailure(m_path, count < 0 ? errno : ENOSPC);
        done += count;
    }
}

void COutputFile::Commit() {
    // Some drives and file servers tell of a failed write no sooner than this.
    if (fdatasync(m_file) != 0 || !m_file.Close()) throw CFailure(m_path, errno);
    IgnoreInterrupts();
    if (std::rename(m_temporaryPath.c_str(), m_path.c_str()) != 0) throw CFailure(m_path, errno);
}

}  // namespace vesk
