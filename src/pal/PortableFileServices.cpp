#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "pal/DebugOut.h"
#include "pal/PortableFile.h"
#include "pal/Posix.h"

namespace vesk {

namespace {

constexpr mode_t kCopyPermissions = 0700;
constexpr std::size_t kCopyChunkSize = 32768;

bool WriteAll(int descriptor, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t count =
            Uninterrupted([&] { return write(descriptor, bytes.data(), bytes.size()); });
        if (count <= 0) return false;
        bytes.remove_prefix(count);
    }
    return true;
}

bool CopyBytes(int from, int to) {
    char chunk[kCopyChunkSize];
    while (true) {
        const ssize_t count = Uninterrupted([&] { return read(from, chunk, sizeof chunk); });
        if (count <= 0) return count == 0;
        if (!WriteAll(to, std::string_view(chunk, count))) return false;
    }
}

bool IsSameFile(const struct stat& one, const struct stat& other) {
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// A directory on the way down: what it is, and the names in it that are still to be deleted.
struct Level {
    std::string name;  // In its parent, or the path of the top.
    struct stat status = {};
    std::vector<std::string> children;
};

enum class Found { kDirectory, kRemoved, kLeft };

constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

bool IsDirectoryOf(int directory, const Level& level) {
    struct stat status;
    return fstat(directory, &status) == 0 && IsSameFile(status, level.status);
}

bool ReadChildren(int directory, std::vector<std::string>& children) {
    // The stream closes what it reads from, and the directory stays open for the deletions.
    const int copy = fcntl(directory, F_DUPFD_CLOEXEC, 0);
    const DirectoryStream stream(copy < 0 ? nullptr : fdopendir(copy));
    if (!stream) {
        if (copy >= 0) close(copy);
        return false;
    }
    while (const char* child = ReadChildName(stream.get())) children.emplace_back(child);
    return true;
}

// Opens the named directory of `parent` to empty it. Anything else is removed at once.
Found OpenToEmpty(int parent, const std::string& name, const struct stat& root,
                  CDescriptor& directory, Level& level) {
    directory.Reset(openat(parent, name.c_str(), kDirectoryFlags | O_NOFOLLOW));
    // Where ".." cannot be looked up, no name in the directory can, so nothing in it could be
    // deleted. It is left as one that cannot be opened, which spares listing it and leaving it by
    // the way down from the top, where a folder renamed meanwhile would stop the walk.
    struct stat up;
    if (directory.IsOpen() && fstatat(directory, "..", &up, 0) != 0) directory.Reset();
    if (!directory.IsOpen()) {
        // A directory that may not be read or searched can still be empty.
        const bool removed = unlinkat(parent, name.c_str(), 0) == 0 ||
                             unlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0;
        return removed ? Found::kRemoved : Found::kLeft;
    }
    if (fstat(directory, &level.status) != 0 || IsSameFile(level.status, root)) return Found::kLeft;
    if (!ReadChildren(directory, level.children)) return Found::kLeft;
    level.name = name;
    return Found::kDirectory;
}

// Goes up to the directory of the last level by "..", which has to be that directory. Where ".."
// may no longer be looked up, it goes the way down again from the top, each directory by its name
// and checked in the same way.
bool ReturnTo(const std::vector<Level>& levels, CDescriptor& directory) {
    if (CDescriptor up(openat(directory, "..", kDirectoryFlags)); up.IsOpen()) {
        directory.Reset(up.Release());
        return IsDirectoryOf(directory, levels.back());
    }
    directory.Reset();
    for (const Level& level : levels) {
        const int parent = directory.IsOpen() ? static_cast<int>(directory) : AT_FDCWD;
        directory.Reset(openat(parent, level.name.c_str(), kDirectoryFlags | O_NOFOLLOW));
        if (!directory.IsOpen() || !IsDirectoryOf(directory, level)) return false;
    }
    return true;
}

// Works from the open parent, so that a link put in a directory's place meanwhile is not followed
// and no path grows too long. Only the deepest directory is open, so that the depth of a tree is
// bounded neither by the stack nor by the number of open files. It never enters the root, whatever
// name or mount leads there, and stops where the way up leads out of the tree, as it does from a
// directory moved elsewhere during the walk.
bool DeleteTree(const std::string& path, const struct stat& root) {
    std::vector<Level> levels(1);
    CDescriptor directory;
    const Found top = OpenToEmpty(AT_FDCWD, path, root, directory, levels.back());
    if (top != Found::kDirectory) return top == Found::kRemoved;

    while (true) {
        if (std::vector<std::string>& children = levels.back().children; !children.empty()) {
            const std::string child = std::move(children.back());
            children.pop_back();
            Level next;
            CDescriptor opened;
            if (OpenToEmpty(directory, child, root, opened, next) == Found::kDirectory) {
                levels.push_back(std::move(next));
                directory.Reset(opened.Release());
            }
            continue;
        }
        // Fails if any child is left.
        const std::string emptied = std::move(levels.back().name);
        levels.pop_back();
        if (levels.empty()) return unlinkat(AT_FDCWD, path.c_str(), AT_REMOVEDIR) == 0;
        if (!ReturnTo(levels, directory)) return false;
        unlinkat(directory, emptied.c_str(), AT_REMOVEDIR);
    }
}

bool LeadsToDirectory(const char* path) {
    struct stat status;
    return path && stat(path, &status) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace

int CPortableFile::SetCurrentDirectory(const char* path) { return path && chdir(path) == 0; }

int CPortableFile::GetCurrentDirectory(int size, char* buffer) {
    return buffer && size > 0 && getcwd(buffer, size);
}

int CPortableFile::GetCurrentDirectory(CBasicString<char>& directory) {
    constexpr int kStep = 256;
    for (int size = kStep; !getcwd(directory.GetBuffer(size), size); size += kStep) {
        if (errno != ERANGE) return directory.ReleaseBuffer(0);
    }
    return directory.ReleaseBuffer();
}

CBasicString<char> CPortableFile::GetDefaultDirectory() {
    if (const char* home = std::getenv("HOME")) return home;
    return GetDefaultRootDirectory();
}

CBasicString<char> CPortableFile::CreateTempName(const char* directory, const char* prefix) {
    CBasicString<char> name = LeadsToDirectory(directory) ? directory : nullptr;
    if (name.IsEmpty()) name = GetTempPath();
    if (name.IsEmpty()) return {};
    name = Split_CutRight(name, 0);
    name += '/';
    name += prefix && *prefix ? prefix : "file";
    name += "XXXXXX";
    if (!CDescriptor(mkostemp(name.GetBuffer(0), O_CLOEXEC)).IsOpen()) return {};
    return name;
}

CBasicString<char> CPortableFile::GetTempPath() {
    // Where the system's own temporary names go.
    for (const char* directory :
         std::initializer_list<const char*>{secure_getenv("TMPDIR"), P_tmpdir}) {
        if (LeadsToDirectory(directory)) return MakeAbsolute(directory);
    }
    return {};
}

int CPortableFile::CopyFile(const char* source, const char* destination, int failIfExists) {
    if (!source || !destination) return 0;
    const CDescriptor from(open(source, O_RDONLY | O_CLOEXEC));
    struct stat fromStatus;
    if (!from.IsOpen() || fstat(from, &fromStatus) != 0 || S_ISDIR(fromStatus.st_mode)) return 0;

    // Truncated only once it is known to be another file.
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (failIfExists ? O_EXCL : 0);
    CDescriptor to(open(destination, flags, kCopyPermissions));
    struct stat toStatus;
    if (!to.IsOpen() || fstat(to, &toStatus) != 0) return 0;
    if (IsSameFile(toStatus, fromStatus)) return 0;
    if (S_ISREG(toStatus.st_mode) && ftruncate(to, 0) != 0) return 0;

    // Some file systems report a failed write only on closing.
    return CopyBytes(from, to) && to.Close();
}

int CPortableFile::DeleteDirectoryTree(const char* path) {
    // With a trailing '/' the system would follow a link, and the empty path would stand for the
    // current directory.
    std::string bare = path ? path : "";
    while (bare.ends_with('/')) bare.pop_back();
    if (bare.empty()) return 0;
    // What the path names is decided by resolving it, links and ".." alike.
    const CBasicString<char> absolute = MakeAbsolute(bare.c_str());
    struct stat root;
    if (absolute.IsEmpty() || stat("/", &root) != 0) return 0;
    return DeleteTree(static_cast<const char*>(absolute), root);
}

long long CPortableFile::GetDiscFreeSpace(const char* path) {
    struct statvfs status;
    if (statvfs(MakeAbsolute(path), &status) != 0) {
        CDebugOut::DummyOut("failed\n");
        return 0;
    }
    return static_cast<long long>(status.f_bavail) * status.f_frsize;
}

int CPortableFile::GetMaximumFileLength(const char* path, long long& maximum) {
    maximum = 0x7FFF'FFFF;
    CBasicString<char> name = path;
    if (!LeadsToDirectory(path)) name = ParentOf(path);
    name += "/vesk_XXXXXX";
    const CDescriptor probe(mkostemp(name.GetBuffer(0), O_CLOEXEC));
    if (!probe.IsOpen()) return 1;
    unlink(name);
    for (const long long length : {0xFFFF'FFFFLL, 0x1'FFFF'FFFFLL, 0x3'FFFF'FFFFLL}) {
        if (lseek(probe, length, SEEK_SET) == length) maximum = length;
    }
    return 1;
}

void CPortableFile::SetErrorReporter(CAbstractErrorReporter* reporter) {
    static std::atomic<CAbstractErrorReporter*> errorReporter;
    errorReporter = reporter;
}

}  // namespace vesk
