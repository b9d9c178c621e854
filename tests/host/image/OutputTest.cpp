#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "host/image/ImageFixture.h"

namespace vesk::test {
namespace {

namespace fs = std::filesystem;

// The FAT image of one small file.
constexpr std::uintmax_t kImageBytes = 4096;

// Whether the last call that gave the file a name was followed by one that put the name on the
// drive.
bool IsSyncedOnceNamed(const Words& calls) {
    const auto named = std::ranges::find_if(calls.rbegin(), calls.rend(), [](const auto& call) {
        return call == "link ok" || call == "rename ok";
    });
    return std::any_of(calls.rbegin(), named, [](const std::string& call) {
        return call == "fsync-folder ok" || call == "syncfs ok";
    });
}

class Output : public ImageFixture {
protected:
    Output() { WriteFile(source / "a", "a"); }
};

TEST_F(Output, HasItsNameOnTheDriveBeforeStatusZero) {
    // A file system may hold no file without a name, or refuse to sync a folder.
    for (const std::string refused : {"", "fsync-folder", "unnamed", "unnamed fsync-folder"}) {
        for (const bool replaces : {false, true}) {
            SCOPED_TRACE(refused + (replaces ? ", replacing" : ""));
            fs::remove(calls);
            fs::remove(output);
            if (replaces) WriteFile(output, "earlier");
            const CommandResult result = RunCommand(ImageCommand({"fat"}, refused));
            EXPECT_EQ(result.status, 0) << result.err;
            EXPECT_TRUE(IsSyncedOnceNamed(RecordedCalls()))
                << testing::PrintToString(RecordedCalls());
            EXPECT_EQ(fs::file_size(output), kImageBytes);
            EXPECT_EQ(ReadFolder(output.parent_path()).size(), 1U);
        }
    }

    const CommandResult result = RunCommand(ImageCommand({"fat"}, "fsync-folder syncfs"));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "veskhost: " + output.string() +
                              ": the image is complete, but its name may not survive a power cut: "
                              "Input/output error\n");
}

TEST_F(Output, GoesIntoAFolderThatCannotBeReadAndNamesAFolderThatRefusesIt) {
    // Drop boxes, whose users may put files in but not list them.
    for (const auto mode : {fs::perms(0300), fs::perms(0733), fs::perms(01733)}) {
        SCOPED_TRACE(static_cast<int>(mode));
        fs::permissions(output.parent_path(), mode);
        fs::remove(calls);
        const CommandResult result = RunCommand(WithoutPrivilege(ImageCommand({"fat"}, "")));
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_TRUE(IsSyncedOnceNamed(RecordedCalls())) << testing::PrintToString(RecordedCalls());
        EXPECT_EQ(fs::file_size(output), kImageBytes);
    }

    fs::permissions(output.parent_path(), fs::perms(0500));
    const CommandResult result = RunCommand(WithoutPrivilege(ImageCommand({"fat"})));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "veskhost: " + output.parent_path().string() +
                              ": cannot make OUTPUT in this folder: Permission denied\n");
}

TEST_F(Output, IsNamedInTheFolderThatWasCheckedWhereverALinkOnItsPathLeadsMeanwhile) {
    // Just before the file is named, the link on OUTPUT's path is turned to a folder of SOURCE.
    fs::create_directory(source / "inner");
    const fs::path image = output;
    const fs::path link = folder / "link";
    output = link / image.filename();
    const std::string turn = "ln -sfn " + Quoted(source / "inner") + " " + Quoted(link);
    for (const std::string refused : {"", "unnamed"}) {
        for (const bool replaces : {false, true}) {
            SCOPED_TRACE(refused + (replaces ? ", replacing" : ""));
            fs::remove(link);
            fs::create_symlink(image.parent_path(), link);
            fs::remove(image);
            fs::remove(calls);
            if (replaces) WriteFile(image, "earlier");
            const CommandResult result = RunCommand(ImageCommand({"fat"}, refused, turn));
            EXPECT_EQ(result.status, 0) << result.err;
            EXPECT_EQ(fs::read_symlink(link), source / "inner");
            EXPECT_TRUE(SameContents(ReadFolder(source), {{"a", "a"}, {"inner/", ""}}));
            EXPECT_EQ(ReadFolder(image.parent_path()).size(), 1U);
            std::error_code missing;
            EXPECT_EQ(fs::file_size(image, missing), kImageBytes) << missing.message();
            EXPECT_TRUE(IsSyncedOnceNamed(RecordedCalls()))
                << testing::PrintToString(RecordedCalls());
        }
    }
}

TEST_F(Output, InAStickyFolderOnlyTheOwnersMayReplaceAFile) {
    // As in /tmp. Only root can give files and folders to other users, so any other user replaces
    // its own file in its own folder.
    constexpr uid_t kNobody = 65534;
    const bool asRoot = geteuid() == 0;
    const uid_t self = geteuid();
    const Words asNobody{"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    const Words rootWithoutOverride{"setpriv", "--inh-caps=-all",
                                    "--bounding-set=-dac_override,-dac_read_search"};
    if (asRoot) fs::permissions(folder.Path(), fs::perms(0755));
    const struct {
        uid_t fileOwner;
        uid_t folderOwner;
        Words user;
        bool refused;
    } cases[] = {
        {self, self, {}, false},
        {0, 0, asNobody, true},
        {kNobody, 0, asNobody, false},
        {0, kNobody, asNobody, false},
        {kNobody, kNobody, rootWithoutOverride, false},
        // The privilege of a namespace's root covers only the users that it has numbers for.
        {kNobody, kNobody, {"unshare", "--map-root-user"}, true},
    };
    for (const auto& [fileOwner, folderOwner, user, refused] : cases) {
        if (!user.empty() && !asRoot) continue;
        for (const std::string unnamed : {"", "unnamed"}) {
            SCOPED_TRACE(testing::PrintToString(user) + " " + std::to_string(fileOwner) + " " +
                         std::to_string(folderOwner) + " " + unnamed);
            fs::remove(output);
            WriteFile(output, "earlier");
            ASSERT_EQ(chown(output.c_str(), fileOwner, fileOwner), 0);
            ASSERT_EQ(chown(output.parent_path().c_str(), folderOwner, folderOwner), 0);
            fs::permissions(output.parent_path(), fs::perms(01777));
            // The refusal comes before the image is written, which a limit below its size stops.
            const Words limit = refused ? Words{"prlimit", "--fsize=1024"} : Words{};
            const CommandResult result = RunCommand(limit + user + ImageCommand({"fat"}, unnamed));
            EXPECT_EQ(ReadFolder(output.parent_path()).size(), 1U);
            if (refused) {
                EXPECT_EQ(result.status, 1);
                EXPECT_EQ(result.err, "veskhost: " + output.string() +
                                          ": OUTPUT is another user's file, and in a sticky "
                                          "folder such as /tmp only its owner may replace it\n");
                EXPECT_EQ(ReadFile(output), "earlier");
            } else {
                EXPECT_EQ(result.status, 0) << result.err;
                EXPECT_EQ(fs::file_size(output), kImageBytes);
            }
        }
    }
}

TEST_F(Output, InAStickyFolderAnotherUsersFileThatTakesTheNameMeanwhileIsNamedAsSuch) {
    // Just before the image is named, nobody moves root's file from a folder of its own over its
    // own earlier file.
    ASSERT_EQ(geteuid(), 0U) << "only root can give files to another user";
    const Words asNobody{"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    fs::permissions(folder.Path(), fs::perms(0755));
    const fs::path theirs = folder / "open/theirs";
    const std::string swap = "mv " + Quoted(theirs) + " " + Quoted(output);
    for (const std::string unnamed : {"", "unnamed"}) {
        SCOPED_TRACE(unnamed);
        fs::remove_all(output.parent_path());
        WriteFile(output, "earlier");
        WriteFile(theirs, "theirs");
        ASSERT_EQ(chown(output.c_str(), 65534, 65534), 0);
        fs::permissions(output.parent_path(), fs::perms(01777));
        fs::permissions(theirs.parent_path(), fs::perms(0777));
        const CommandResult result = RunCommand(asNobody + ImageCommand({"fat"}, unnamed, swap));
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "veskhost: " + output.string() +
                                  ": OUTPUT is another user's file, and in a sticky folder such as "
                                  "/tmp only its owner may replace it\n");
        EXPECT_TRUE(SameContents(ReadFolder(output.parent_path()), {{"image", "theirs"}}));
    }
}

// A group of the user's own that its new files do not get, where it is in one.
gid_t AnotherGroupOfOurs() {
    std::vector<gid_t> groups(getgroups(0, nullptr));
    groups.resize(std::max(getgroups(static_cast<int>(groups.size()), groups.data()), 0));
    const auto other = std::ranges::find_if(groups, [](gid_t group) { return group != getegid(); });
    return other == groups.end() ? getegid() : *other;
}

TEST_F(Output, KeepsThePermissionsAndGroupOfTheFileThatItReplaces) {
    // Root makes the earlier files nobody's and replaces them also as nobody, who may not give a
    // file root's group, so that root's group members lose what they had. Only root can set those
    // rows up; any other user replaces files of its own, in another of its groups where it has one.
    constexpr uid_t kNobody = 65534;
    const bool asRoot = geteuid() == 0;
    const Words asNobody{"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    const uid_t owner = asRoot ? kNobody : geteuid();
    const gid_t newGroup = getegid();
    const gid_t keptGroup = asRoot ? kNobody : AnotherGroupOfOurs();
    if (asRoot) {
        fs::permissions(folder.Path(), fs::perms(0755));
        ASSERT_EQ(chown(output.parent_path().c_str(), kNobody, kNobody), 0);
    }
    // Without the set-group-ID bit on the folder, a new file takes the group of its maker. A user
    // namespace without a number for the folder's owner writes there as others do.
    fs::permissions(output.parent_path(), fs::perms(0777));
    // A file of this user's that takes the name while veskhost gives it.
    const std::string takenMeanwhile = "umask 077 && echo taken >" + Quoted(output);
    const struct {
        Words user;
        std::string refused;
        std::optional<mode_t> earlier;
        gid_t group;
        mode_t expected;
        gid_t expectedGroup;
        std::string atNaming;
    } cases[] = {
        {{}, "", std::nullopt, 0, 0640, newGroup, ""},
        {{}, "unnamed", std::nullopt, 0, 0640, newGroup, ""},
        {{}, "", std::nullopt, 0, 0600, newGroup, takenMeanwhile},
        {{}, "unnamed", std::nullopt, 0, 0600, newGroup, takenMeanwhile},
        {{}, "", 0600, keptGroup, 0600, keptGroup, ""},
        {{}, "unnamed", 0604, keptGroup, 0604, keptGroup, ""},
        // An image is no program, to be run as its owner or its group.
        {{}, "", 04755, keptGroup, 0755, keptGroup, ""},
        {{}, "unnamed", 02755, keptGroup, 0755, keptGroup, ""},
        {asNobody, "", 0640, 0, 0600, kNobody, ""},
        {asNobody, "unnamed", 0754, 0, 0744, kNobody, ""},
        // The file's group, nobody's, gets only what both root's group and everybody had.
        {asNobody, "", 0604, 0, 0604, kNobody, ""},
        {asNobody, "unnamed", 0664, 0, 0644, kNobody, ""},
        // A namespace that has no number for the group, as in a container of an ordinary user.
        {{"unshare", "--map-root-user"}, "", 0640, kNobody, 0600, 0, ""},
    };
    for (const auto& [user, refused, earlier, group, expected, expectedGroup, atNaming] : cases) {
        if (!user.empty() && !asRoot) continue;
        SCOPED_TRACE(testing::PrintToString(user) + " " + refused + " " +
                     (earlier ? std::to_string(*earlier) : atNaming));
        fs::remove(output);
        if (earlier) {
            WriteFile(output, "earlier");
            ASSERT_EQ(chown(output.c_str(), owner, group), 0);
            ASSERT_EQ(chmod(output.c_str(), *earlier), 0);
        }
        const Words masked{"sh", "-c", "umask 027 && exec \"$@\"", "sh"};
        const CommandResult result =
            RunCommand(masked + user + ImageCommand({"fat"}, refused, atNaming));
        EXPECT_EQ(result.status, 0) << result.err;
        struct stat status = {};
        ASSERT_EQ(stat(output.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, expected);
        EXPECT_EQ(status.st_gid, expectedGroup);
        EXPECT_EQ(status.st_size, kImageBytes);
    }
}

// Who may use the file, as getfacl shows it with numbers: owner, group and access list.
std::string AccessOf(const fs::path& file) {
    const std::string listing = OutputOf({"getfacl", "--numeric", "--absolute-names", file});
    return listing.substr(listing.find('\n') + 1);  // Without the file's name.
}

// Runs the shell command as root, with the paths of the folder of OUTPUT and of `file` in $1, $2.
void Shell(const std::string& command, const fs::path& folder, const fs::path& file) {
    OutputOf({"sh", "-ec", command, "sh", folder, file});
}

TEST_F(Output, GetsTheAccessOfTheFileThatItReplacesOrOfANewFileInItsFolder) {
    // cp and a shell's redirection keep the file that they replace, and with it all about its
    // access; where there is none, open makes one as the folder says. Other users are nobody and
    // the user that the access lists name.
    ASSERT_EQ(geteuid(), 0U) << "only root can act as another user and give files away";
    const Words asNobody{"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    fs::permissions(folder.Path(), fs::perms(0755));
    const fs::path out = output.parent_path();
    const fs::path reference = folder / "reference";
    const struct {
        const char* name;
        std::string setUp;  // Of the folder $1 and the earlier file $2, if there is one.
    } lists[] = {
        {"no list", ""},
        {"the folder's default list", "setfacl -d -m u::rw,g::r,o::- \"$1\""},
        {"the folder's default list naming a user",
         "setfacl -d -m u::rw,g::r,o::-,u:1234:rw \"$1\""},
        {"the earlier file's own list", "setfacl -m u:1234:rw,g::r,m::rw,o::- \"$2\""},
    };
    const struct {
        const char* name;
        Words user;
        std::string owner;  // Of the folder, and of the earlier file.
    } users[] = {
        {"as its owner", asNobody, "65534:65534"},
        {"as another user", asNobody, "0:0"},
        {"as root", {}, "65534:65534"},
    };
    // Another user's file gets the user's own owner and group, who gets no more than everybody.
    const std::string anotherUsers = "setfacl -n -m g::- \"$2\" && chown 65534:65534 \"$2\"";
    const Words usualMask{"sh", "-c", "umask 022 && exec \"$@\"", "sh"};
    for (const bool replaces : {false, true}) {
        for (const std::string refused : {"", "unnamed"}) {
            for (const auto& list : lists) {
                for (const auto& user : users) {
                    const bool ownList = list.setUp.find("$2") != std::string::npos;
                    if (ownList && !replaces) continue;
                    SCOPED_TRACE(std::string(replaces ? "replaced" : "new") + ", " +
                                 (refused.empty() ? "unnamed" : "stand-in") + ", " + list.name +
                                 ", " + user.name);
                    fs::remove_all(out);
                    fs::remove(reference);
                    fs::create_directory(out);
                    Shell("chown " + user.owner + " \"$1\" && chmod 0777 \"$1\"", out, output);
                    if (replaces) {
                        WriteFile(output, "earlier");
                        Shell("chown " + user.owner + " \"$2\" && chmod 0640 \"$2\"", out, output);
                    }
                    if (!list.setUp.empty()) Shell(list.setUp, out, output);
                    if (replaces) {
                        // What the earlier file allowed, as the replacing user may keep it.
                        Shell(
                            "touch \"$2\" && getfacl -n -p \"$1\" | setfacl -n --set-file=- "
                            "\"$2\"",
                            output, reference);
                        Shell("chown " + user.owner + " \"$2\"", out, reference);
                        if (std::string(user.name) == "as another user") {
                            Shell(anotherUsers, out, reference);
                        }
                    }

                    const CommandResult result =
                        RunCommand(usualMask + user.user + ImageCommand({"fat"}, refused));
                    EXPECT_EQ(result.status, 0) << result.err;
                    if (!replaces) {
                        // The user makes a file of its own beside the image, as open makes it.
                        const fs::path made = out / "made";
                        OutputOf(usualMask + user.user + Words{"touch", made});
                        fs::rename(made, reference);
                    }
                    EXPECT_EQ(AccessOf(output), AccessOf(reference));
                    EXPECT_EQ(fs::file_size(output), kImageBytes);
                }
            }
        }
    }
}

TEST_F(Output, TheSummaryIsOneLineThatMustReachTheStandardOutput) {
    output = output.parent_path() / "new\nline";
    const std::string escaped = output.parent_path().string() + "/new\\x0Aline";
    EXPECT_EQ(OutputOf(ImageCommand({"fat"})),
              escaped + ": FAT image of 1 file, 2 sectors (0.0 MiB)\n");

    const std::string cannot = "cannot write to the standard output: No space left on device\n";
    const std::pair<Words, std::string> cases[] = {
        {ImageCommand({"fat"}), escaped + ": the image is complete, but " + cannot},
        {BuiltProgram("veskhost", {"--help"}), cannot},
        {BuiltProgram("veskhost", {"robot", "list"}), cannot},
    };
    for (const auto& [command, text] : cases) {
        const CommandResult result =
            RunCommand(Words{"sh", "-c", "exec \"$@\" >/dev/full", "sh"} + command);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "veskhost: " + text);
    }
}

}  // namespace
}  // namespace vesk::test
