#include "host/image/OutputFile.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>

#include <algorithm>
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
void CheckIsRegular(const std::string& path, const struct stat& status) {
    if (S_ISLNK(status.st_mode)) throw CFailure(path + ": " + WhyNotALink(path));
    if (!S_ISREG(status.st_mode)) {
        throw CFailure(path + ": OUTPUT is " + UnfitThing(status.st_mode & S_IFMT));
    }
}

void CheckReplaceable(const std::string& path) {
    struct stat status = {};
    if (lstat(path.c_str(), &status) == 0) return CheckIsRegular(path, status);
    if (errno == EACCES || errno == ENOTDIR) throw FolderFailure(path, errno);
    if (errno != ENOENT || path.empty()) throw CFailure(path, errno);
}

CFailure MountedFailure(const std::string& path) {
    return CFailure(path +
                    ": OUTPUT is a file mounted on another, which keeps its name until it is "
                    "unmounted; give another path, or copy the image onto it");
}

constexpr const char* kOtherStandIn =
    ": another file has taken the place of the image here; it is left alone";
constexpr const char* kOtherEarlier =
    ": another file has taken the place of the earlier OUTPUT here; it is left alone";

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

constexpr std::uint32_t kUnmappedId = static_cast<std::uint32_t>(-1);
constexpr std::uint64_t kFrozen = STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND;

// Which of chattr's +i and +a the file or, for "", the folder has, as STATX_ATTR_IMMUTABLE and
// STATX_ATTR_APPEND. A file system that does not tell through statx may through its flags; where
// neither tells, the rename does.
std::uint64_t FrozenAttributes(int folder, const char* name) {
    const int noLink = AT_SYMLINK_NOFOLLOW | (*name == 0 ? AT_EMPTY_PATH : 0);
    struct statx status = {};
    if (statx(folder, name, noLink, 0, &status) == 0 &&
        (status.stx_attributes_mask & kFrozen) == kFrozen) {
        return status.stx_attributes & kFrozen;
    }
    const CDescriptor file(openat(folder, *name == 0 ? "." : name,
                                  O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
    int flags = 0;
    if (!file.IsOpen() || ioctl(file, FS_IOC_GETFLAGS, &flags) != 0) return 0;
    return ((flags & FS_IMMUTABLE_FL) != 0 ? STATX_ATTR_IMMUTABLE : 0) |
           ((flags & FS_APPEND_FL) != 0 ? STATX_ATTR_APPEND : 0);
}

// chattr's words for what the attributes forbid.
std::string FrozenAs(std::uint64_t attributes) {
    return (attributes & STATX_ATTR_IMMUTABLE) != 0 ? "immutable (chattr +i)"
                                                    : "append-only (chattr +a)";
}

// What this user may do with the file at the name, as the kernel judges it.
mode_t AccessAt(int folder, const char* name) {
    mode_t access = 0;
    for (const auto& [check, bit] : {std::pair{R_OK, 4}, {W_OK, 2}, {X_OK, 1}}) {
        if (faccessat(folder, name, check, AT_EACCESS | AT_SYMLINK_NOFOLLOW) == 0) access |= bit;
    }
    return access;
}

bool IsSameTime(const struct timespec& one, const struct timespec& other) {
    return one.tv_sec == other.tv_sec && one.tv_nsec == other.tv_nsec;
}

// Permissions as chmod takes them, such as "0644".
std::string Octal(mode_t permissions) {
    std::array<char, 16> text = {};
    std::snprintf(text.data(), text.size(), "%04o", static_cast<unsigned>(permissions));
    return text.data();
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
    Settle();
    CheckFolderTakesIt();
    m_file.Reset(OpenUnnamedFile(m_folder, O_WRONLY, kOrdinaryPermissions));
    if (!m_file.IsOpen()) {
        if (!RefusesUnnamedFiles(errno)) throw FolderFailure(m_path, errno);
        // A name in an append-only folder could never be taken away again.
        if ((FrozenAttributes(m_folder, "") & STATX_ATTR_APPEND) != 0) {
            throw CFailure(FolderOf(m_path) +
                           ": OUTPUT's folder is append-only (chattr +a), and its file system "
                           "cannot hold the image without a name until it is complete, which it "
                           "would keep for good under a temporary one there");
        }
        OpenStandIn();
    }
    try {
        struct stat own = {};
        if (fstat(m_file, &own) != 0) throw CFailure(m_path, errno);
        m_identity = {own.st_dev, own.st_ino};
        CheckModeCanBeKept();
    } catch (const CFailure&) {
        // The destructor does not run for an object that is never made.
        if (!m_temporaryName.empty()) RemoveStandIn();
        DeleteOnInterrupt(-1, nullptr);
        throw;
    }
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
    if (m_file.IsOpen()) {
        m_otherStandIn = "warning: " + OnOneLine(TemporaryPath()) + kOtherStandIn;
        DeleteOnInterrupt(m_folder, m_temporaryName.c_str(), m_file, m_otherStandIn.c_str());
        return;
    }
    const int error = errno;
    DeleteOnInterrupt(-1, nullptr);
    m_temporaryName.clear();
    throw FolderFailure(m_path, error);
}

COutputFile::~COutputFile() {
    if (!m_temporaryName.empty()) RemoveStandIn();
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
    if (m_earlier) {
        GiveAccessOfEarlier();
    } else if (m_ordinaryAccess) {
        SetAccessList(m_file, m_ordinaryAccess->list, m_path);
        SetPermissions(m_ordinaryAccess->permissions, m_path);
    }
    // Some drives and file servers tell of a failed write no sooner than this. The permissions go
    // onto the drive with the bytes.
    if (fsync(m_file) != 0) throw CFailure(m_path, errno);
    IgnoreInterrupts();
    if (m_earlier) {
        Replace();
    } else {
        PlaceNew();
    }
    SyncName();
    if (!m_file.Close()) throw CFailure(m_path, errno);
}

// What has the name in the folder, if anything.
std::optional<struct stat> COutputFile::StatusAtName() const {
    struct stat status = {};
    if (fstatat(m_folder, m_name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) return status;
    if (errno != ENOENT) throw CFailure(m_path, errno);
    return std::nullopt;
}

// The very file that had the name at the start, not changed in its access meanwhile: renaming it
// away and back changes the time of its last change too.
bool COutputFile::IsEarlier(const struct stat& status) const {
    return m_earlier && status.st_dev == m_earlier->device && status.st_ino == m_earlier->inode &&
           IsSameTime(status.st_ctim, m_earlier->change);
}

// Nothing that is decided about the earlier file later comes from whatever has the name then. A
// check that fails where the name no longer holds the file that it looked at, as where that file
// has gone meanwhile, is refused for that.
void COutputFile::Settle() {
    const std::optional<struct stat> status = StatusAtName();
    if (!status) return;
    try {
        LookAt(*status);
    } catch (const CFailure&) {
        if (!HoldsStill(*status)) RefuseChangedWhileLooked(*status);
        throw;
    }
    // All of that was of one file.
    if (!HoldsStill(*status)) RefuseChangedWhileLooked(*status);
}

// Whether the name holds the file of `status` still, not changed in its access meanwhile.
bool COutputFile::HoldsStill(const struct stat& status) const {
    const std::optional<struct stat> now = StatusAtName();
    return now && now->st_dev == status.st_dev && now->st_ino == status.st_ino &&
           IsSameTime(now->st_ctim, status.st_ctim);
}

void COutputFile::LookAt(const struct stat& status) {
    CheckIsRegular(m_path, status);
    CheckMayReplace(status);
    CheckIsNoMountPoint();
    CheckMayWrite();
    std::optional<AccessList> list =
        AccessListOf(PathThrough(m_folder, m_name), AccessListKind::kAccess, m_path);
    const bool unmapped =
        list && std::ranges::any_of(*list, [](const AccessEntry& entry) {
            return entry.id == kUnmappedId &&
                   (entry.tag == AccessEntry::kNamedUser || entry.tag == AccessEntry::kNamedGroup);
        });
    if (unmapped) {
        throw CFailure(m_path +
                       ": OUTPUT's access control list names a user or group that this user "
                       "namespace has no number for, so the image could not be given it; OUTPUT "
                       "is left as it was");
    }
    m_earlier = {status.st_dev,
                 status.st_ino,
                 status.st_ctim,
                 {status.st_uid, status.st_gid, status.st_mode & kPermissions, std::move(list)},
                 AccessAt(m_folder, m_name.c_str())};
}

// In a sticky folder, such as /tmp, another user's file keeps that user's name: who replaced it
// would give them the image, or take their name, and the kernel too may refuse it
// (fs.protected_regular). That holds for root and the folder's owner as for everybody.
void COutputFile::CheckMayReplace(const struct stat& earlier) const {
    struct stat folder = {};
    if (fstat(m_folder, &folder) != 0) throw CFailure(m_path, errno);
    if ((folder.st_mode & S_ISVTX) == 0 || earlier.st_uid == geteuid()) return;
    throw CFailure(m_path +
                   ": OUTPUT is another user's file, and in a sticky folder such as /tmp only "
                   "its owner may replace it");
}

// As cp and a shell's redirection would write into the file, only a user who may write it may
// replace it, and only where it may be changed and removed.
void COutputFile::CheckMayWrite() const {
    const std::uint64_t file = FrozenAttributes(m_folder, m_name.c_str());
    if (file != 0) {
        throw CFailure(m_path + ": OUTPUT is " + FrozenAs(file) +
                       ", so it cannot be replaced; it is left as it was");
    }
    const std::uint64_t folder = FrozenAttributes(m_folder, "");
    if (folder != 0) {
        throw CFailure(FolderOf(m_path) + ": OUTPUT's folder is " + FrozenAs(folder) +
                       ", so no file in it can be replaced; OUTPUT is left as it was");
    }
    if (faccessat(m_folder, m_name.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0) {
        throw CFailure(m_path +
                           ": OUTPUT is a file that this user may not write, so it is not "
                           "replaced; it is left as it was",
                       errno);
    }
}

// An immutable folder takes no new file, which would fail only once the image is complete.
void COutputFile::CheckFolderTakesIt() const {
    if ((FrozenAttributes(m_folder, "") & STATX_ATTR_IMMUTABLE) != 0) {
        throw CFailure(FolderOf(m_path) +
                       ": cannot make OUTPUT in this folder, as it is immutable (chattr +i)");
    }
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
    if (file.stx_mnt_id != folder.stx_mnt_id) throw MountedFailure(m_path);
}

// What has the name now is not what had it at the start.
void COutputFile::RefuseChangedName() const {
    if (!m_earlier) {
        throw CFailure(m_path +
                       ": another file has taken OUTPUT's name while the image was written; it "
                       "is left alone, and no image is put there");
    }
    const std::optional<struct stat> now = StatusAtName();
    if (!now) {
        throw CFailure(m_path +
                       ": OUTPUT has been removed while the image was written, and no image is "
                       "put in its place");
    }
    if (now->st_dev == m_earlier->device && now->st_ino == m_earlier->inode) {
        throw CFailure(m_path +
                       ": OUTPUT has been changed while the image was written, so the image does "
                       "not take its place; it is left as it is");
    }
    throw CFailure(m_path +
                   ": another file has taken the place of OUTPUT while the image was written; "
                   "it is left alone, and no image is put there");
}

// What has the name now is not the file of `looked`, which had it when veskhost began to look.
void COutputFile::RefuseChangedWhileLooked(const struct stat& looked) const {
    const std::optional<struct stat> now = StatusAtName();
    if (!now) {
        throw CFailure(m_path +
                       ": OUTPUT has been removed or renamed while veskhost looked at it, so no "
                       "image is written");
    }
    if (now->st_dev == looked.st_dev && now->st_ino == looked.st_ino) {
        throw CFailure(m_path +
                       ": OUTPUT has been changed while veskhost looked at it, so no image is "
                       "written; it is left as it is");
    }
    throw CFailure(m_path +
                   ": another file has taken the place of OUTPUT while veskhost looked at it, so "
                   "no image is written; it is left alone");
}

// What stops the image from taking the name, in the user's words where they can be found.
void COutputFile::RefuseName(int systemError) const {
    if (const std::optional<struct stat> now = StatusAtName(); !now || !IsEarlier(*now)) {
        RefuseChangedName();
    }
    if (systemError == EBUSY) throw MountedFailure(m_path);
    throw CFailure(m_path + ": the image cannot take the place of OUTPUT, which is left as it was",
                   systemError);
}

// A private image stays private, and one of a group stays the group's: as cp and a shell's
// redirection keep the file itself, nobody gets in whom the earlier file kept out, also where a
// folder's default list would hand on more. What this user cannot give, the image does without.
void COutputFile::GiveAccessOfEarlier() {
    const FileAccess& earlier = m_earlier->access;
    struct stat own = {};
    if (fstat(m_file, &own) != 0) throw CFailure(m_path, errno);
    gid_t group = earlier.group;
    if (own.st_gid != group && fchown(m_file, -1, group) != 0) {
        // This user may not give that group, or its user namespace has no number for it.
        if (errno != EPERM && errno != EINVAL) {
            throw CFailure(m_path +
                               ": cannot give the image the group of the earlier OUTPUT, "
                               "which is left as it was",
                           errno);
        }
        group = own.st_gid;
    }
    // Only root or a holder of CAP_CHOWN may give a file away, and only to a user that its
    // namespace has a number for. That comes last, as the file may then be beyond this user's
    // reach; until then it has the access of its new owner's.
    const bool givesOwner = own.st_uid != earlier.owner && HasCapability(CAP_CHOWN) &&
                            IsMapped("/proc/self/uid_map", earlier.owner);
    const uid_t owner = givesOwner ? earlier.owner : own.st_uid;
    GiveAccess(AccessOfReplacement(earlier, owner, group, m_earlier->ownAccess));
    if (!givesOwner || fchown(m_file, earlier.owner, -1) == 0) return CheckLetsNoMoreIn();
    if (errno != EPERM && errno != EINVAL) {
        throw CFailure(m_path +
                           ": cannot give the image the owner of the earlier OUTPUT, which "
                           "is left as it was",
                       errno);
    }
    GiveAccess(AccessOfReplacement(earlier, own.st_uid, group, m_earlier->ownAccess));
    CheckLetsNoMoreIn();
}

void COutputFile::GiveAccess(const FileAccess& access) {
    SetAccessList(m_file, access.list,
                  m_path +
                      ": cannot give the image the access control list of the earlier OUTPUT, "
                      "which is left as it was");
    SetPermissions(access.permissions,
                   m_path +
                       ": cannot give the image the permissions of the earlier OUTPUT, which is "
                       "left as it was");
}

// Where the file system keeps the mode that it gave the file, the file keeps it, as one that cp
// makes there would; a replacing image is held to the earlier file's access after. Throws CFailure
// for `what`.
void COutputFile::SetPermissions(mode_t permissions, const std::string& what) {
    struct stat own = {};
    if (fstat(m_file, &own) != 0) throw CFailure(what, errno);
    if ((own.st_mode & kModeBits) == permissions || fchmod(m_file, permissions) == 0) return;
    const int error = errno;
    if (!KeepsItsOwnModes(error)) throw CFailure(what, error);
}

// Whether a refused change of the file's mode says that its file system gives every file a mode
// of its own, as FAT does: it has no such change, or refuses it for a new file that did not get
// the owner or the permissions that it was made with.
bool COutputFile::KeepsItsOwnModes(int systemError) const {
    if (systemError == ENOSYS || systemError == EOPNOTSUPP) return true;
    struct stat own = {};
    if (systemError != EPERM || fstat(m_file, &own) != 0) return false;
    const mode_t madeWith = m_temporaryName.empty() ? kOrdinaryPermissions : kPrivatePermissions;
    return own.st_uid != geteuid() || (own.st_mode & kPermissions & ~madeWith) != 0;
}

// Where the file system cannot change a file's mode, the image keeps the one that it was given,
// so a replace that would then let anybody do more with it than with the earlier file is refused
// before the image is written. A change to the mode that the file has already tells.
void COutputFile::CheckModeCanBeKept() const {
    if (!m_earlier) return;
    struct stat own = {};
    if (fstat(m_file, &own) != 0) throw CFailure(m_path, errno);
    if (fchmod(m_file, own.st_mode & kModeBits) == 0 || !KeepsItsOwnModes(errno)) return;
    CheckLetsNoMoreIn();
}

// Nobody may do more with the image, as it is, than with the earlier file: a file system may give
// it an owner, a group or a mode of its own, or leave a mode unchanged without a word. Only the
// user knows what the user could do with the earlier file.
void COutputFile::CheckLetsNoMoreIn() const {
    struct stat own = {};
    if (fstat(m_file, &own) != 0) throw CFailure(m_path, errno);
    const mode_t ownerAccess = own.st_uid == geteuid() ? m_earlier->ownAccess : 0;
    const mode_t most =
        AccessOfReplacement(m_earlier->access, own.st_uid, own.st_gid, ownerAccess).permissions;
    const mode_t permissions = own.st_mode & kPermissions;
    if ((permissions & ~most) == 0) return;
    throw CFailure(m_path + ": OUTPUT's file system gives the image the permissions " +
                   Octal(permissions) + " and does not change them to " + Octal(most) +
                   ", so that some users could do more with it than with the earlier OUTPUT, "
                   "which is left as it was");
}

// The name comes in one step, and only where nothing has taken it meanwhile.
void COutputFile::PlaceNew() {
    if (m_temporaryName.empty()) {
        if (LinkTo(m_name)) return;
        if (errno == EEXIST) RefuseChangedName();
        throw CFailure(m_path, errno);
    }
    const char* from = m_temporaryName.c_str();
    CheckTemporaryNameHoldsFile();
    if (renameat2(m_folder, from, m_folder, m_name.c_str(), RENAME_NOREPLACE) == 0) {
        // A file that took the temporary name gets it back, and the name stays free.
        if (!NameHoldsFile() &&
            renameat2(m_folder, m_name.c_str(), m_folder, from, RENAME_NOREPLACE) == 0) {
            RefuseTakenTemporaryName();
        }
        m_temporaryName.clear();
        if (!NameHoldsFile()) RefuseTakenName();
        return;
    }
    if (errno == EEXIST) RefuseChangedName();
    // A file system that cannot tell whether a name is taken refuses the question; a link cannot
    // take a name either. Without links, the name is looked at just before.
    if (errno != EINVAL) throw CFailure(m_path, errno);
    CheckTemporaryNameHoldsFile();
    if (linkat(m_folder, from, m_folder, m_name.c_str(), 0) != 0) {
        if (errno == EEXIST) RefuseChangedName();
        if (errno != EPERM && errno != EOPNOTSUPP) throw CFailure(m_path, errno);
        if (StatusAtName()) RefuseChangedName();
        CheckTemporaryNameHoldsFile();
        if (renameat(m_folder, from, m_folder, m_name.c_str()) != 0) throw CFailure(m_path, errno);
        m_temporaryName.clear();
        if (!NameHoldsFile()) RefuseTakenName();
        return;
    }
    // The link is taken away again where it was made to a file that took the temporary name.
    if (const std::optional<Identity> linked = IdentityAt(m_name); linked != m_identity) {
        if (!linked || linked != IdentityAt(m_temporaryName)) RefuseChangedName();
        unlinkat(m_folder, m_name.c_str(), 0);
        RefuseTakenTemporaryName();
    }
    RemoveStandIn();
    m_temporaryName.clear();
}

// The image and the earlier file swap names, so that the name is never empty, and the file that
// the image took the name from is known: where it is not the earlier file, they swap back.
void COutputFile::Replace() {
    if (m_temporaryName.empty()) {
        const std::string temporaryName = TemporaryName();
        if (!LinkTo(temporaryName)) throw CFailure(m_path, errno);
        m_temporaryName = temporaryName;
    }
    const char* from = m_temporaryName.c_str();
    const auto checkBothNames = [&] {
        if (const std::optional<struct stat> now = StatusAtName(); !now || !IsEarlier(*now)) {
            RefuseChangedName();
        }
        CheckTemporaryNameHoldsFile();
    };
    checkBothNames();
    if (renameat2(m_folder, from, m_folder, m_name.c_str(), RENAME_EXCHANGE) != 0) {
        // A file system that cannot swap names has both looked at just before the rename, which
        // cannot be undone.
        if (errno != EINVAL) RefuseName(errno);
        checkBothNames();
        if (renameat(m_folder, from, m_folder, m_name.c_str()) != 0) RefuseName(errno);
        m_temporaryName.clear();
        if (!NameHoldsFile()) RefuseTakenName();
        return;
    }
    if (!NameHoldsFile()) SwapBackTakenName();
    CheckSwappedOutIsEarlier();
    RemoveEarlier();
}

// Whether the file has the access that it had at the start. The time of its last change does not
// tell, as a swap of names changes it.
bool COutputFile::HasAccessOfEarlier(const struct stat& status,
                                     const std::optional<AccessList>& list) const {
    const FileAccess& earlier = m_earlier->access;
    return status.st_uid == earlier.owner && status.st_gid == earlier.group &&
           (status.st_mode & kPermissions) == earlier.permissions && list == earlier.list;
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

// Which file has the name in the folder, if any.
std::optional<COutputFile::Identity> COutputFile::IdentityAt(const std::string& name) const {
    struct stat status = {};
    if (fstatat(m_folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    return Identity{status.st_dev, status.st_ino};
}

COutputFile::Identity COutputFile::EarlierIdentity() const {
    return {m_earlier->device, m_earlier->inode};
}

std::string COutputFile::TemporaryPath() const { return FolderOf(m_path) + "/" + m_temporaryName; }

// The file has to be what the name that is to be given to OUTPUT holds: anybody who may make
// files in the folder may rename another onto it meanwhile.
void COutputFile::CheckTemporaryNameHoldsFile() {
    if (IdentityAt(m_temporaryName) != m_identity) RefuseTakenTemporaryName();
}

bool COutputFile::NameHoldsFile() const { return IdentityAt(m_name) == m_identity; }

// What is under the temporary name now is another file's, and stays there.
void COutputFile::RefuseTakenTemporaryName() {
    const std::string shown = TemporaryPath();
    const bool isThere = IdentityAt(m_temporaryName).has_value();
    m_temporaryName.clear();
    if (!isThere) {
        throw CFailure(m_path + ": the image's temporary name " + shown +
                       " has been taken away; OUTPUT is left as it was");
    }
    throw CFailure(m_path + ": another file has taken the image's place at its temporary name " +
                   shown + ", and is left alone there; OUTPUT is left as it was");
}

// A rename that cannot be undone gave the name to what the temporary name held in that instant.
void COutputFile::RefuseTakenName() const {
    throw CFailure(m_path +
                   ": another file has taken the image's place in the instant of the rename that "
                   "was to give it OUTPUT's name" +
                   (StatusAtName() ? ", and now has that name" : "") +
                   (m_earlier ? "; as this file system cannot swap two names, the earlier OUTPUT "
                                "is gone"
                              : ""));
}

// The swap gave the name to another file that had taken the temporary one. Swapped back, the
// earlier file has its name again, and the other file the one that it took.
void COutputFile::SwapBackTakenName() {
    if (renameat2(m_folder, m_temporaryName.c_str(), m_folder, m_name.c_str(), RENAME_EXCHANGE) ==
        0) {
        RefuseTakenTemporaryName();
    }
    const int error = errno;
    const std::string shown = TemporaryPath();
    m_temporaryName.clear();
    throw CFailure(m_path +
                       ": another file has taken the image's place at its temporary name, and "
                       "has OUTPUT's name, as the two names cannot be swapped back; the earlier "
                       "OUTPUT is " +
                       shown,
                   error);
}

// The swap gave the temporary name to the earlier file, with the access that it had at the start:
// a change in the moment before the swap must not pass to the image, nor another file that took
// OUTPUT's name then lose it. Where the temporary name holds nothing, that cannot be told, and the
// image keeps its name.
void COutputFile::CheckSwappedOutIsEarlier() {
    const std::string shown = TemporaryPath();
    const std::string named = m_path + ": the image has taken the place of OUTPUT, but ";
    struct stat status = {};
    if (fstatat(m_folder, m_temporaryName.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) FailOnceNamed(CFailure(named + shown + " cannot be looked at", errno));
        FailOnceNamed(CFailure(named + "the earlier OUTPUT has left " + shown +
                               " before its access could be checked; nothing else is removed"));
    }
    const bool isEarlier = Identity{status.st_dev, status.st_ino} == EarlierIdentity();
    if (isEarlier) {
        std::optional<AccessList> list;
        try {
            list = AccessListOf(PathThrough(m_folder, m_temporaryName), AccessListKind::kAccess,
                                named + "the access of the earlier OUTPUT at " + shown +
                                    " cannot be checked; nothing else is removed");
        } catch (const CFailure& failure) {
            FailOnceNamed(failure);
        }
        if (HasAccessOfEarlier(status, list)) return;
    }
    if (renameat2(m_folder, m_temporaryName.c_str(), m_folder, m_name.c_str(), RENAME_EXCHANGE) !=
        0) {
        const int error = errno;
        m_temporaryName.clear();  // It is the other file's name now.
        throw CFailure(m_path +
                           (isEarlier ? ": OUTPUT has been changed while the image was written"
                                      : ": another file has taken the place of OUTPUT while the "
                                        "image was written") +
                           ", and cannot be given its name back from " + shown,
                       error);
    }
    RefuseChangedName();
}

// The name of the image has to survive a power cut as much as the failure is told. Where it may
// not, that is told too.
void COutputFile::FailOnceNamed(const CFailure& failure) {
    m_temporaryName.clear();
    try {
        SyncName();
    } catch (const CFailure& unsynced) {
        PrintError(unsynced.what());
    }
    throw failure;
}

// Only the earlier file: another that has taken its place under the temporary name meanwhile is
// left alone.
void COutputFile::RemoveEarlier() {
    const std::optional<Identity> there = IdentityAt(m_temporaryName);
    if (there == EarlierIdentity()) {
        if (unlinkat(m_folder, m_temporaryName.c_str(), 0) != 0) {
            PrintWarning(m_path + ": the earlier OUTPUT is left beside the image as " +
                         m_temporaryName + ": " + std::generic_category().message(errno));
        }
    } else if (there) {
        PrintWarning(TemporaryPath() + kOtherEarlier);
    }
    m_temporaryName.clear();
}

// Only the file itself: another that has taken its temporary name is left alone.
void COutputFile::RemoveStandIn() {
    const std::optional<Identity> there = IdentityAt(m_temporaryName);
    if (there == m_identity) {
        unlinkat(m_folder, m_temporaryName.c_str(), 0);
    } else if (there) {
        PrintWarning(TemporaryPath() + kOtherStandIn);
    }
}

}  // namespace vesk
