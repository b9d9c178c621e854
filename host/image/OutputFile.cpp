#include "host/image/OutputFile.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <random>
#include <system_error>
#include <utility>

#include "host/Interrupts.h"
#include "host/Program.h"
#include "host/image/UnnamedFile.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;

constexpr mode_t kOrdinaryPermissions = 0666;  // Less the umask.
constexpr mode_t kPrivatePermissions = 0600;
// Never the set-user-ID, set-group-ID or sticky bit: an image is no program to run as its owner.
constexpr mode_t kPermissions = 0777;
constexpr mode_t kModeBits = 07777;  // With those three.
constexpr int kMostLinks = 40;       // As many as the kernel follows in one path.

std::string FolderOf(const std::string& path) {
    const fs::path folder = fs::path(path).parent_path();
    return folder.empty() ? "." : folder.string();
}

// A refusal that lies with the folder that is to hold the path.
CFailure FolderFailure(const std::string& path, int systemError) {
    return CFailure(FolderOf(path) + ": cannot make OUTPUT in this folder", systemError);
}

// What a thing that is neither a regular file nor a link is, and what to give in its place.
std::string UnfitThing(mode_t type) {
    switch (type) {
        case S_IFDIR:
            return "a folder; give the path of a file in it";
        case S_IFBLK:
        case S_IFCHR:
            return "a device; give a file, and copy that onto the device with dd";
        case S_IFIFO:
            return "a pipe or FIFO; give a file, and copy that into it";
        default:
            return "a socket; give a regular file";
    }
}

// Where a chain of symbolic links ends: the first path on the way that is no link or names
// nothing, as a path from where the first link's own path starts.
std::string EndOfLinks(std::string path) {
    for (int link = 0; link < kMostLinks; ++link) {
        std::error_code error;
        const fs::path target = fs::read_symlink(path, error);
        if (error == std::errc::invalid_argument || error == std::errc::no_such_file_or_directory ||
            error == std::errc::not_a_directory) {
            return path;
        }
        if (error) throw CFailure(path, error.value());
        path = fs::path(path).parent_path() / target;
    }
    throw CFailure(path, ELOOP);
}

// What a link leads to, and what to give in its place. Only what the whole chain ends at counts:
// a link from /proc may lead to a pipe that has no path.
std::string WhyNotALink(const std::string& path) {
    struct stat end = {};
    if (stat(path.c_str(), &end) == 0) {
        if (!S_ISREG(end.st_mode)) {
            return "OUTPUT is a symbolic link to " + UnfitThing(end.st_mode & S_IFMT);
        }
    } else if (errno != ENOENT && errno != ENOTDIR) {
        throw CFailure(path + ": OUTPUT is a symbolic link", errno);
    }
    return "OUTPUT is a symbolic link; give the path that it leads to: " + EndOfLinks(path);
}

// Only a regular file takes an image at every sector and can be replaced in one step.
void CheckReplaceable(const std::string& path) {
    struct stat status = {};
    if (lstat(path.c_str(), &status) != 0) {
        if (errno == EACCES || errno == ENOTDIR) throw FolderFailure(path, errno);
        if (errno != ENOENT || path.empty()) throw CFailure(path, errno);
    } else if (S_ISLNK(status.st_mode)) {
        throw CFailure(path + ": " + WhyNotALink(path));
    } else if (!S_ISREG(status.st_mode)) {
        throw CFailure(path + ": OUTPUT is " + UnfitThing(status.st_mode & S_IFMT));
    }
}

std::string TemporaryName() {
    std::random_device random;
    return ".veskhost-" + std::to_string(random()) + std::to_string(random());
}

// What a new file gets from open. Read where no other thread makes files yet.
mode_t MaskedPermissions() {
    const mode_t mask = umask(0);
    umask(mask);
    return kOrdinaryPermissions & ~mask;
}

// A path that leads to what the descriptor names, or to `name` in that folder, which the system
// finds also where the links on the folder's own path have changed.
std::string PathThrough(int descriptor, const std::string& name = ".") {
    return "/proc/self/fd/" + std::to_string(descriptor) + "/" + name;
}

bool HasCapability(unsigned capability) {
    __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
    std::array<__user_cap_data_struct, _LINUX_CAPABILITY_U32S_3> sets = {};
    return syscall(SYS_capget, &header, sets.data()) == 0 &&
           ((sets[capability / 32].effective >> (capability % 32)) & 1U) != 0;
}

// Whether the user namespace has a number for the user or group `id`, which the system shows in its
// own numbers. Without namespaces, every number counts.
bool IsMapped(const char* map, unsigned long id) {
    std::ifstream lines(map);
    if (!lines) return true;
    for (unsigned long inside = 0, outside = 0, count = 0; lines >> inside >> outside >> count;) {
        if (id >= inside && id - inside < count) return true;
    }
    return false;
}

// The file's group gets no more than the earlier group and everybody both had, so that members of
// another group do not get what only the earlier group had, nor what everybody else was denied.
mode_t WithoutWiderGroup(mode_t permissions) {
    const mode_t everybodysAsGroup = (permissions & S_IRWXO) << 3;
    return (permissions & ~S_IRWXG) | (permissions & S_IRWXG & everybodysAsGroup);
}

}  // namespace

COutputFile::COutputFile(std::string path, const std::function<void(int folder)>& checkFolder)
    : m_path(std::move(path)), m_name(fs::path(m_path).filename()) {
    CheckReplaceable(m_path);
    // Every later call goes from this descriptor, so that no link on the path can lead elsewhere
    // once the folder is checked. It does not read the folder, so a drop box is opened too.
    m_folder.Reset(open(FolderOf(m_path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!m_folder.IsOpen()) throw FolderFailure(m_path, errno);
    checkFolder(m_folder);
    if (const std::optional<struct stat> earlier = EarlierFile()) {
        CheckMayReplace(*earlier);
        CheckIsNoMountPoint();
    }
    m_file.Reset(OpenUnnamedFile(m_folder, O_WRONLY, kOrdinaryPermissions));
    if (m_file.IsOpen()) return;
    if (!RefusesUnnamedFiles(errno)) throw FolderFailure(m_path, errno);
    OpenStandIn();
}

// Another user could open a file with a name and read the image through that descriptor for as
// long as it stays open, so it is this user's alone until it is complete.
void COutputFile::OpenStandIn() {
    // A folder's default list takes the place of the umask.
    m_ordinaryAccess = {MaskedPermissions(), std::nullopt};
    const std::optional<AccessList> folderDefault =
        AccessListOf(PathThrough(m_folder), AccessListKind::kFolderDefault, FolderOf(m_path));
    if (folderDefault) {
        m_ordinaryAccess->list =
            InheritedList(*folderDefault, kOrdinaryPermissions, m_ordinaryAccess->permissions);
    }
    m_temporaryName = TemporaryName();
    DeleteOnInterrupt(m_folder, m_temporaryName.c_str());
    m_file.Reset(openat(m_folder, m_temporaryName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                        kPrivatePermissions));
    if (m_file.IsOpen()) return;
    const int error = errno;
    DeleteOnInterrupt(-1, nullptr);
    m_temporaryName.clear();
    throw FolderFailure(m_path, error);
}

COutputFile::~COutputFile() {
    if (!m_temporaryName.empty()) unlinkat(m_folder, m_temporaryName.c_str(), 0);
    DeleteOnInterrupt(-1, nullptr);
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
    const bool replaces = TakeAccessOfEarlier();
    // Some drives and file servers tell of a failed write no sooner than this. The permissions go
    // onto the drive with the bytes.
    if (fsync(m_file) != 0) throw CFailure(m_path, errno);
    IgnoreInterrupts();
    GiveName(replaces);
    SyncName();
    if (!m_file.Close()) throw CFailure(m_path, errno);
}

// What has the name in the folder, if anything.
std::optional<struct stat> COutputFile::EarlierFile() const {
    struct stat earlier = {};
    if (fstatat(m_folder, m_name.c_str(), &earlier, AT_SYMLINK_NOFOLLOW) == 0) return earlier;
    if (errno != ENOENT) throw CFailure(m_path, errno);
    return std::nullopt;
}

// In a sticky folder, such as /tmp, only the owner of a file or of the folder may take the file's
// name away, or a user privileged over the file's owner and group. Anybody else would fail only
// once the whole image has been written.
void COutputFile::CheckMayReplace(const struct stat& earlier) const {
    struct stat folder = {};
    if (fstat(m_folder, &folder) != 0) throw CFailure(m_path, errno);
    if ((folder.st_mode & S_ISVTX) == 0) return;
    const uid_t user = geteuid();
    if (earlier.st_uid == user || folder.st_uid == user) return;
    if (HasCapability(CAP_FOWNER) && IsMapped("/proc/self/uid_map", earlier.st_uid) &&
        IsMapped("/proc/self/gid_map", earlier.st_gid)) {
        return;
    }
    throw CFailure(m_path +
                   ": OUTPUT is another user's file, and in a sticky folder such as /tmp only "
                   "its owner may replace it");
}

// A file mounted on the folder, as by mount --bind, keeps its name until it is unmounted.
void COutputFile::CheckIsNoMountPoint() const {
    struct statx file = {};
    struct statx folder = {};
    if (statx(m_folder, m_name.c_str(), AT_SYMLINK_NOFOLLOW, STATX_MNT_ID, &file) != 0 ||
        statx(m_folder, "", AT_EMPTY_PATH, STATX_MNT_ID, &folder) != 0) {
        throw CFailure(m_path, errno);
    }
    // Kernels before 5.8 do not tell; the rename does then.
    if ((file.stx_mask & folder.stx_mask & STATX_MNT_ID) == 0) return;
    if (file.stx_mnt_id != folder.stx_mnt_id) RefuseName(EBUSY);
}

// What stops the image from taking the name, in the user's words where they can be found.
void COutputFile::RefuseName(int systemError) const {
    if (systemError == EBUSY) {
        throw CFailure(m_path +
                       ": OUTPUT is a file mounted on another, which keeps its name until it is "
                       "unmounted; give another path, or copy the image onto it");
    }
    // Another user's file may have taken the earlier one's place in a sticky folder.
    if (systemError == EPERM) {
        if (const std::optional<struct stat> earlier = EarlierFile()) CheckMayReplace(*earlier);
    }
    throw CFailure(m_path, systemError);
}

// A private image stays private, and one of a group stays the group's: as cp and a shell's
// redirection keep the file itself, nobody gets in whom the earlier file kept out, nor loses what
// it gave, also where a folder's default list would hand on more. Returns whether there is an
// earlier file.
bool COutputFile::TakeAccessOfEarlier() {
    const std::optional<struct stat> earlier = EarlierFile();
    if (!earlier) {
        if (m_ordinaryAccess) {
            SetAccessList(m_file, m_ordinaryAccess->list, m_path);
            SetPermissions(m_ordinaryAccess->permissions);
        }
        return false;
    }
    if (!S_ISREG(earlier->st_mode)) return true;
    CheckMayReplace(*earlier);
    std::optional<AccessList> list =
        AccessListOf(PathThrough(m_folder, m_name), AccessListKind::kAccess, m_path);
    struct stat own = {};
    if (fstat(m_file, &own) != 0) throw CFailure(m_path, errno);
    mode_t permissions = earlier->st_mode & kPermissions;
    if (own.st_gid != earlier->st_gid && fchown(m_file, -1, earlier->st_gid) != 0) {
        // This user may not give that group, or its user namespace has no number for it.
        if (errno != EPERM && errno != EINVAL) throw CFailure(m_path, errno);
        // With a list, the permissions' group bits are its mask, which named users need too.
        if (list) {
            WithoutWiderOwningGroup(*list);
        } else {
            permissions = WithoutWiderGroup(permissions);
        }
    }
    SetAccessList(m_file, list, m_path);
    SetPermissions(permissions);
    if (own.st_uid != earlier->st_uid) TakeOwnerOf(*earlier);
    return true;
}

// Last, as the file may then be beyond this user's reach.
void COutputFile::TakeOwnerOf(const struct stat& earlier) {
    if (fchown(m_file, earlier.st_uid, -1) == 0) return;
    // Only root or a holder of CAP_CHOWN may give a file away, and only to a user that its
    // namespace has a number for.
    if (errno != EPERM && errno != EINVAL) throw CFailure(m_path, errno);
}

void COutputFile::SetPermissions(mode_t permissions) {
    struct stat own = {};
    if (fstat(m_file, &own) != 0) throw CFailure(m_path, errno);
    if ((own.st_mode & kModeBits) != permissions && fchmod(m_file, permissions) != 0) {
        throw CFailure(m_path, errno);
    }
}

// Without an earlier file, the final name comes in one step.
void COutputFile::GiveName(bool replaces) {
    if (!replaces) {
        if (TakeFreeName()) return;
        if (errno != EEXIST) throw CFailure(m_path, errno);
        TakeAccessOfEarlier();  // Another file has taken the name meanwhile.
    }
    if (m_temporaryName.empty()) {
        const std::string temporaryName = TemporaryName();
        if (!LinkTo(temporaryName)) throw CFailure(m_path, errno);
        m_temporaryName = temporaryName;
    }
    if (renameat(m_folder, m_temporaryName.c_str(), m_folder, m_name.c_str()) != 0) {
        RefuseName(errno);
    }
    m_temporaryName.clear();
}

// Takes the name unless another file has it, and then fails with EEXIST.
bool COutputFile::TakeFreeName() {
    if (m_temporaryName.empty()) return LinkTo(m_name);
    const char* from = m_temporaryName.c_str();
    // A file system that cannot tell whether a name is taken refuses the question; the name is
    // taken from whatever may have come meanwhile then.
    if (renameat2(m_folder, from, m_folder, m_name.c_str(), RENAME_NOREPLACE) != 0 &&
        (errno != EINVAL || renameat(m_folder, from, m_folder, m_name.c_str()) != 0)) {
        return false;
    }
    m_temporaryName.clear();
    return true;
}

bool COutputFile::LinkTo(const std::string& name) const {
    const std::string self = "/proc/self/fd/" + std::to_string(m_file);
    if (linkat(AT_FDCWD, self.c_str(), m_folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        return true;
    }
    // Without /proc the descriptor itself serves, given the privilege to name it.
    return errno == ENOENT && linkat(m_file, "", m_folder, name.c_str(), AT_EMPTY_PATH) == 0;
}

// The name is an entry of the folder, which a power cut could lose until it is synced too. The
// folder is opened for that through the descriptor that named the file, so it is the same one.
// Where it cannot be read or refuses a sync, as on some file servers, syncing the file system that
// holds the file commits the name with everything else.
void COutputFile::SyncName() {
    const CDescriptor folder(openat(m_folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.IsOpen() && fsync(folder) == 0) return;
    if ((folder.IsOpen() ? errno == EINVAL : errno == EACCES) && syncfs(m_file) == 0) return;
    const int error = errno;
    throw CFailure(m_path + ": the image is complete, but its name may not survive a power cut",
                   error);
}

}  // namespace vesk
