// POSIX access control lists, as the system gives and takes them in a file's extended attributes.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vesk {

// The system's own form of one entry. The list holds them sorted by tag, then by id.
struct AccessEntry {
    enum Tag : std::uint16_t {
        kOwner = 0x01,
        kNamedUser = 0x02,
        kOwningGroup = 0x04,
        kNamedGroup = 0x08,
        kMask = 0x10,  // What named users and all groups get at most.
        kOthers = 0x20,
    };

    Tag tag;
    std::uint16_t permissions;  // Read 4, write 2, execute 1.
    std::uint32_t id;           // Of a named user or group only.

    bool operator==(const AccessEntry&) const = default;
};
static_assert(sizeof(AccessEntry) == 8);

using AccessList = std::vector<AccessEntry>;

// Which of the two lists: that of who may use the file, or that which a folder hands on to what is
// made in it.
enum class AccessListKind { kAccess, kFolderDefault };

// The list of what `path` names, without following a link at its end. None where the file has
// none or its file system keeps none. Throws CFailure for `shownPath` if it cannot be read.
std::optional<AccessList> AccessListOf(const std::string& path, AccessListKind kind,
                                       const std::string& shownPath);

// Makes `list` the file's access list, which sets its permissions to match, or takes its list
// away. Throws CFailure for `shownPath`.
void SetAccessList(int file, const std::optional<AccessList>& list, const std::string& shownPath);

// What open(..., O_CREAT, permissions) gives a file in a folder whose default list this is: the
// list, with the owner, the mask and everybody else allowed no more than `permissions`. The
// permissions that the file shows go to `shown`. None where the list says no more than those.
std::optional<AccessList> InheritedList(const AccessList& folderDefault, mode_t permissions,
                                        mode_t& shown);

}  // namespace vesk
