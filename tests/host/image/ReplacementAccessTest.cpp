#include "host/image/ReplacementAccess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace vesk {
namespace {

// The users and groups that the lists name, and a user and a group that none names.
enum : uid_t { kEarlierOwner = 1001, kNewOwner, kStranger, kNamedUser };
enum : gid_t { kEarlierGroup = 2001, kStrangeGroup = 2003, kNamedGroup };
constexpr gid_t kNewGroup = kNewOwner;  // The new owner's own, as a user's own group often is.

struct User {
    uid_t id;
    std::vector<gid_t> groups;
};

// What the kernel lets the user do with the file: the owner's entry, else a named user's, else
// what any of the user's groups may (if one of them is named at all), else everybody's.
mode_t Allowed(const FileAccess& file, const User& user) {
    const AccessList list =
        file.list
            ? *file.list
            : AccessList{{AccessEntry::kOwner, std::uint16_t((file.permissions >> 6) & 7), 0},
                         {AccessEntry::kOwningGroup, std::uint16_t((file.permissions >> 3) & 7), 0},
                         {AccessEntry::kOthers, std::uint16_t(file.permissions & 7), 0}};
    std::uint16_t mask = 7;
    for (const AccessEntry& entry : list) {
        if (entry.tag == AccessEntry::kMask) mask = entry.permissions;
    }
    const auto isIn = [&](gid_t group) { return std::ranges::count(user.groups, group) != 0; };
    std::uint16_t others = 0;
    std::uint16_t groups = 0;
    bool inAGroup = false;
    for (const AccessEntry& entry : list) {
        switch (entry.tag) {
            case AccessEntry::kOwner:
                if (user.id == file.owner) return entry.permissions;
                break;
            case AccessEntry::kNamedUser:
                if (user.id == entry.id) return entry.permissions & mask;
                break;
            case AccessEntry::kOwningGroup:
            case AccessEntry::kNamedGroup:
                if (isIn(entry.tag == AccessEntry::kOwningGroup ? file.group : entry.id)) {
                    inAGroup = true;
                    groups |= entry.permissions;
                }
                break;
            case AccessEntry::kOthers:
                others = entry.permissions;
                break;
            default:
                break;
        }
    }
    return inAGroup ? groups & mask : others;
}

// Every set of the groups that the entries name, for each user.
std::vector<User> EveryUser() {
    const gid_t groups[] = {kEarlierGroup, kNewGroup, kNamedGroup, kStrangeGroup};
    std::vector<User> users;
    // One user has the number of the earlier group, which no entry of a user may stand for.
    for (const uid_t id : std::initializer_list<uid_t>{kEarlierOwner, kStranger, kNamedUser,
                                                       kEarlierGroup, kNewOwner}) {
        for (unsigned set = 0; set < 16; ++set) {
            User user{id, {}};
            for (int bit = 0; bit < 4; ++bit) {
                if ((set >> bit & 1) != 0) user.groups.push_back(groups[bit]);
            }
            users.push_back(user);
        }
    }
    return users;
}

std::string Shown(mode_t permissions) {
    return std::to_string(permissions >> 6 & 7) + std::to_string(permissions >> 3 & 7) +
           std::to_string(permissions & 7);
}

TEST(ReplacementAccess, LetsNobodyDoMoreThanWithTheEarlierFile) {
    // The lists: none, one whose named entries shut out the new owner's group and name the new
    // owner, and one that names the earlier owner and group. The mode gives the owner, the mask
    // (or group) and everybody; the owning group and the named entries take the values in turn.
    const std::vector<User> users = EveryUser();
    const User newOwner{kNewOwner, {kNewGroup}};
    for (int shape = 0; shape < 3; ++shape) {
        for (mode_t mode = 0; mode < 0777 + 1; ++mode) {
            for (std::uint16_t named = 0; named < (shape == 0 ? 1 : 8); ++named) {
                FileAccess earlier{kEarlierOwner, kEarlierGroup, mode, std::nullopt};
                const auto p = [](unsigned bits) { return std::uint16_t(bits & 7); };
                if (shape == 1) {
                    earlier.list = {{AccessEntry::kOwner, p(mode >> 6), 0},
                                    {AccessEntry::kNamedUser, p(named | 2), kNewOwner},
                                    {AccessEntry::kNamedUser, p(named), kNamedUser},
                                    {AccessEntry::kOwningGroup, p(named ^ 5), 0},
                                    {AccessEntry::kNamedGroup, 0, kNewGroup},
                                    {AccessEntry::kNamedGroup, p(~named), kNamedGroup},
                                    {AccessEntry::kMask, p(mode >> 3), 0},
                                    {AccessEntry::kOthers, p(mode), 0}};
                } else if (shape == 2) {
                    earlier.list = {{AccessEntry::kOwner, p(mode >> 6), 0},
                                    {AccessEntry::kNamedUser, p(named), kEarlierOwner},
                                    {AccessEntry::kOwningGroup, p(named >> 1 | 4), 0},
                                    {AccessEntry::kNamedGroup, p(~named), kEarlierGroup},
                                    {AccessEntry::kMask, p(mode >> 3), 0},
                                    {AccessEntry::kOthers, p(mode), 0}};
                }
                const mode_t ownerAccess = Allowed(earlier, newOwner);
                for (const bool keepsOwner : {false, true}) {
                    for (const bool keepsGroup : {false, true}) {
                        const FileAccess image = AccessOfReplacement(
                            earlier, keepsOwner ? kEarlierOwner : kNewOwner,
                            keepsGroup ? kEarlierGroup : kNewGroup, ownerAccess);
                        SCOPED_TRACE("list " + std::to_string(shape) + ", " + Shown(mode) + ", " +
                                     std::to_string(named) + (keepsOwner ? ", owner" : "") +
                                     (keepsGroup ? ", group" : ""));
                        ASSERT_EQ(image.list.has_value(), earlier.list.has_value());
                        if (keepsOwner && keepsGroup) {
                            EXPECT_EQ(image.permissions, mode);
                            EXPECT_EQ(image.list, earlier.list);
                        }
                        for (const User& user : users) {
                            // The new owner is in its own group alone, as ownerAccess says.
                            if (user.id == kNewOwner && user.groups != newOwner.groups) continue;
                            const mode_t before = Allowed(earlier, user);
                            const mode_t after = Allowed(image, user);
                            ASSERT_EQ(after & ~before, 0U) << "user " << user.id << " in "
                                                           << testing::PrintToString(user.groups);
                        }
                    }
                }
            }
        }
    }
}

// The permissions that the image shows where it cannot have the earlier group: members of that
// group fall to everybody's, and members of the new group had everybody's.
TEST(ReplacementAccess, WithoutTheEarlierGroupEverybodyGetsNoMoreThanThatGroup) {
    for (const auto& [earlier, image] : {std::pair<mode_t, mode_t>{0644, 0644},
                                         {0664, 0644},
                                         {0604, 0600},
                                         {0606, 0600},
                                         {0640, 0600},
                                         {0755, 0755}}) {
        SCOPED_TRACE(Shown(earlier));
        const FileAccess access = AccessOfReplacement(
            {kEarlierOwner, kEarlierGroup, earlier, std::nullopt}, kEarlierOwner, kNewGroup, 0);
        EXPECT_EQ(Shown(access.permissions), Shown(image));
    }
}

}  // namespace
}  // namespace vesk
