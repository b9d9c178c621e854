/*
 * Runs veskhost as a child process on jobs that must fail, and checks its status, its error lines
 * and that the earlier OUTPUT is untouched. Most tests hand a finished CommandResult to
 * ExpectFailure. Those that need something to happen during the run use RunAndMeddle, which holds
 * the child at a full pipe until a callback has acted, or Start, which leaves the waiting to the
 * caller. System calls that a file system may refuse are named in ImageCommand's second argument.
 * Several tests need root or the right to make user namespaces.
 */
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <sstream>

#include "host/image/ImageFixture.h"

namespace vesk::test {
namespace {

namespace fs = std::filesystem;
using testing::AllOf;
using testing::HasSubstr;

// The test on passed limits takes these by their index, so their order matters.
const Words kJobs[] = {{"fat"}, {"hfs"}, {"hybrid", "--no-rock-ridge"}};

class ImageFailure : public ImageFixture {
protected:
    // Every run thus has something to replace. ExpectFailure relies on this text and on the name
    // "image".
    ImageFailure() { WriteFile(output, "earlier"); }

    // One error line for each text, the earlier OUTPUT as it was, and nothing beside it.
    void ExpectFailure(const CommandResult& result, const Words& texts, int status = 1) const {
        // The lines may come in any order, but each must match a text of its own. A message that
        // breaks into two lines fails here, since its second part lacks the prefix.
        std::vector<testing::Matcher<std::string>> expected;
        for (const std::string& text : texts) {
            expected.push_back(AllOf(testing::StartsWith("veskhost: "), HasSubstr(text)));
        }
        Words lines;
        std::istringstream err(result.err);
        for (std::string line; std::getline(err, line);) {
            if (!line.starts_with("veskhost: warning: ")) lines.push_back(line);
        }
        EXPECT_THAT(lines, testing::UnorderedElementsAreArray(expected));
        EXPECT_EQ(result.status, status);
        EXPECT_EQ(result.out, "");
        EXPECT_TRUE(SameContents(ReadFolder(output.parent_path()), {{"image", "earlier"}}));
    }

    // Calls `meanwhile` when veskhost has looked at SOURCE's files and has not yet read one. What
    // holds it there is its warnings about a folder of links, which do not fit into their pipe.
    // `refused` as for ImageCommand.
    CommandResult RunAndMeddle(const Words& job, const std::function<void(pid_t)>& meanwhile,
                               const std::string& refused = "") {
        // False where an earlier run of the same test has made the folder; making its links again
        // would throw.
        if (fs::create_directory(source / "links")) {
            // Each name has over 200 characters, so the warnings come to more than 10000 bytes.
            for (int i = 0; i < 50; ++i) {
                fs::create_symlink("x",
                                   source / "links" / (std::string(200, 'x') + std::to_string(i)));
            }
        }
        int ends[2];
        // The call returns the size that the system has really given, which may be rounded up. A
        // pipe of the usual 64 KiB could take all the warnings, and veskhost would run on before
        // `meanwhile` has acted.
        if (pipe2(ends, O_CLOEXEC) != 0 || fcntl(ends[0], F_SETPIPE_SZ, 4096) != 4096) {
            throw std::runtime_error("cannot make a small pipe");
        }
        const Words command = refused.empty() ? ImageCommand(job) : ImageCommand(job, refused);
        // A child inherits ignored signals, as under nohup, and would then live through the signal
        // that a test sends it. As env replaces itself with the command, `child` stays the right
        // process to signal.
        const pid_t child = Start(Words{"env", "--default-signal"} + command, ends[1]);
        // While this process holds the writing end, the loop below would never see the end of the
        // stream.
        close(ends[1]);
        pollfd firstWarning{ends[0], POLLIN, 0};
        // Also returns if the child ends without a warning, as the pipe then hangs up. Nothing is
        // read before `meanwhile` returns, since that would let veskhost go on.
        poll(&firstWarning, 1, -1);
        meanwhile(child);

        // Standard output is not collected here, so `out` stays empty.
        CommandResult result;
        char piece[4096];
        // The pipe must be emptied before the wait: a child that is stuck in writing a warning
        // would not end, and neither would waitpid.
        for (ssize_t count; (count = read(ends[0], piece, sizeof piece)) > 0;) {
            result.err.append(piece, count);
        }
        close(ends[0]);
        int status = 0;
        waitpid(child, &status, 0);
        // Counts as a shell does, so SIGINT gives 130 whether veskhost exits with that status or
        // dies of the signal.
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return result;
    }

    // Takes the words by value, as argv needs writable strings that live until the spawn has
    // returned. The caller must wait for the returned process.
    static pid_t Start(Words command, int errorStream) {
        std::vector<char*> argv;
        for (std::string& word : command) argv.push_back(word.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        // The copy made by dup2 stays open in the new program, although the pipe's own ends are
        // closed there by O_CLOEXEC.
        posix_spawn_file_actions_adddup2(&files, errorStream, STDERR_FILENO);
        pid_t child = 0;
        // The error comes back as the result and not in errno. The program is looked up in PATH.
        const int failure = posix_spawnp(&child, argv[0], &files, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&files);
        if (failure) throw std::runtime_error("cannot run " + command[0]);
        return child;
    }
};

// The numbers lie just outside what is allowed: 2147483648 is one above the largest sector, and
// 999 one below the start of 1000.
TEST_F(ImageFailure, WrongUsageIsStatusTwo) {
    for (const auto& [job, text] : std::vector<std::pair<Words, std::string>>{
             {{"udf"}, "udf"},
             {{"fat", "--xa"}, "--xa"},
             {{"hfs", "--label", "x"}, "--label"},
             {{"hybrid", "--sector-aligned"}, "--sector-aligned"},
             {{"hybrid", "--boot-media", "disk"}, "--boot"},
             {{"hybrid", "--boot", "x", "--boot-message", "x"}, "--boot-media disk"},
             {{"hybrid", "--session-start", "0x10"}, "0x10"},
             {{"hybrid", "--session-start", "2147483648"},
              "--session-start: 2147483648 is not a sector number from 0 to 2147483647"},
             {{"hybrid", "--session-start", "19", "--next-writable", "9000"}, "20 or later"},
             {{"hybrid", "--session-start", "1000", "--next-writable", "999"},
              "999 lies before --session-start 1000"},
         }) {
        ExpectFailure(RunCommand(ImageCommand(job)), {text}, 2);
    }
}

TEST_F(ImageFailure, UnfitPathsAreRefused) {
    fs::create_directory(source / "inner");
    fs::create_symlink(source / "inner", folder / "way in");
    fs::create_symlink("out/image", folder / "link");
    fs::create_symlink("/none/image", folder / "dangling");
    // Two links in a row: the message must name the end of the chain, "out/../final", and not the
    // next link. That path is relative to the folder of the link it stands in and is shown with
    // its ".." kept.
    fs::create_symlink("second", folder / "first");
    fs::create_symlink("out/../final", folder / "second");
    fs::create_symlink("out", folder / "to a folder");
    mkfifo((folder / "fifo").c_str(), 0600);
    // The links of /proc lead to a pipe that has no path.
    const Words intoAPipe{"sh", "-c", ": | \"$@\"", "sh"};
    // The last "sh" becomes $0, so "$@" is the whole veskhost command. Its standard input is the
    // pipe from ":", and that is where /dev/stdin leads.
    ExpectFailure(
        RunCommand(intoAPipe + BuiltProgram("veskhost", {"image", "fat", source, "/dev/stdin"})),
        {"/dev/stdin: OUTPUT is a symbolic link to a pipe or FIFO; give a file, and copy "
         "that into it"});

    // The line break in the first path must come out as \x0A, or the error would take two lines.
    // Links are refused even where they lead to nothing or to a file that could be replaced.
    const struct {
        std::string source, output, text;
    } cases[] = {
        {folder / "no\nsuch", output, "no\\x0Asuch: No such file or directory"},
        {output, folder / "new", "image: Not a directory"},
        {source, source / "image", "inside SOURCE"},
        {source, folder / "way in/image", "inside SOURCE"},
        {source, folder / "none/image", "none: cannot make OUTPUT in this folder: No such file"},
        {source, output / "image", "out/image: cannot make OUTPUT in this folder: Not a directory"},
        {source, output.parent_path(), "out: OUTPUT is a folder; give the path of a file in it"},
        {source, folder / "link",
         "link: OUTPUT is a symbolic link; give the path that it leads to: " +
             (folder / "out/image").string()},
        {source, folder / "dangling",
         "dangling: OUTPUT is a symbolic link; give the path that it leads to: /none/image"},
        {source, folder / "first",
         "first: OUTPUT is a symbolic link; give the path that it leads to: " +
             (folder / "out/../final").string()},
        {source, folder / "to a folder",
         "to a folder: OUTPUT is a symbolic link to a folder; give the path of a file in it"},
        {source, "/dev/null",
         "/dev/null: OUTPUT is a device; give a file, and copy that onto the device with dd"},
        {source, folder / "fifo",
         "fifo: OUTPUT is a pipe or FIFO; give a file, and copy that into it"},
    };
    for (const auto& [from, to, text] : cases) {
        ExpectFailure(RunCommand(BuiltProgram("veskhost", {"image", "fat", from, to})), {text});
    }

    // A bind mount leads into SOURCE by a path that does not pass through it. It lasts only as long
    // as veskhost, whose mounts are its own, and any user may make it there.
    fs::create_directory(folder / "view");
    // The first word behind the script is $0, what to mount, and the second is $1, where to mount
    // it. The shift drops $1, so that "$@" is the command alone.
    const std::string mountAndRun = R"(mount --bind "$0" "$1" && shift && exec "$@")";
    const Words bound{"unshare", "--map-root-user", "--mount",        "sh",
                      "-c",      mountAndRun,       source / "inner", folder / "view"};
    const Words job{"image", "fat", source, folder / "view/image"};
    ExpectFailure(RunCommand(bound + BuiltProgram("veskhost", job)), {"inside SOURCE"});
    // Nothing may have been written through the mount either.
    EXPECT_TRUE(SameContents(ReadFolder(source), {{"inner/", ""}}));

    // A file mounted on OUTPUT cannot be replaced, which is told before the image is written: a
    // limit below its size would stop it.
    WriteFile(folder / "mounted", "mounted");
    const Words mountedOnOutput{"unshare", "--map-root-user", "--mount",          "sh",
                                "-c",      mountAndRun,       folder / "mounted", output};
    const Words limited{"prlimit", "--fsize=1024"};
    ExpectFailure(RunCommand(mountedOnOutput + limited +
                             BuiltProgram("veskhost", {"image", "fat", source, output})),
                  {output.string() +
                   ": OUTPUT is a file mounted on another, which keeps its name until it is "
                   "unmounted; give another path, or copy the image onto it"});
}

TEST_F(ImageFailure, EachUnreadableFileOrFolderGetsOneLine) {
    // Root may read files whatever their permissions say, so these runs have to give up that
    // privilege.
    const auto run = [&](const Words& job) {
        return RunCommand(WithoutPrivilege(ImageCommand(job)));
    };
    for (const char* name : {"a", "b/c", "d/e"}) WriteFile(source / name, "secret");
    for (const char* name : {"a", "b/c"}) fs::permissions(source / name, fs::perms::none);
    for (const Words& job : kJobs) {
        ExpectFailure(run(job), {"/a: Permission denied", "/b/c: Permission denied"});
    }

    // "b" can no longer be listed and gets one line for itself, none for "c". "d" can be listed
    // but not searched, so the name "e" is found and the file behind it is out of reach. "a" is
    // still unreadable, yet no line is expected for it here.
    fs::permissions(source / "b", fs::perms::none);
    fs::permissions(source / "d", fs::perms::owner_read);
    ExpectFailure(run({"fat"}), {"/b: Permission denied", "/d/e: Permission denied"});
}

TEST_F(ImageFailure, WhatCannotBeGivenToAReplacingImageIsNamed) {
    // A file system may refuse to set a list, a group or an owner. A user namespace shows a user
    // that it has no number for as one that no list can name.
    ASSERT_EQ(geteuid(), 0U) << "only root can give files away";
    const std::string kept = ", which is left as it was: Operation not supported";
    // `user` is put before the command, and `refused` names the call that fails. In the last row
    // nothing is refused: the namespace maps root alone and has no number for 1234. An image is
    // larger than the 1024 bytes allowed there, so the run would end with another error if it were
    // written first.
    const struct {
        std::string setUp;
        Words user;
        std::string refused;
        std::string text;
    } cases[] = {
        {"setfacl -m u:1234:rw",
         {},
         "acl",
         "cannot give the image the access control list of the earlier OUTPUT" + kept},
        {"chown 0:65534",
         {},
         "chown-group",
         "cannot give the image the group of the earlier OUTPUT" + kept},
        {"chown 65534:0",
         {},
         "chown-owner",
         "cannot give the image the owner of the earlier OUTPUT" + kept},
        {"setfacl -m u:1234:rw",
         {"unshare", "--map-root-user", "prlimit", "--fsize=1024"},
         "",
         "OUTPUT's access control list names a user or group that this user namespace has no "
         "number for, so the image could not be given it; OUTPUT is left as it was"},
    };
    for (const auto& [setUp, user, refused, text] : cases) {
        SCOPED_TRACE(setUp + " " + refused);
        // Removing the file takes its list, owner and group with it. Writing over it would carry
        // them into the next row.
        fs::remove(output);
        WriteFile(output, "earlier");
        // The path is handed over as $0 and so needs no quoting inside the script.
        OutputOf({"sh", "-c", setUp + " \"$0\"", output});
        ExpectFailure(RunCommand(user + ImageCommand({"fat"}, refused)),
                      {output.string() + ": " + text});
    }
}

TEST_F(ImageFailure, AFileThatChangesAfterTheScanIsNoticed) {
    const fs::path file = source / "file";
    // The link leads to the very same file, with the same size and time, and must still count as a
    // replacement. In the second round the rename puts a new "moved" in place of the old one.
    const auto replaceByLink = [&] {
        fs::rename(file, folder / "moved");
        fs::create_symlink(folder / "moved", file);
    };
    // At 262145 bytes all those that were expected are still there, and the one more must be
    // noticed nonetheless. Writing "new" over three bytes leaves the size as it was, so only the
    // time can tell.
    const struct {
        std::size_t size;
        std::function<void()> change;
        std::string text;
    } cases[] = {
        {10, [&] { fs::remove(file); }, "No such file or directory"},
        {300000, [&] { fs::resize_file(file, 200000); }, "the file has shrunk"},
        {262144, [&] { fs::resize_file(file, 262145); }, "the file has grown"},
        {0, [&] { WriteFile(file, "new"); }, "the file has grown"},
        {3, [&] { WriteFile(file, "new"); }, "the file has been modified"},
        {10, replaceByLink, "the file has been replaced"},
        {10, [&] { fs::remove(file), mkfifo(file.c_str(), 0600); }, "the file has been replaced"},
    };
    // A hybrid's files are read by the HFS builder.
    for (const Words& job : {Words{"fat"}, {"hybrid", "--no-rock-ridge"}}) {
        for (const auto& row : cases) {
            SCOPED_TRACE(job[0] + " " + std::to_string(row.size));
            fs::remove(file);
            WriteFile(file, RandomBytes(row.size));
            // An hour back, so that the later write surely gives another time. Two writes in quick
            // succession might get the same one.
            fs::last_write_time(file, fs::last_write_time(file) - std::chrono::hours(1));
            ExpectFailure(RunAndMeddle(job, [&](pid_t) { row.change(); }), {"/file: " + row.text});
        }
    }
}

TEST_F(ImageFailure, AnInterruptLeavesNothingBehind) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        // The signal arrives while veskhost is held at the pipe, after its scan and before it has
        // read a file.
        const CommandResult result =
            RunAndMeddle({"fat"}, [&](pid_t child) { kill(child, signal); });
        ExpectFailure(result, {"interrupted"}, 128 + signal);
    }
}

TEST_F(ImageFailure, AFailureLeavesTheCheckedFolderAsItWasWhereverALinkOnThePathLeadsMeanwhile) {
    // A file stands in for the image, and the link on OUTPUT's path is turned to a folder of SOURCE
    // while it is written.
    const fs::path checked = output.parent_path();
    // `checked` has to be taken before OUTPUT gets its new path through the link. ExpectFailure is
    // of no use afterwards, as it would look into the folder that the link leads to by then.
    const fs::path link = folder / "link";
    fs::create_directory(source / "inner");
    WriteFile(source / "file", "abc");
    output = link / "image";
    const std::pair<std::function<void(pid_t)>, std::string> cases[] = {
        {[&](pid_t child) { kill(child, SIGINT); }, "interrupted"},
        {[&](pid_t) { fs::remove(source / "file"); }, "/file: No such file or directory"},
    };
    for (const auto& [failure, text] : cases) {
        SCOPED_TRACE(text);
        fs::remove(link);
        fs::create_symlink(checked, link);
        // The second case removes this file during its run, so each round writes it again.
        WriteFile(source / "file", "abc");
        const CommandResult result = RunAndMeddle(
            {"fat"},
            [&](pid_t child) {
                fs::remove(link);
                fs::create_symlink(source / "inner", link);
                failure(child);
            },
            "unnamed");
        EXPECT_NE(result.status, 0);
        EXPECT_THAT(result.err, HasSubstr(text));
        EXPECT_TRUE(SameContents(ReadFolder(checked), {{"image", "earlier"}}));
        EXPECT_TRUE(SameContents(ReadFolder(source / "inner"), {}));
    }
}

TEST_F(ImageFailure, AFileThatTakesTheStandInsNameMeanwhileIsLeftAlone) {
    // Another user renames a file of theirs onto the stand-in while the image is written, and then
    // the image fails or is interrupted.
    const std::pair<std::function<void(pid_t)>, std::string> cases[] = {
        {[&](pid_t child) { kill(child, SIGINT); }, "veskhost: interrupted; no image was written"},
        {[&](pid_t) { fs::remove(source / "file"); },
         "veskhost: " + (source / "file").string() + ": No such file or directory"},
    };
    for (const auto& [failure, line] : cases) {
        SCOPED_TRACE(line);
        WriteFile(source / "file", "abc");
        fs::path hidden;
        const CommandResult result = RunAndMeddle(
            {"fat"},
            [&](pid_t child) {
                // Refusing unnamed files makes veskhost write to a hidden file with this prefix,
                // and the search finds it while the child is held.
                for (const fs::directory_entry& entry :
                     fs::directory_iterator(output.parent_path())) {
                    if (entry.path().filename().string().starts_with(".veskhost-")) {
                        hidden = entry.path();
                    }
                }
                WriteFile(folder / "theirs", "theirs");
                // Needs root. In a lambda a failed ASSERT leaves just the lambda, so the run would
                // go on without the rename and the failure.
                ASSERT_EQ(chown((folder / "theirs").c_str(), 4330, 4330), 0);
                fs::rename(folder / "theirs", hidden);
                failure(child);
            },
            "unnamed");
        EXPECT_NE(result.status, 0);
        EXPECT_THAT(result.err, AllOf(HasSubstr("veskhost: warning: " + hidden.string() +
                                                ": another file has taken the place of the image "
                                                "here; it is left alone\n"),
                                      HasSubstr(line + "\n")));
        EXPECT_TRUE(SameContents(ReadFolder(output.parent_path()),
                                 {{"image", "earlier"}, {hidden.filename(), "theirs"}}));
        fs::remove(hidden);
    }
}

// Bytes that the process has written so far, or -1 once it has ended.
long long BytesWrittenBy(pid_t process) {
    // The file has lines such as "wchar: 4096", which are read as pairs of a name and a number.
    // wchar counts what was handed to write calls, whether or not it has reached the disk. If
    // nothing can be read, the loop ends at once.
    std::ifstream io("/proc/" + std::to_string(process) + "/io");
    for (std::string name; io >> name;) {
        long long bytes = 0;
        io >> bytes;
        if (name == "wchar:") return bytes;
    }
    return -1;
}

// The permissions of the files that stand in for an image in the folder.
std::vector<mode_t> PermissionsOfStandIns(const fs::path& folder) {
    std::vector<mode_t> permissions;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        struct stat status = {};
        // A file may vanish between the listing and lstat; it is then left out.
        if (entry.path().filename().string().starts_with(".veskhost-") &&
            lstat(entry.path().c_str(), &status) == 0) {
            permissions.push_back(status.st_mode & 07777);
        }
    }
    return permissions;
}

TEST_F(ImageFailure, AKillWhileWritingLeavesTheFolderAsItWas) {
    constexpr long long kImageBytes = 1LL << 30;
    // The child is looked at every millisecond, so the kill falls somewhat after 64 MiB. The
    // image's 1 GiB leaves ample room for that, and `written` is checked against it afterwards.
    // The source is sparse and takes hardly any space.
    constexpr long long kKillAfter = 64LL << 20;
    WriteFile(source / "large", "");
    fs::resize_file(source / "large", kImageBytes);
    // Without files that have no name, a hidden one stands in, which a kill leaves behind. It is
    // private while it is written, even where the umask would let others read new files.
    const Words usualMask{"sh", "-c", "umask 022 && exec \"$@\"", "sh"};
    for (const std::string refused : {"", "unnamed"}) {
        for (const bool hasEarlier : {true, false}) {
            SCOPED_TRACE(refused + (hasEarlier ? ", replacing" : ""));
            // A hidden file is to be expected if unnamed ones are refused by the test or are not
            // offered by the file system that holds the folder.
            const bool mayLeaveOne = !refused.empty() || !HoldsUnnamedFiles(output.parent_path());
            // Clears away what the kill of the round before may have left.
            fs::remove_all(output.parent_path());
            fs::create_directory(output.parent_path());
            if (hasEarlier) {
                WriteFile(output, "earlier");
                fs::permissions(output, fs::perms(0600));
            }
            int ends[2];
            ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
            // The shell sets the umask and then becomes the command by exec, so `child` is the
            // process whose bytes are counted and which is killed. The reading end stays open
            // until the child has ended; closing it sooner could end veskhost with SIGPIPE at its
            // next message.
            const pid_t child = Start(usualMask + ImageCommand({"fat"}, refused), ends[1]);
            close(ends[1]);
            long long written = 0;
            while ((written = BytesWrittenBy(child)) >= 0 && written < kKillAfter) usleep(1000);
            // Looked at before the kill, while the image is being written: 0600 is expected even
            // where no earlier OUTPUT has such a mode to pass on.
            EXPECT_EQ(PermissionsOfStandIns(output.parent_path()),
                      mayLeaveOne ? std::vector<mode_t>{0600} : std::vector<mode_t>{});
            kill(child, SIGKILL);
            int status = 0;
            waitpid(child, &status, 0);
            close(ends[0]);
            EXPECT_TRUE(WIFSIGNALED(status)) << "veskhost ended before it was killed";
            EXPECT_LT(written, kImageBytes);

            Contents left = ReadFolder(output.parent_path());
            const auto isHidden = [](const auto& entry) {
                return entry.first.starts_with(".veskhost-");
            };
            EXPECT_THAT(PermissionsOfStandIns(output.parent_path()), testing::Each(0600));
            // Counts the hidden files and takes them out of `left` in one step, so that the rest
            // can be compared with what was there before.
            EXPECT_LE(std::erase_if(left, isHidden), mayLeaveOne ? 1U : 0U);
            const Contents expected = hasEarlier ? Contents{{"image", "earlier"}} : Contents{};
            EXPECT_TRUE(SameContents(left, expected));
        }
    }
}

TEST_F(ImageFailure, ANextSessionMustStartBehindThisOne) {
    // An empty tree makes a session of 600 sectors.
    for (const auto& [start, next] : {std::pair{"1000", "1000"}, {"1000", "1599"}, {"0", "10"}}) {
        const Words job{"hybrid", "--session-start", start, "--next-writable", next};
        // A start at 1000 ends at 1600. So 1599 is one sector too early, and 1600, in the run
        // below, is just right.
        const std::string end = std::to_string(std::stoi(start) + 600);
        ExpectFailure(RunCommand(ImageCommand(job)), {"can start at " + end + " at the earliest"});
    }
    const Words job{"hybrid", "--session-start", "1000", "--next-writable", "1600"};
    EXPECT_EQ(RunCommand(ImageCommand(job)).status, 0);
}

TEST_F(ImageFailure, AVolumeFarLargerThanItsFilesIsWarnedOfBeforeItIsWritten) {
    // Too many for 2 KiB blocks, so they grow until their number fits. The image would be 4 GiB.
    for (int i = 0; i < 32700; ++i) WriteFile(source / ("f" + std::to_string(i)), "");
    WriteFile(folder / "boot", "");
    fs::resize_file(folder / "boot", 1536LL << 20);
    // 32700 files with two blocks of 64 KiB each take 4087.5 MiB, which is shown as 4.0 GiB. The
    // sparse boot image adds its 1.5 GiB.
    const std::string why =
        "0.0 MiB of files, as HFS gives each of the 32700 files two allocation blocks of 64 KiB at "
        "least, one for each fork\n";
    for (const auto& [job, taken] : std::vector<std::pair<Words, std::string>>{
             {{"hfs"}, "4.0 GiB"},
             {{"hybrid"}, "4.0 GiB"},
             {{"hybrid", "--boot", folder / "boot"},
              "5.5 GiB: 1.5 GiB for the boot image, and 4.0 GiB"},
         }) {
        // The limit of 1 MiB stops the image soon after it is begun. The warning must nevertheless
        // stand first in the error stream, so it was given before the failure.
        const CommandResult result =
            RunCommand(Words{"prlimit", "--fsize=1048576"} + ImageCommand(job));
        ExpectFailure(result, {"out/image: File too large"});
        EXPECT_THAT(result.err, testing::StartsWith("veskhost: warning: the image takes " + taken +
                                                    " for " + why));
    }
}

TEST_F(ImageFailure, ALargeBootImageBesideFewFilesGivesNoWarning) {
    // The surplus of the warning, sparse; the limit lets nothing large be written.
    WriteFile(source / "file", "abc");
    WriteFile(folder / "boot", "");
    fs::resize_file(folder / "boot", 1200LL << 20);
    for (const char* media : {"none", "disk"}) {
        const Words job{"hybrid", "--boot", folder / "boot", "--boot-media", media};
        const CommandResult result =
            RunCommand(Words{"prlimit", "--fsize=1048576"} + ImageCommand(job));
        ExpectFailure(result, {"out/image: File too large"});
        // These words come from the warning that the test above expects. If its wording changes,
        // they must change with it, or this check would pass whatever is printed.
        EXPECT_THAT(result.err, testing::Not(HasSubstr("allocation blocks")));
    }
}

TEST_F(ImageFailure, AFullDiskIsReportedWhereverItFills) {
    WriteFile(source / "file", Bytes(5 << 20, 'x'));
    // The second limit is the exact size of the file, 5 * 1048576 bytes. Its content alone would
    // fit, but the volume's tables and root come on top, so the limit is met near the end of the
    // image.
    for (const std::string limit : {"100000", "5242880"}) {
        const Words limited = Words{"prlimit", "--fsize=" + limit} + ImageCommand({"fat"});
        ExpectFailure(RunCommand(limited), {"out/image: File too large"});
    }
}

// A hybrid's HFS volume sets its limit.
TEST_F(ImageFailure, APassedLimitIsOneLineThatNamesTheFileAndSaysWhatToDo) {
    WriteFile(source / "huge", "");
    // Exactly 4 GiB, the first size that a FAT volume cannot take. It lies beyond the 2 GiB of HFS
    // as well.
    fs::resize_file(source / "huge", 1ULL << 32);
    const std::string what = "; split it or leave it out: " + (source / "huge").string();
    for (const auto& [job, limit] : {std::pair{kJobs[0], "FAT volume must be smaller than 4 GiB"},
                                     {kJobs[1], "HFS volume must be smaller than 2 GiB"},
                                     {kJobs[2], "HFS volume must be smaller than 2 GiB"}}) {
        ExpectFailure(RunCommand(ImageCommand(job)), {limit + what});
    }
}

// A plug-in writes a sentence of its own, which veskhost's line goes on with.
TEST_F(ImageFailure, APluginsSentenceGoesOnFromThePrefix) {
    WriteFile(source / "huge", "");
    fs::resize_file(source / "huge", 1ULL << 32);
    // The expected text has the prefix in it, so the plug-in's sentence must follow directly and
    // begin in lower case.
    ExpectFailure(RunCommand(ImageCommand({"fat"})),
                  {"veskhost: a file on a FAT volume must be smaller than 4 GiB; split it or leave "
                   "it out: " +
                   (source / "huge").string()});
    // Otherwise the next run would have the file's size to complain of as well.
    fs::remove(source / "huge");

    // The boot image fills a small TMPDIR, which lasts as long as veskhost.
    WriteFile(folder / "boot", RandomBytes(200000));
    fs::create_directory(folder / "tmp");
    // The script mounts on $0, the first word behind it, and then becomes the rest, from "env" on.
    // Of the boot image's 200000 bytes only 64 KiB fit there.
    const Words small{"unshare",
                      "--map-root-user",
                      "--mount",
                      "sh",
                      "-c",
                      R"(mount -t tmpfs -o size=64k none "$0" && exec "$@")",
                      folder / "tmp",
                      "env",
                      "TMPDIR=" + (folder / "tmp").string()};
    ExpectFailure(
        RunCommand(small + ImageCommand({"hybrid", "--boot", folder / "boot", "--cache"})),
        {"veskhost: the cache file cannot be written; make room for it in TMPDIR (by "
         "default /tmp), or do without the cache"});
}

TEST_F(ImageFailure, APathTooLongForTheSystemIsOneLine) {
    // No call takes such a path, so one deep folder is moved into another.
    fs::path deep;
    // Twelve names of 200 characters with their slashes make 2412, which a call still takes. Two
    // such paths in a row pass the 4096 that Linux allows.
    for (int level = 0; level < 12; ++level) deep /= std::string(200, 'd');
    fs::create_directories(source / deep);
    fs::create_directories(folder / "more" / deep);
    fs::rename(folder / "more", source / deep / "more");
    ExpectFailure(RunCommand(ImageCommand({"fat"})), {"longer than the system allows"});
    // Moves the inner tree out again, so that every path is short enough for the system's calls.
    fs::rename(source / deep / "more", folder / "more");
}

TEST_F(ImageFailure, UnfitBootImagesAreRefused) {
    WriteFile(folder / "empty", "");
    // One sector of 512 bytes less than a floppy of 1440 KiB.
    WriteFile(folder / "odd", Bytes(1440 * 1024 - 512, 0));
    for (const auto& [name, text] : {std::pair{"none", "none: No such file"},
                                     {"empty", "not empty"},
                                     {"odd", "1200, 1440 or 2880 KiB"}}) {
        const Words job{"hybrid", "--boot", folder / name, "--boot-media", "floppy"};
        ExpectFailure(RunCommand(ImageCommand(job)), {text});
    }
}

TEST_F(ImageFailure, APluginIsNotTakenAtItsWord) {
    WriteFile(source / "file", "unread");
    for (const char* name : {"bin", "lib"}) fs::create_directory(folder / name);
    // The copy must look for its plug-in in the "lib" beside its own "bin", which the first run
    // shows by naming the missing file. The tests below can then put a plug-in of their own there.
    fs::copy(BuiltFile("bin/veskhost"), folder / "bin");
    Words command = ImageCommand({"fat"});
    // Swaps the program's path within the finished command and leaves the other words as they are.
    std::ranges::replace(command, BuiltFile("bin/veskhost").string(), folder / "bin/veskhost");
    ExpectFailure(RunCommand(command), {"lib/libfatfs.so"});

    fs::copy(VESK_FAULTY_GENERATOR, folder / "lib/libfatfs.so");
    // The plug-in takes its fault from the environment. Even if it reports success, veskhost has
    // to find the wrong number of sectors or the file that was not read.
    for (const auto& [fault, text] : {std::pair{"FAULT=prepare", "without giving a reason"},
                                      {"FAULT=short", "did not deliver the 2 sectors"},
                                      {"FAULT=long", "did not deliver the 2 sectors"},
                                      {"FAULT=unread", "/file: the plug-in has not read"}}) {
        ExpectFailure(RunCommand(Words{"env", fault} + command), {text});
    }
}

}  // namespace
}  // namespace vesk::test
