#include "host/image/ReplacementAccess.h"

#include <algorithm>

namespace vesk {
namespace {

constexpr std::uint16_t kAll = 7;
constexpr int kOwnerShift = 6;
constexpr int kGroupShift = 3;

// The permissions as the three entries of a list.
AccessList ListOf(mode_t permissions) {
    return {
        {AccessEntry::kOwner, static_cast<std::uint16_t>((permissions >> kOwnerShift) & kAll), 0},
        {AccessEntry::kOwningGroup, static_cast<std::uint16_t>((permissions >> kGroupShift) & kAll),
         0},
        {AccessEntry::kOthers, static_cast<std::uint16_t>(permissions & kAll), 0}};
}

// The entry's permissions, or all where there is none, as without a mask.
std::uint16_t Of(const AccessList& list, AccessEntry::Tag tag, std::uint32_t id = 0) {
    const bool isNamed = tag == AccessEntry::kNamedUser || tag == AccessEntry::kNamedGroup;
    const auto entry = std::ranges::find_if(
        list, [&](const AccessEntry& e) { return e.tag == tag && (!isNamed || e.id == id); });
    return entry == list.end() ? kAll : entry->permissions;
}

bool Names(const AccessList& list, AccessEntry::Tag tag, std::uint32_t id) {
    return std::ranges::any_of(list,
                               [&](const AccessEntry& e) { return e.tag == tag && e.id == id; });
}

// What the file shows of its list: the owner, the mask where there is one, and everybody.
mode_t PermissionsOf(const AccessList& list) {
    const bool hasMask =
        std::ranges::any_of(list, [](auto& e) { return e.tag == AccessEntry::kMask; });
    const AccessEntry::Tag groups = hasMask ? AccessEntry::kMask : AccessEntry::kOwningGroup;
    return static_cast<mode_t>(Of(list, AccessEntry::kOwner) << kOwnerShift |
                               Of(list, groups) << kGroupShift | Of(list, AccessEntry::kOthers));
}

bool IsGroupClass(AccessEntry::Tag tag) {
    return tag == AccessEntry::kOwningGroup || tag == AccessEntry::kNamedGroup;
}

}  // namespace

FileAccess AccessOfReplacement(const FileAccess& earlier, uid_t owner, gid_t group,
                               mode_t ownerAccess) {
    const AccessList before = earlier.list ? *earlier.list : ListOf(earlier.permissions);
    const std::uint16_t mask = Of(before, AccessEntry::kMask);  // All where there is none.
    const std::uint16_t earlierOwner = Of(before, AccessEntry::kOwner);
    const std::uint16_t earlierGroup = Of(before, AccessEntry::kOwningGroup) & mask;
    // Members of the new group had what the list gave that group, or else what everybody got.
    const std::uint16_t newGroup = Names(before, AccessEntry::kNamedGroup, group)
                                       ? Of(before, AccessEntry::kNamedGroup, group)
                                       : Of(before, AccessEntry::kOthers);
    AccessList list = before;
    for (AccessEntry& entry : list) {
        if (entry.tag == AccessEntry::kOwner) {
            if (owner != earlier.owner) entry.permissions = ownerAccess & kAll;
            continue;
        }
        if (group != earlier.group) {
            // Members of the earlier group fall to everybody's entry, or to that of another group,
            // which may be the new one.
            if (entry.tag == AccessEntry::kOthers) entry.permissions &= earlierGroup;
            if (entry.tag == AccessEntry::kOwningGroup)
                entry.permissions &= earlierGroup & newGroup;
        }
        // The earlier owner may fall into any class but the owner's.
        if (owner != earlier.owner &&
            (IsGroupClass(entry.tag) || entry.tag == AccessEntry::kOthers ||
             (entry.tag == AccessEntry::kNamedUser && entry.id == earlier.owner))) {
            entry.permissions &= earlierOwner;
        }
    }
    FileAccess access{owner, group, PermissionsOf(list), std::nullopt};
    if (earlier.list) access.list = std::move(list);
    return access;
}

}  // namespace vesk
