#include "host/image/AccessList.h"

#include <sys/xattr.h>

#include <bit>
#include <cerrno>
#include <cstring>

#include "host/Program.h"

namespace vesk {
namespace {

static_assert(std::endian::native == std::endian::little, "as the system's lists are");

constexpr std::uint32_t kListVersion = 2;
constexpr std::size_t kHeaderSize = sizeof kListVersion;
constexpr std::uint16_t kAllPermissions = 7;
constexpr int kOwnerShift = 6;
constexpr int kGroupShift = 3;

const char* AttributeOf(AccessListKind kind) {
    return kind == AccessListKind::kAccess ? "system.posix_acl_access" : "system.posix_acl_default";
}

// Where a file system keeps no lists, or the file has none.
bool HasNoList(int systemError) { return systemError == ENODATA || systemError == EOPNOTSUPP; }

// Taking away a list that is not there changes nothing, and a file system that gives every file
// the mount's owner may not even let this user try.
bool MayHaveList(int file) {
    return fgetxattr(file, AttributeOf(AccessListKind::kAccess), nullptr, 0) >= 0 ||
           !HasNoList(errno);
}

AccessList Parsed(const std::string& bytes, const std::string& shownPath) {
    std::uint32_t version = 0;
    if (bytes.size() >= kHeaderSize) std::memcpy(&version, bytes.data(), kHeaderSize);
    if (version != kListVersion || (bytes.size() - kHeaderSize) % sizeof(AccessEntry) != 0) {
        throw CFailure(shownPath +
                       ": its access control list has a form that veskhost does not "
                       "know");
    }
    AccessList list((bytes.size() - kHeaderSize) / sizeof(AccessEntry));
    std::memcpy(list.data(), bytes.data() + kHeaderSize, bytes.size() - kHeaderSize);
    return list;
}

std::string Serialized(const AccessList& list) {
    std::string bytes(kHeaderSize + list.size() * sizeof(AccessEntry), '\0');
    std::memcpy(bytes.data(), &kListVersion, kHeaderSize);
    std::memcpy(bytes.data() + kHeaderSize, list.data(), list.size() * sizeof(AccessEntry));
    return bytes;
}

AccessEntry* Find(AccessList& list, AccessEntry::Tag tag) {
    for (AccessEntry& entry : list) {
        if (entry.tag == tag) return &entry;
    }
    return nullptr;
}

}  // namespace

std::optional<AccessList> AccessListOf(const std::string& path, AccessListKind kind,
                                       const std::string& shownPath) {
    // The list may grow between the two calls.
    for (;;) {
        const ssize_t size = lgetxattr(path.c_str(), AttributeOf(kind), nullptr, 0);
        if (size < 0 && HasNoList(errno)) return std::nullopt;
        if (size < 0) throw CFailure(shownPath, errno);
        std::string bytes(size, '\0');
        const ssize_t read = lgetxattr(path.c_str(), AttributeOf(kind), bytes.data(), bytes.size());
        if (read < 0 && errno == ERANGE) continue;
        if (read < 0 && HasNoList(errno)) return std::nullopt;
        if (read < 0) throw CFailure(shownPath, errno);
        bytes.resize(read);
        return Parsed(bytes, shownPath);
    }
}

void SetAccessList(int file, const std::optional<AccessList>& list, const std::string& shownPath) {
    const char* name = AttributeOf(AccessListKind::kAccess);
    if (list) {
        const std::string bytes = Serialized(*list);
        if (fsetxattr(file, name, bytes.data(), bytes.size(), 0) != 0) {
            throw CFailure(shownPath, errno);
        }
    } else if (MayHaveList(file) && fremovexattr(file, name) != 0 && !HasNoList(errno)) {
        throw CFailure(shownPath, errno);
    }
}

// As the kernel hands a default list on. The mask stands for the groups where there is one, and a
// list with named users or groups always has one.
std::optional<AccessList> InheritedList(const AccessList& folderDefault, mode_t permissions,
                                        mode_t& shown) {
    AccessList list = folderDefault;
    const bool hasMask = Find(list, AccessEntry::kMask) != nullptr;
    const AccessEntry::Tag groups = hasMask ? AccessEntry::kMask : AccessEntry::kOwningGroup;
    shown = 0;
    for (AccessEntry& entry : list) {
        int shift = 0;
        if (entry.tag == AccessEntry::kOwner) {
            shift = kOwnerShift;
        } else if (entry.tag == groups) {
            shift = kGroupShift;
        } else if (entry.tag != AccessEntry::kOthers) {
            continue;
        }
        entry.permissions &= (permissions >> shift) & kAllPermissions;
        shown |= static_cast<mode_t>(entry.permissions) << shift;
    }
    return hasMask ? std::optional(list) : std::nullopt;
}

}  // namespace vesk
