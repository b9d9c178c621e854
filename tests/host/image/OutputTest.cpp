#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <future>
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

constexpr uid_t kNobody = 65534;
const Words kAsNobody{"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};

TEST_F(Output, ReplacesOnlyAFileThatTheUserMayWriteAndInAStickyFolderOwns) {
    // A user who may not write the earlier file may not replace it either, and in a sticky folder,
    // as /tmp, nobody may replace another user's file, not even root or the folder's owner.
    ASSERT_EQ(geteuid(), 0U) << "only root can give files and folders to other users";
    const Words rootWithoutOverride{"setpriv", "--inh-caps=-all",
                                    "--bounding-set=-dac_override,-dac_read_search"};
    const std::string sticky =
        ": OUTPUT is another user's file, and in a sticky folder such as /tmp only its owner may "
        "replace it";
    const std::string unwritable =
        ": OUTPUT is a file that this user may not write, so it is not replaced; it is left as it "
        "was: Permission denied";
    fs::permissions(folder.Path(), fs::perms(0755));
    const struct {
        uid_t fileOwner;
        uid_t folderOwner;
        mode_t folderMode;
        mode_t fileMode;
        Words user;
        std::string refusal;
    } cases[] = {
        {kNobody, 0, 01777, 0644, kAsNobody, ""},
        {0, 0, 01777, 0666, kAsNobody, sticky},
        {0, kNobody, 01777, 0666, kAsNobody, sticky},
        {kNobody, 0, 01777, 0644, {}, sticky},
        {kNobody, kNobody, 01777, 0644, rootWithoutOverride, sticky},
        // The privilege of a namespace's root covers only the users that it has numbers for.
        {kNobody, kNobody, 01777, 0666, {"unshare", "--map-root-user"}, sticky},
        {0, 0, 0777, 0644, kAsNobody, unwritable},
        {0, 0, 0777, 0600, kAsNobody, unwritable},
        {kNobody, 0, 0777, 0444, kAsNobody, unwritable},
        {kNobody, kNobody, 0777, 0444, rootWithoutOverride, unwritable},
        {0, 0, 0777, 0666, kAsNobody, ""},
        {kNobody, kNobody, 0777, 0444, {}, ""},
    };
    for (const auto& [fileOwner, folderOwner, folderMode, fileMode, user, refusal] : cases) {
        for (const std::string unnamed : {"", "unnamed"}) {
            SCOPED_TRACE(testing::PrintToString(user) + " " + std::to_string(fileOwner) + " " +
                         std::to_string(folderOwner) + " " + std::to_string(folderMode) + " " +
                         std::to_string(fileMode) + " " + unnamed);
            fs::remove(output);
            WriteFile(output, "earlier");
            ASSERT_EQ(chown(output.c_str(), fileOwner, fileOwner), 0);
            ASSERT_EQ(chmod(output.c_str(), fileMode), 0);
            ASSERT_EQ(chown(output.parent_path().c_str(), folderOwner, folderOwner), 0);
            ASSERT_EQ(chmod(output.parent_path().c_str(), folderMode), 0);
            // The refusal comes before the image is written, which a limit below its size stops.
            const Words limit = refusal.empty() ? Words{} : Words{"prlimit", "--fsize=1024"};
            const CommandResult result = RunCommand(limit + user + ImageCommand({"fat"}, unnamed));
            EXPECT_EQ(ReadFolder(output.parent_path()).size(), 1U);
            if (refusal.empty()) {
                EXPECT_EQ(result.status, 0) << result.err;
                EXPECT_EQ(fs::file_size(output), kImageBytes);
            } else {
                EXPECT_EQ(result.status, 1);
                EXPECT_EQ(result.err, "veskhost: " + output.string() + refusal + "\n");
                EXPECT_EQ(ReadFile(output), "earlier");
            }
        }
    }
}

// Runs the command that `command` makes of `atNaming`, a shell command that holds veskhost just
// before it names a file, and `meanwhile` while it is held there.
CommandResult RunHeldAtNaming(const std::function<Words(const std::string& atNaming)>& command,
                              const fs::path& scratch, const std::function<void()>& meanwhile) {
    const fs::path held = scratch / "held";
    const fs::path goOn = scratch / "go on";
    for (const fs::path& pipe : {held, goOn}) {
        fs::remove(pipe);
        if (mkfifo(pipe.c_str(), 0666) != 0 || chmod(pipe.c_str(), 0666) != 0) {
            throw std::runtime_error("cannot make " + pipe.string());
        }
    }
    const std::string atNaming = "echo held >" + Quoted(held) + " && cat " + Quoted(goOn);
    std::future<CommandResult> result = std::async(std::launch::async, [&] {
        CommandResult ended = RunCommand(command(atNaming));
        // A command that never came to the name lets the wait below end too.
        const int unblock = open(held.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (unblock >= 0) close(unblock);
        return ended;
    });
    std::string line;
    std::getline(std::ifstream(held), line);
    if (line == "held") {
        meanwhile();
        std::ofstream(goOn) << "\n";
    }
    return result.get();
}

TEST_F(Output, ANameThatIsTakenWhileTheImageIsWrittenKeepsWhatItHolds) {
    // Another user puts a file of theirs at OUTPUT's name, where there was none or where the
    // earlier file was, in a sticky folder and in one that a group shares. Root acts as nobody,
    // and nobody as root.
    ASSERT_EQ(geteuid(), 0U) << "only root can act as another user";
    fs::permissions(folder.Path(), fs::perms(0755));
    const fs::path theirs = folder / "theirs/file";
    const std::string appeared =
        ": another file has taken OUTPUT's name while the image was written; it is left alone, "
        "and no image is put there";
    const std::string replaced =
        ": another file has taken the place of OUTPUT while the image was written; it is left "
        "alone, and no image is put there";
    for (const bool asRoot : {true, false}) {
        for (const mode_t folderMode : {01777, 0770}) {
            for (const bool hasEarlier : {false, true}) {
                // A sticky folder keeps the earlier file from any other user but root.
                if (hasEarlier && folderMode == 01777 && asRoot) continue;
                for (const std::string unnamed : {"", "unnamed"}) {
                    SCOPED_TRACE(std::string(asRoot ? "root " : "nobody ") +
                                 std::to_string(folderMode) + (hasEarlier ? " replacing " : " ") +
                                 unnamed);
                    const uid_t user = asRoot ? 0 : kNobody;
                    fs::remove_all(output.parent_path());
                    fs::remove_all(theirs.parent_path());
                    fs::create_directories(output.parent_path());
                    fs::create_directories(theirs.parent_path());
                    ASSERT_EQ(chown(output.parent_path().c_str(), 0, kNobody), 0);
                    ASSERT_EQ(chmod(output.parent_path().c_str(), folderMode), 0);
                    ASSERT_EQ(chmod(theirs.parent_path().c_str(), 0777), 0);
                    if (hasEarlier) {
                        WriteFile(output, "earlier");
                        ASSERT_EQ(chown(output.c_str(), user, user), 0);
                    }
                    const std::string take =
                        "umask 0 && " + (hasEarlier ? "echo theirs >" + Quoted(theirs) + " && mv " +
                                                          Quoted(theirs) + " " + Quoted(output)
                                                    : "echo theirs >" + Quoted(output));
                    const Words meddler = asRoot ? kAsNobody : Words{};
                    const CommandResult result = RunHeldAtNaming(
                        [&](const std::string& atNaming) {
                            return Words{"sh", "-c", "umask 077 && exec \"$@\"", "sh"} +
                                   (asRoot ? Words{} : kAsNobody) +
                                   ImageCommand({"fat"}, unnamed, atNaming);
                        },
                        folder.Path(),
                        [&] {
                            OutputOf(meddler + Words{"sh", "-c", take});
                        });
                    EXPECT_EQ(result.status, 1);
                    EXPECT_EQ(result.err, "veskhost: " + output.string() +
                                              (hasEarlier ? replaced : appeared) + "\n");
                    EXPECT_TRUE(
                        SameContents(ReadFolder(output.parent_path()), {{"image", "theirs\n"}}));
                    struct stat status = {};
                    ASSERT_EQ(stat(output.c_str(), &status), 0);
                    EXPECT_EQ(status.st_uid, asRoot ? kNobody : 0);
                    EXPECT_EQ(status.st_mode & 07777, 0666);
                }
            }
        }
    }
}

// OUTPUT's folder is one that nobody's group shares (2770), as a project's, and a member of the
// group beside nobody makes files of their own in another folder.
class SharedOutput : public Output {
protected:
    void SetUp() override {
        ASSERT_EQ(geteuid(), 0U) << "only root can act as other users";
        fs::permissions(folder.Path(), fs::perms(0755));
    }

    // Makes both folders anew.
    void Share() const {
        for (const fs::path& made : {out, theirs.parent_path()}) {
            fs::remove_all(made);
            fs::create_directory(made);
        }
        if (chown(out.c_str(), 0, kNobody) != 0 || chmod(out.c_str(), 02770) != 0 ||
            chmod(theirs.parent_path().c_str(), 0777) != 0) {
            throw std::runtime_error("cannot share " + out.string());
        }
    }

    // Runs the shell command `action` as the member, with the path of veskhost's temporary file
    // in $hidden and `theirs` in $2, and returns that path.
    std::string MeddleAsMember(const std::string& action) const {
        const Words member{"setpriv", "--reuid=4330", "--regid=65534", "--clear-groups"};
        return OutputOf(member + Words{"sh", "-c",
                                       "hidden=$(printf %s \"$1\"/.veskhost-*) && " + action +
                                           " && printf %s \"$hidden\"",
                                       "sh", out, theirs});
    }

    const fs::path out = output.parent_path();
    const fs::path theirs = folder / "theirs/file";
};

// A file of their own takes the temporary name.
const std::string kTakeTemporaryName = "echo theirs >\"$2\" && mv -fT \"$2\" \"$hidden\"";

TEST_F(SharedOutput, AnotherFileAtTheTemporaryNameNeverTakesOutputsPlace) {
    // In a folder that a group shares, another member renames a file of theirs onto the image's
    // temporary name, on each way that the image can be given OUTPUT's name, at each step of it.
    // Only where the file system can neither swap two names nor keep one that is taken, and the
    // file comes in the instant between the last look and the rename, can it take OUTPUT's place;
    // then veskhost says so.
    const struct {
        bool replaces;
        std::string refused;
        std::string at;
        bool takesOutput;
    } cases[] = {
        // A file without a name is linked to the temporary name, then swapped with the earlier.
        {true, "", "after link 1", false},
        {true, "", "before rename 1", false},
        {true, "exchange", "before rename 1", false},
        {true, "exchange", "before rename 2", true},
        // A stand-in has that name from the start.
        {true, "unnamed", "before rename 1", false},
        {true, "unnamed exchange", "before rename 1", false},
        {true, "unnamed exchange", "before rename 2", true},
        {false, "unnamed", "before rename 1", false},
        {false, "unnamed noreplace", "before rename 1", false},
        {false, "unnamed noreplace", "before link 1", false},
        {false, "unnamed noreplace link", "before link 1", false},
        {false, "unnamed noreplace link", "before rename 2", true},
    };
    for (const auto& [replaces, refused, at, takesOutput] : cases) {
        for (const bool asRoot : {true, false}) {
            SCOPED_TRACE(std::string(replaces ? "replacing, " : "new, ") + refused + ", " + at +
                         (asRoot ? ", root" : ", a member"));
            Share();
            if (replaces) {
                WriteFile(output, "earlier");
                ASSERT_EQ(chown(output.c_str(), asRoot ? 0 : kNobody, kNobody), 0);
            }
            std::string hidden;
            const CommandResult result = RunHeldAtNaming(
                [&](const std::string& atNaming) {
                    return (asRoot ? Words{} : kAsNobody) +
                           ImageCommand({"fat"}, refused, atNaming, at);
                },
                folder.Path(), [&] { hidden = MeddleAsMember(kTakeTemporaryName); });
            EXPECT_EQ(result.status, 1);
            Contents expected{{"image", "theirs\n"}};
            if (takesOutput) {
                EXPECT_EQ(result.err,
                          "veskhost: " + output.string() +
                              ": another file has taken the image's place in the instant of the "
                              "rename that was to give it OUTPUT's name, and now has that name" +
                              (replaces ? "; as this file system cannot swap two names, the "
                                          "earlier OUTPUT is gone"
                                        : "") +
                              "\n");
            } else {
                EXPECT_EQ(result.err, "veskhost: " + output.string() +
                                          ": another file has taken the image's place at its "
                                          "temporary name " +
                                          hidden +
                                          ", and is left alone there; OUTPUT is left as it was\n");
                expected = {{fs::path(hidden).filename(), "theirs\n"}};
                if (replaces) expected.emplace("image", "earlier");
            }
            EXPECT_TRUE(SameContents(ReadFolder(out), expected));
        }
    }
}

TEST_F(SharedOutput, RemovesOnlyTheEarlierFileThatItSwappedOut) {
    // Once the image has OUTPUT's name, another member takes the earlier file away from the
    // temporary name, or puts a file of theirs there just before it is removed. What cannot be
    // checked then is a failure, which says that the image has its name; their file is left
    // alone.
    const std::string takeAway = "mv -T \"$hidden\" \"$2.earlier\"";
    const std::string named = ": the image has taken the place of OUTPUT, but ";
    const struct {
        std::string at;
        std::string action;
        int status;
        std::string text;  // With the temporary name for %.
        bool leavesTheirs;
    } cases[] = {
        {"after rename 1", takeAway, 1,
         output.string() + named +
             "the earlier OUTPUT has left % before its access could be checked; nothing else is "
             "removed",
         false},
        {"before acl-read 2", takeAway, 1,
         output.string() + named +
             "the access of the earlier OUTPUT at % cannot be checked; nothing else is removed: "
             "No such file or directory",
         false},
        {"after acl-read 2", kTakeTemporaryName, 0,
         "warning: %: another file has taken the place of the earlier OUTPUT here; it is left "
         "alone",
         true},
    };
    for (const auto& [at, action, status, text, leavesTheirs] : cases) {
        for (const std::string refused : {"", "unnamed"}) {
            SCOPED_TRACE(at + ", " + refused);
            Share();
            WriteFile(output, "earlier");
            std::string hidden;
            const CommandResult result = RunHeldAtNaming(
                [&](const std::string& atNaming) {
                    return ImageCommand({"fat"}, refused, atNaming, at);
                },
                folder.Path(), [&] { hidden = MeddleAsMember(action); });
            EXPECT_EQ(result.status, status);
            std::string line = text;
            line.replace(line.find('%'), 1, hidden);
            EXPECT_EQ(result.err, "veskhost: " + line + "\n");
            EXPECT_EQ(fs::file_size(output), kImageBytes);
            Contents left = ReadFolder(out);
            left.erase("image");
            EXPECT_TRUE(SameContents(left, leavesTheirs
                                               ? Contents{{fs::path(hidden).filename(), "theirs\n"}}
                                               : Contents{}));
            if (action == takeAway) {
                EXPECT_EQ(ReadFile(theirs.string() + ".earlier"), "earlier");
            }
        }
    }
}

TEST_F(Output, AnEarlierOutputThatIsChangedOrRemovedWhileTheImageIsWrittenIsLeftSo) {
    // The earlier file is no longer what the image would take the place of, or what it would get
    // its access from: before the image is named, once it is complete, or between the last look
    // at the earlier file and the swap.
    const std::string changed =
        ": OUTPUT has been changed while the image was written, so the image does not take its "
        "place; it is left as it is";
    const struct {
        std::string change;
        std::string at;
        std::string text;
        Contents left;
    } cases[] = {
        {"chmod 0600 " + Quoted(output), "", changed, {{"image", "earlier"}}},
        {"rm " + Quoted(output),
         "",
         ": OUTPUT has been removed while the image was written, and no image is put in its place",
         {}},
        {"echo more >>" + Quoted(output), "after fsync 1", changed, {{"image", "earliermore\n"}}},
        {"chgrp 65534 " + Quoted(output), "before rename 1", changed, {{"image", "earlier"}}},
        {"chown 65534 " + Quoted(output), "before rename 1", changed, {{"image", "earlier"}}},
    };
    for (const auto& [change, at, text, left] : cases) {
        for (const std::string unnamed : {"", "unnamed"}) {
            SCOPED_TRACE(change + " " + at + " " + unnamed);
            fs::remove(output);
            WriteFile(output, "earlier");
            ASSERT_EQ(chmod(output.c_str(), 0644), 0);
            const CommandResult result = RunCommand(ImageCommand({"fat"}, unnamed, change, at));
            EXPECT_EQ(result.status, 1);
            EXPECT_EQ(result.err, "veskhost: " + output.string() + text + "\n");
            EXPECT_TRUE(SameContents(ReadFolder(output.parent_path()), left));
        }
    }
}

TEST_F(Output, WhatIsSettledOfTheEarlierOutputIsOfOneFile) {
    // Another file takes OUTPUT's name once the earlier one's access list has been read. The image
    // is refused before it is written, which a limit below its size would stop otherwise.
    for (const std::string unnamed : {"", "unnamed"}) {
        SCOPED_TRACE(unnamed);
        WriteFile(output, "earlier");
        WriteFile(folder / "other", "other");
        const std::string take = "mv " + Quoted(folder / "other") + " " + Quoted(output);
        const CommandResult result =
            RunCommand(Words{"prlimit", "--fsize=1024"} +
                       ImageCommand({"fat"}, unnamed, take, "after acl-read 1"));
        EXPECT_EQ(result.status, 1);
        EXPECT_THAT(result.err, testing::AllOf(testing::StartsWith("veskhost: " + output.string()),
                                               testing::Not(testing::HasSubstr("File too large"))));
        EXPECT_TRUE(SameContents(ReadFolder(output.parent_path()), {{"image", "other"}}));
    }
}

TEST_F(Output, AnEarlierOutputThatChangesWhileVeskhostLooksAtItIsLeftSoAndNothingIsWritten) {
    // Another program acts while veskhost looks at the earlier file: at its mount, where the user
    // may write it, and at its access control list. A limit below the image's size stops any
    // writing.
    const fs::path moved = folder / "moved";
    const fs::path theirs = folder / "theirs";
    const std::string removed =
        ": OUTPUT has been removed or renamed while veskhost looked at it, so no image is written";
    const std::string replaced =
        ": another file has taken the place of OUTPUT while veskhost looked at it, so no image is "
        "written; it is left alone";
    const std::string remove = "rm " + Quoted(output);
    const std::string takePlace = "mv " + Quoted(theirs) + " " + Quoted(output);
    const struct {
        const char* moment;
        std::string change;
        std::string text;
        Contents left;
    } cases[] = {
        {"before statx 1", remove, removed, {}},
        {"before faccessat 1", remove, removed, {}},
        {"before acl-read 1", remove, removed, {}},
        {"before faccessat 1", "mv " + Quoted(output) + " " + Quoted(moved), removed, {}},
        {"before statx 1", takePlace, replaced, {{"image", "theirs"}}},
        {"before acl-read 1", takePlace, replaced, {{"image", "theirs"}}},
        {"before faccessat 1",
         "chmod 0600 " + Quoted(output),
         ": OUTPUT has been changed while veskhost looked at it, so no image is written; it is "
         "left as it is",
         {{"image", "earlier"}}},
    };
    for (const auto& [moment, change, text, left] : cases) {
        SCOPED_TRACE(std::string(moment) + ": " + change);
        fs::remove(output);
        fs::remove(moved);
        WriteFile(output, "earlier");
        WriteFile(theirs, "theirs");
        const CommandResult result = RunCommand(Words{"prlimit", "--fsize=1024"} +
                                                ImageCommand({"fat"}, "", change, moment));
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "veskhost: " + output.string() + text + "\n");
        EXPECT_TRUE(SameContents(ReadFolder(output.parent_path()), left));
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
    const bool asRoot = geteuid() == 0;
    const Words& asNobody = kAsNobody;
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
    const struct {
        Words user;
        std::string refused;
        std::optional<mode_t> earlier;
        gid_t group;
        mode_t expected;
        gid_t expectedGroup;
    } cases[] = {
        {{}, "", std::nullopt, 0, 0640, newGroup},
        {{}, "unnamed", std::nullopt, 0, 0640, newGroup},
        {{}, "", 0600, keptGroup, 0600, keptGroup},
        {{}, "unnamed", 0604, keptGroup, 0604, keptGroup},
        // An image is no program, to be run as its owner or its group.
        {{}, "", 04755, keptGroup, 0755, keptGroup},
        {{}, "unnamed", 03755, keptGroup, 0755, keptGroup},
        {asNobody, "", 0640, 0, 0600, kNobody},
        {asNobody, "unnamed", 0754, 0, 0744, kNobody},
        // The file's group, nobody's, gets only what both root's group and everybody had, and
        // everybody, now with root's group among them, only what both had.
        {asNobody, "", 0604, 0, 0600, kNobody},
        {asNobody, "unnamed", 0664, 0, 0644, kNobody},
        {asNobody, "", 0646, 0, 0644, kNobody},
        // A namespace that has no number for the group nor the owner, as in a container of an
        // ordinary user.
        {{"unshare", "--map-root-user"}, "", 0666, kNobody, 0666, 0},
    };
    // The rows of another user fail rather than pass unseen.
    EXPECT_TRUE(asRoot) << "only root can run the rows as another user";
    for (const auto& [user, refused, earlier, group, expected, expectedGroup] : cases) {
        if (!user.empty() && !asRoot) continue;
        SCOPED_TRACE(testing::PrintToString(user) + " " + refused + " " +
                     (earlier ? std::to_string(*earlier) : ""));
        fs::remove(output);
        if (earlier) {
            WriteFile(output, "earlier");
            ASSERT_EQ(chown(output.c_str(), owner, group), 0);
            ASSERT_EQ(chmod(output.c_str(), *earlier), 0);
        }
        const Words masked{"sh", "-c", "umask 027 && exec \"$@\"", "sh"};
        const CommandResult result = RunCommand(masked + user + ImageCommand({"fat"}, refused));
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

// A user with one group, and no privilege over files where it is root.
struct Probe {
    uid_t user;
    gid_t group;
};

// What each probe may do with the file, as "r", "w", "rw" or "".
Words ProbedAccess(const std::vector<Probe>& probes, const fs::path& file) {
    Words access;
    for (const auto& [user, group] : probes) {
        access.push_back(OutputOf(WithoutPrivilege(
            Words{"setpriv", "--reuid=" + std::to_string(user), "--regid=" + std::to_string(group),
                  "--clear-groups", "sh", "-c",
                  R"(test -r "$1" && printf r; test -w "$1" && printf w; :)", "sh", file})));
    }
    return access;
}

TEST_F(Output, AnotherUsersFileGivesItsOwnerNoMoreAndItsReplacerAllThatItCouldDo) {
    // Only root may give a file away. Another user who replaces root's file owns the image, with
    // what that user could do with the earlier file, and root falls to the image's group or to
    // everybody, with no more than it had itself.
    ASSERT_EQ(geteuid(), 0U) << "only root can act as another user and give files away";
    fs::permissions(folder.Path(), fs::perms(0755));
    fs::permissions(output.parent_path(), fs::perms(0777));
    constexpr gid_t kMembers = 4321;
    const struct {
        gid_t group;
        mode_t earlier;
        Words user;
        mode_t expected;
        gid_t expectedGroup;
        std::string rootMay;
    } cases[] = {
        // Nobody may give the file root's group: root may read the image but not write it.
        {0, 0466, kAsNobody, 0644, kNobody, "r"},
        // A member of the file's group keeps it, and execute with it.
        {kMembers,
         0775,
         {"setpriv", "--reuid=65534", "--regid=65534", "--groups=" + std::to_string(kMembers)},
         0775,
         kMembers,
         "r"},
    };
    for (const auto& [group, earlier, user, expected, expectedGroup, rootMay] : cases) {
        SCOPED_TRACE(std::to_string(earlier));
        fs::remove(output);
        WriteFile(output, "earlier");
        ASSERT_EQ(chown(output.c_str(), 0, group), 0);
        ASSERT_EQ(chmod(output.c_str(), earlier), 0);
        const CommandResult result = RunCommand(user + ImageCommand({"fat"}));
        EXPECT_EQ(result.status, 0) << result.err;
        struct stat status = {};
        ASSERT_EQ(stat(output.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, expected);
        EXPECT_EQ(status.st_uid, kNobody);
        EXPECT_EQ(status.st_gid, expectedGroup);
        EXPECT_EQ(ProbedAccess({{0, 0}}, output), Words{rootMay});
    }
}

TEST_F(Output, GetsTheAccessOfTheFileThatItReplacesOrOfANewFileInItsFolder) {
    // cp and a shell's redirection keep the file that they replace, and with it all about its
    // access; where there is none, open makes one as the folder says. Other users are nobody and
    // the users and groups that the access lists name.
    ASSERT_EQ(geteuid(), 0U) << "only root can act as another user and give files away";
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
        // A new file is made with no search permission, whatever the folder hands on.
        {"the folder's default list granting search", "setfacl -d -m u::rwx,g::rx,o::x \"$1\""},
        // Nobody may write it as a named user, and named groups, nobody's among them, are shut
        // out.
        {"the earlier file's own list",
         "setfacl -m u:1234:rw,u:65534:rw,g::r,g:1235:r,g:1236:-,g:65534:-,m::rw,o::r \"$2\""},
    };
    const struct {
        const char* name;
        Words user;
        std::string owner;  // Of the folder, and of the earlier file.
        mode_t earlier;     // Which the user may write.
        gid_t group;        // The user's own.
    } users[] = {
        {"as its owner", kAsNobody, "65534:65534", 0640, kNobody},
        {"as another user", kAsNobody, "0:0", 0666, kNobody},
        {"as root", {}, "65534:65534", 0640, 0},
    };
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
                        Shell("chown " + user.owner + " \"$2\" && chmod " +
                                  std::to_string(user.earlier / 64) +
                                  std::to_string(user.earlier / 8 % 8) +
                                  std::to_string(user.earlier % 8) + " \"$2\"",
                              out, output);
                    }
                    if (!list.setUp.empty()) Shell(list.setUp, out, output);
                    // The earlier owner and a member of its group, the named user and groups,
                    // everybody, and a member of the replacing user's group.
                    const uid_t earlierOwner = std::stoul(user.owner);
                    const std::vector<Probe> probes{
                        {earlierOwner, 4321}, {4322, earlierOwner}, {1234, 4321},      {4323, 1235},
                        {4324, 1236},         {4325, 4325},         {4326, user.group}};
                    Words before;
                    if (replaces) {
                        before = ProbedAccess(probes, output);
                        // What the earlier file allowed, as the replacing user may keep it.
                        Shell(
                            "touch \"$2\" && getfacl -n -p \"$1\" | setfacl -n --set-file=- "
                            "\"$2\"",
                            output, reference);
                        Shell("chown " + user.owner + " \"$2\"", out, reference);
                        // Another user's file gets the user's own owner and group. Root's group
                        // and everybody then fall to everybody's, and nobody's group to what
                        // everybody had.
                        if (std::string(user.name) == "as another user") {
                            Shell("chown 65534:65534 \"$2\"" +
                                      std::string(ownList ? " && setfacl -n -m g::- \"$2\"" : ""),
                                  out, reference);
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
                    if (replaces) {
                        // Nobody may do more with the image than with the earlier file.
                        const Words after = ProbedAccess(probes, output);
                        for (std::size_t probe = 0; probe < probes.size(); ++probe) {
                            EXPECT_THAT(before[probe], testing::HasSubstr(after[probe]))
                                << "probe " << probes[probe].user << ":" << probes[probe].group;
                        }
                    }
                }
            }
        }
    }
}

// An ext4 file system in a file of the folder, mounted on `at` for as long as the object lives.
class CLoopMount {
public:
    CLoopMount(const fs::path& file, fs::path at) : m_at(std::move(at)) {
        WriteFile(file, "");
        fs::resize_file(file, kFileSystemBytes);
        fs::create_directories(m_at);
        OutputOf({"mkfs.ext4", "-q", "-F", file});
        OutputOf({"mount", "-o", "loop", file, m_at});
    }
    CLoopMount(const CLoopMount&) = delete;
    CLoopMount& operator=(const CLoopMount&) = delete;
    ~CLoopMount() {
        RunCommand({"chattr", "-R", "-i", "-a", m_at});
        RunCommand({"umount", m_at});
    }

private:
    static constexpr std::uintmax_t kFileSystemBytes = 16 << 20;
    fs::path m_at;
};

TEST_F(Output, AnAppendOnlyFolderTakesOnlyANewImageAndAnImmutableOrAppendOnlyOneIsKept) {
    // Neither the earlier file nor, in an append-only folder, a temporary name could be taken away
    // again, and an immutable folder takes no name at all, so they are refused before the image is
    // written, which a limit below its size stops.
    ASSERT_EQ(geteuid(), 0U) << "only root can mount a file system and set these attributes";
    const CLoopMount ext4(folder / "ext4.img", folder / "ext4");
    output = folder / "ext4/out/image";
    const fs::path out = output.parent_path();
    const std::string appendOnlyFolder =
        out.string() +
        ": OUTPUT's folder is append-only (chattr +a), so no file in it can be "
        "replaced; OUTPUT is left as it was";
    const struct {
        std::string folderAttribute;
        std::string earlierAttribute;  // None where there is no earlier file.
        std::string refused;
        std::string refusal;
    } cases[] = {
        {"+a", "", "", ""},
        {"+a", "", "unnamed",
         out.string() + ": OUTPUT's folder is append-only (chattr +a), and its file system cannot "
                        "hold the image without a name until it is complete, which it would keep "
                        "for good under a temporary one there"},
        {"+a", "-a", "", appendOnlyFolder},
        {"+a", "-a", "unnamed", appendOnlyFolder},
        {"-a", "+i", "",
         output.string() + ": OUTPUT is immutable (chattr +i), so it cannot be replaced; it is "
                           "left as it was"},
        {"-a", "+a", "unnamed",
         output.string() + ": OUTPUT is append-only (chattr +a), so it cannot be replaced; it is "
                           "left as it was"},
        {"-a", "-a", "unnamed", ""},
        {"+i", "", "",
         out.string() + ": cannot make OUTPUT in this folder, as it is immutable (chattr +i)"},
        {"+i", "-a", "unnamed",
         out.string() + ": OUTPUT's folder is immutable (chattr +i), so no file in it can be "
                        "replaced; OUTPUT is left as it was"},
    };
    for (const auto& [folderAttribute, earlierAttribute, refused, refusal] : cases) {
        SCOPED_TRACE(folderAttribute + " " + earlierAttribute + " " + refused);
        RunCommand({"chattr", "-R", "-i", "-a", out});
        fs::remove_all(out);
        fs::create_directory(out);
        if (!earlierAttribute.empty()) {
            WriteFile(output, "earlier");
            OutputOf({"chattr", earlierAttribute, output});
        }
        OutputOf({"chattr", folderAttribute, out});
        const Words limit = refusal.empty() ? Words{} : Words{"prlimit", "--fsize=1024"};
        const CommandResult result = RunCommand(limit + ImageCommand({"fat"}, refused));
        if (refusal.empty()) {
            EXPECT_EQ(result.status, 0) << result.err;
            EXPECT_EQ(ReadFolder(out).size(), 1U);
            EXPECT_EQ(fs::file_size(output), kImageBytes);
        } else {
            EXPECT_EQ(result.status, 1);
            EXPECT_EQ(result.err, "veskhost: " + refusal + "\n");
            const Contents expected =
                earlierAttribute.empty() ? Contents{} : Contents{{"image", "earlier"}};
            EXPECT_TRUE(SameContents(ReadFolder(out), expected));
        }
    }
}

// A FAT file system in a file of the folder, mounted in user space on `at` with the options given,
// for as long as the object lives.
class CFatMount {
public:
    CFatMount(const fs::path& file, fs::path at, const std::string& options) : m_at(std::move(at)) {
        WriteFile(file, "");
        fs::resize_file(file, kFileSystemBytes);
        fs::create_directories(m_at);
        OutputOf({"mkfs.fat", file});
        OutputOf({"fusefat", "-o", "rw+" + options, file, m_at});
    }
    CFatMount(const CFatMount&) = delete;
    CFatMount& operator=(const CFatMount&) = delete;
    ~CFatMount() { RunCommand({"fusermount", "-u", m_at}); }

private:
    static constexpr std::uintmax_t kFileSystemBytes = 4 << 20;
    fs::path m_at;
};

TEST_F(Output, TakesTheOwnerAndModeThatAFileSystemGivesEveryFileAsCpDoes) {
    // fusefat gives every file the mount's owner and mode and changes neither. With the kernel's
    // checks of permissions, only the owner may even try.
    ASSERT_EQ(geteuid(), 0U) << "only root can mount a file system for other users";
    fs::permissions(folder.Path(), fs::perms(0755));
    const struct {
        std::string options;
        Words user;
    } mounts[] = {
        {"", {}},
        {",allow_other,umask=0", kAsNobody},
        {",allow_other,default_permissions,umask=0", kAsNobody},
    };
    output = folder / "fat/image";
    const fs::path copy = output.parent_path() / "copy";
    for (const auto& [options, user] : mounts) {
        const CFatMount fat(folder / "fat.img", output.parent_path(), options);
        for (const bool replaces : {false, true}) {
            SCOPED_TRACE(options + (replaces ? ", replacing" : ""));
            fs::remove(output);
            fs::remove(copy);
            if (replaces) WriteFile(output, "earlier");
            const Words masked{"sh", "-c", "umask 022 && exec \"$@\"", "sh"};
            const CommandResult result = RunCommand(masked + user + ImageCommand({"fat"}));
            EXPECT_EQ(result.status, 0) << result.err;
            OutputOf(masked + user + Words{"cp", source / "a", copy});
            struct stat image = {};
            struct stat copied = {};
            ASSERT_EQ(stat(output.c_str(), &image), 0);
            ASSERT_EQ(stat(copy.c_str(), &copied), 0);
            EXPECT_EQ(image.st_mode, copied.st_mode);
            EXPECT_EQ(image.st_uid, copied.st_uid);
            EXPECT_EQ(image.st_gid, copied.st_gid);
            EXPECT_EQ(image.st_size, kImageBytes);
            EXPECT_EQ(ReadFolder(output.parent_path()).size(), 2U);
        }
    }
}

TEST_F(Output, WhereModesDoNotChangeAReplacedImageLetsNobodyDoMoreThanTheEarlierFile) {
    // A file system without a change of mode, or one that refuses it or ignores it. The image
    // would get 0644 as a file without a name and 0600 as a stand-in. Where a file system has no
    // change of mode, a replace is refused before the image is written, which a limit below its
    // size stops.
    const auto more = [](const std::string& image, const std::string& most) {
        return ": OUTPUT's file system gives the image the permissions " + image +
               " and does not change them to " + most +
               ", so that some users could do more with it than with the earlier OUTPUT, which is "
               "left as it was";
    };
    const struct {
        std::string refused;
        std::optional<mode_t> earlier;
        bool beforeWriting;
        std::string refusal;  // None where the image gets `expected`.
        mode_t expected;
    } cases[] = {
        {"unnamed chmod", std::nullopt, false, "", 0600},
        {"unnamed chmod", 0644, false, "", 0600},
        {"chmod", 0644, false, "", 0644},
        {"chmod", 0600, true, more("0644", "0600"), 0},
        // The stand-in goes too.
        {"unnamed chmod", 0400, true, more("0600", "0400"), 0},
        {"chmod-ignored", 0600, false, more("0644", "0600"), 0},
        // Refused for a file that got what it was made with, and this user's own.
        {"unnamed chmod-denied", std::nullopt, false, ": Operation not permitted", 0},
    };
    for (const auto& [refused, earlier, beforeWriting, refusal, expected] : cases) {
        SCOPED_TRACE(refused + " " + (earlier ? std::to_string(*earlier) : "new"));
        fs::remove(output);
        if (earlier) {
            WriteFile(output, "earlier");
            ASSERT_EQ(chmod(output.c_str(), *earlier), 0);
        }
        const Words masked{"sh", "-c", "umask 022 && exec \"$@\"", "sh"};
        const Words limit = beforeWriting ? Words{"prlimit", "--fsize=1024"} : Words{};
        const CommandResult result = RunCommand(limit + masked + ImageCommand({"fat"}, refused));
        if (refusal.empty()) {
            EXPECT_EQ(result.status, 0) << result.err;
            struct stat status = {};
            ASSERT_EQ(stat(output.c_str(), &status), 0);
            EXPECT_EQ(status.st_mode & 07777, expected);
            EXPECT_EQ(status.st_size, kImageBytes);
        } else {
            EXPECT_EQ(result.status, 1);
            EXPECT_EQ(result.err, "veskhost: " + output.string() + refusal + "\n");
            const Contents left = earlier ? Contents{{"image", "earlier"}} : Contents{};
            EXPECT_TRUE(SameContents(ReadFolder(output.parent_path()), left));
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
