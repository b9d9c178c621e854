#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "pal/DirEntry.h"
#include "pal/PortableFile.h"
#include "pal/Posix.h"
#include "support/Files.h"
#include "support/Stack.h"

namespace vesk::test {
namespace {

namespace fs = std::filesystem;
using Names = std::set<std::string>;

Names NamesOf(CDirEntry* opened) {
    const std::unique_ptr<CDirEntry> entry(opened);
    Names names;
    for (; entry->IsValid(); entry->Next()) {
        EXPECT_TRUE((**entry).FileExists());
        names.insert(fs::path(entry->GetFile().GetName()).filename());
    }
    EXPECT_FALSE(entry->Next().GetFile().FileExists());
    return names;
}

TEST(Paths, SplitIntoComponents) {
    struct Row {
        const char* path;
        int count;
        const char* second;
        const char* withoutFirst;
        const char* withoutLast;
    };
    for (const Row& row : {Row{"", 0, "", "", ""},
                           {"/", 1, "", "", ""},
                           {"a", 1, "", "", ""},
                           {"/a/", 1, "", "", ""},
                           {"a/b", 2, "b", "b", "a"},
                           {"/a/b/", 2, "b", "b/", "/a"},
                           {"/a/bc/d", 3, "bc", "bc/d", "/a/bc"},
                           {"a//b", 3, "", "/b", "a/"}}) {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(CPortableFile::Split_GetPathComponentCount(row.path), row.count);
        EXPECT_STREQ(CPortableFile::Split_GetPathComponent(row.path, 1), row.second);
        EXPECT_STREQ(CPortableFile::Split_CutLeft(row.path, 1), row.withoutFirst);
        EXPECT_STREQ(CPortableFile::Split_CutRight(row.path, 1), row.withoutLast);
        EXPECT_STREQ(CPortableFile::Split_CutRight(row.path, 4), "");
    }
    EXPECT_STREQ(CPortableFile::Split_CutRight("/a/b/", 0), "/a/b");
}

TEST(Paths, CombineWithOneSlashBetweenComponents) {
    for (auto [absolute, first, second, path] :
         {std::tuple{0, "/usr/lib/", "x.so", "/usr/lib/x.so"},
          {0, "a", "/b//c/", "a/b//c"},
          {0, "/", "b", "/b"},
          {0, "", "/b", "b"},
          {1, "a", "", "/a"}}) {
        EXPECT_STREQ(CPortableFile::CombinePathComponents(absolute, 2, first, second), path);
    }
}

TEST(MatchMask, ComparesTheStartOfTheNameAndGivesAStarAtLeastOneCharacter) {
    for (auto [mask, name, exact, anyCase] : {std::tuple{"libvr*.so", "libvrx.so", 1, 1},
                                              {"libvr*.so", "libVRx.s.so", 0, 1},
                                              {"libvr*.so", "libvr.so", 0, 0},
                                              {"a*", "a", 0, 0},
                                              {"abc", "abcdef", 1, 1},
                                              {"bc", "abc", 0, 0},
                                              {"a?c", "abc", 1, 1},
                                              {"a?c", "ac", 0, 0},
                                              {"**a", "bab", 0, 0},
                                              {"*ab*c", "aaabcbc", 1, 1},
                                              {"", "a", 1, 1}}) {
        EXPECT_EQ(MatchMask(mask, name, 1), exact) << mask << " " << name;
        EXPECT_EQ(MatchMask(mask, name, 0), anyCase) << mask << " " << name;
    }
}

// Runs in a small tree as the current directory.
struct InATree : testing::Test {
    InATree() {
        for (const char* name : {"readme.txt", ".hidden", "sub.d/a.tar.gz", "sub.d/deep/b"}) {
            WriteFile(folder / name, name);
        }
        fs::create_symlink("sub.d", folder / "link");
        EXPECT_EQ(CPortableFile::SetCurrentDirectory(root.c_str()), 1);
    }
    ~InATree() override { fs::current_path(previous); }

    const fs::path previous = fs::current_path();
    TempFolder folder;
    const std::string root = folder.Path();
};

TEST_F(InATree, OnlyAPathThatIsNoDirectoryHasAFileName) {
    for (auto [path, directory, stem, extension] :
         {std::tuple{"sub.d/a.tar.gz", "sub.d", "a.tar", ".gz"},
          {"sub.d/none", "sub.d", "none", ""},
          {"sub.d", "sub.d", "", ""},
          {"link", "", "link", ""}}) {
        EXPECT_STREQ(CPortableFile::Split_GetPath(path), directory);
        EXPECT_STREQ(CPortableFile::Split_GetFileWithoutExt(path), stem);
        EXPECT_STREQ(CPortableFile::Split_GetExtension(path), extension);
    }
}

TEST_F(InATree, MakeAbsoluteResolvesTheDirectoryEvenIfThatIsTheRoot) {
    for (const auto& [path, absolute] : {std::pair{"", root},
                                         {"new", root + "/new"},
                                         {"link", root + "/link"},
                                         {"link/new", root + "/sub.d/new"},
                                         {"sub.d/deep/../", root + "/sub.d"},
                                         {"missing/new", ""},
                                         {"/", "/"},
                                         {"/..", "/"},
                                         {"/no-such-file", "/no-such-file"},
                                         {"/etc/../no-such-file", "/no-such-file"}}) {
        EXPECT_STREQ(CPortableFile::MakeAbsolute(path), absolute.c_str()) << path;
    }
}

TEST_F(InATree, TheCurrentDirectoryMayBeLongOrGone) {
    const fs::path deep = folder / std::string(200, 'a') / std::string(200, 'b');
    fs::create_directories(deep);
    fs::current_path(deep);
    CBasicString<char> directory;
    EXPECT_EQ(CPortableFile::GetCurrentDirectory(directory), std::ssize(deep.native()));
    EXPECT_STREQ(directory, deep.c_str());
    char small[256];
    EXPECT_EQ(CPortableFile::GetCurrentDirectory(sizeof small, small), 0);

    fs::remove(deep);
    EXPECT_EQ(CPortableFile::GetCurrentDirectory(directory), 0);
    EXPECT_STREQ(directory, "");
}

TEST_F(InATree, EnumerationGoesByMaskAndKind) {
    constexpr int kMask = CDirEntry::kWildcardMask;
    for (const auto& [pattern, flags, names] :
         {std::tuple{"*", 0UL, Names{"readme.txt", ".hidden", "sub.d", "link"}},
          {"*.TXT", 0, {"readme.txt"}},
          {"*.TXT", CDirEntry::kCaseSensitive, {}},
          {"link/*", 0, {"a.tar.gz", "deep"}},
          {"missing/*", 0, {}}}) {
        EXPECT_EQ(NamesOf(CPortableFile::FindFirst(pattern, kMask, 0, 0, flags)), names) << pattern;
    }
    EXPECT_EQ(NamesOf(CPortableFile::FindFirstChildDir("*", kMask, 0)), Names{"sub.d"});
    EXPECT_EQ(NamesOf(CPortableFile::FindFirstNonDir("*", kMask, 0)),
              (Names{"readme.txt", ".hidden", "link"}));
    EXPECT_EQ(NamesOf(CPortableFile::FindFirstNonDir("*", 2, 0)), Names{});
    EXPECT_TRUE(NamesOf(CPortableFile::FindFirstChildDir("/e?c", kMask, 0)).contains("etc"));
}

TEST_F(InATree, DeleteDirectoryTreeNeverFollowsALink) {
    Contents expected = ReadFolder(root);
    expected.erase("link");
    WriteFile(folder / "doomed/.inner/file", "x");
    fs::create_symlink(folder / "sub.d", folder / "doomed/.inner/out");

    for (auto [path, result] : {std::pair{"doomed/", 1}, {"link//", 1}, {"missing", 0}, {"", 0}}) {
        EXPECT_EQ(CPortableFile::DeleteDirectoryTree(path), result) << path;
    }
    EXPECT_TRUE(SameContents(ReadFolder(root), expected));
}

// Makes `folder` the root of this process: as root, or as the root of a user namespace of its own.
bool ConfineTo(const std::string& folder) {
    if (geteuid() != 0) {
        const std::string uid = std::to_string(geteuid()), gid = std::to_string(getegid());
        if (unshare(CLONE_NEWUSER) != 0) return false;
        for (const auto& [file, text] :
             {std::pair<const char*, std::string>{"/proc/self/setgroups", "deny"},
              {"/proc/self/uid_map", "0 " + uid + " 1"},
              {"/proc/self/gid_map", "0 " + gid + " 1"}}) {
            std::ofstream(file) << text;
        }
    }
    return chroot(folder.c_str()) == 0 && chdir("/") == 0;
}

// Runs `work` in a child process once `prepare` has succeeded there, and gives its exit status.
int InAChild(const std::function<bool()>& prepare, const std::function<int()>& work,
             const char* unprepared) {
    constexpr int kUnprepared = 255;
    const pid_t child = fork();
    if (child == 0) {
        try {
            _exit(prepare() ? work() : kUnprepared);
        } catch (const std::exception& failure) {
            std::fprintf(stderr, "%s\n", failure.what());
            _exit(kUnprepared - 1);
        }
    }
    int status = 0;
    EXPECT_GE(child, 0);
    EXPECT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), kUnprepared) << unprepared;
    return WEXITSTATUS(status);
}

// Runs `work` in a child process whose root is `folder`, and gives its exit status. A deletion
// that went wrong there can only empty the test's own folder.
int Confined(const std::string& folder, const std::function<int()>& work) {
    return InAChild([&] { return ConfineTo(folder); }, work,
                    "no folder could be made the root of a test");
}

// Runs `work` in a child process as a user whom permissions bind, and gives its exit status.
int Unprivileged(const std::function<int()>& work) {
    constexpr uid_t kNobody = 65534;
    const auto drop = [] {
        return geteuid() != 0 ||
               (setgroups(0, nullptr) == 0 && setgid(kNobody) == 0 && setuid(kNobody) == 0);
    };
    return InAChild(drop, work, "the test could not give up its privileges");
}

TEST_F(InATree, DeleteDirectoryTreeRefusesEveryPathToTheRoot) {
    fs::create_symlink("/", folder / "up");
    const Contents before = ReadFolder(root);
    const int notRefused = Confined(root, [] {
        int count = 0;
        for (const char* path :
             {"/", "//", "/.", "/..", "/tmp/..", "///.//..//", ".", "..", "sub.d/deep/../..",
              "sub.d/../../..", "up/.", "up/..", "link/../up/./"}) {
            count += CPortableFile::DeleteDirectoryTree(path) != 0;
        }
        return count;
    });
    EXPECT_EQ(notRefused, 0) << "paths to the root that were not refused";
    EXPECT_TRUE(SameContents(ReadFolder(root), before));
}

// ".." after a link goes up from the link's target, as the system resolves it.
TEST_F(InATree, DeleteDirectoryTreeDeletesWhatAPathResolvesTo) {
    const Contents before = ReadFolder(root);
    const int wrong = Confined(root, [] {
        int count = 0;
        for (auto [link, directory, path, deleted] : {std::tuple{"/toc", "/", "/toc/..", "/a/b"},
                                                      {"/toc", "/", "toc/..", "/a/b"},
                                                      {"/a/lc", "/a", "lc/../..", "/a"}}) {
            fs::create_directories("/a/b/c");
            std::ofstream("/a/b/c/file") << "x";
            fs::create_symlink("/a/b/c", link);
            fs::current_path(directory);
            const bool ok = CPortableFile::DeleteDirectoryTree(path) == 1 && !fs::exists(deleted) &&
                            fs::exists(fs::path(deleted).parent_path());
            if (!ok) std::fprintf(stderr, "%s from %s\n", path, directory);
            count += !ok;
            fs::current_path("/");
            fs::remove_all("/a");
            fs::remove(link);
        }
        return count;
    });
    EXPECT_EQ(wrong, 0) << "paths that did not delete what they resolve to";
    EXPECT_TRUE(SameContents(ReadFolder(root), before));
}

// Deeper than a small stack could recurse, than a path may be long, and than files may be open.
TEST_F(InATree, DeleteDirectoryTreeEmptiesADeepTree) {
    constexpr int kLevels = 2000;
    constexpr rlim_t kFewFiles = 64;
    CDescriptor directory(open(root.c_str(), O_RDONLY | O_DIRECTORY));
    for (int level = 0; level < kLevels; ++level) {
        const char* name = level == 0 ? "deep" : "level.of.the.tree";
        ASSERT_EQ(mkdirat(directory, name, 0700), 0) << level;
        directory.Reset(openat(directory, name, O_RDONLY | O_DIRECTORY));
        ASSERT_TRUE(directory.IsOpen()) << level;
    }
    directory.Reset();

    rlimit files;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &files), 0);
    const rlimit few = {std::min(files.rlim_cur, kFewFiles), files.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &few), 0);
    int deleted = 0;
    RunWithStackOf(kSmallStack, [&] { deleted = CPortableFile::DeleteDirectoryTree("deep"); });
    setrlimit(RLIMIT_NOFILE, &files);
    EXPECT_EQ(deleted, 1);
    EXPECT_FALSE(fs::exists(folder / "deep"));
}

// Folders that may be read but not searched, and so cannot be emptied, among others, so that some
// come after them whatever the order of the walk. An empty one can still be removed.
TEST_F(InATree, DeleteDirectoryTreeGoesPastFoldersThatItCannotEnter) {
    constexpr int kEach = 8;
    constexpr fs::perms kOpen = fs::perms::owner_all;
    constexpr fs::perms kShut = fs::perms::owner_read | fs::perms::owner_write;
    const std::pair<std::string, fs::perms> kinds[] = {
        {"open", kOpen}, {"readable", fs::perms::owner_read}, {"writable", kShut}};
    fs::permissions(root, fs::perms::all);
    const int deleted = Unprivileged([&] {
        for (int i = 0; i < kEach; ++i) {
            for (const auto& [name, mode] : kinds) {
                const fs::path made = folder / "tree" / (name + std::to_string(i));
                WriteFile(made / "file", "x");
                fs::permissions(made, mode);
            }
        }
        fs::create_directory(folder / "tree/empty");
        fs::permissions(folder / "tree/empty", kShut);
        WriteFile(folder / "tree/file", "x");
        return CPortableFile::DeleteDirectoryTree("tree");
    });
    Contents expected;
    for (int i = 0; i < kEach; ++i) {
        for (const auto& [name, mode] : kinds) {
            if (mode == kOpen) continue;
            expected[name + std::to_string(i) + "/"];
            expected[name + std::to_string(i) + "/file"] = "x";
        }
    }
    EXPECT_EQ(deleted, 0);
    // What is left can be read once it can be entered, by its owner as by root.
    for (const fs::directory_entry& left : fs::directory_iterator(folder / "tree")) {
        fs::permissions(left, kOpen);
    }
    EXPECT_TRUE(SameContents(ReadFolder(folder / "tree"), expected));
}

// Folders of a tree, each holding so many files.
std::vector<fs::path> MakeFolders(const fs::path& tree, int folders, int files) {
    std::vector<fs::path> made;
    for (int i = 0; i < folders; ++i) {
        made.push_back(tree / ("folder" + std::to_string(i)));
        fs::create_directories(made.back());
        for (int file = 0; file < files; ++file) {
            WriteFile(made.back() / std::to_string(file), "x");
        }
    }
    return made;
}

// Changes the first of the folders in which something is deleted, on a thread of its own, while
// whatever deletes there goes on. Whatever that is has certainly got into the folder.
class AtFirstDeletion {
public:
    // `change` tells whether it changed the folder in time.
    AtFirstDeletion(const std::vector<fs::path>& folders,
                    std::function<bool(const fs::path&)> change)
        : m_notifier(inotify_init1(IN_CLOEXEC)) {
        for (const fs::path& watched : folders) {
            m_folders[inotify_add_watch(m_notifier, watched.c_str(), IN_DELETE)] = watched;
        }
        m_thread = std::thread([this, change = std::move(change)] {
            alignas(inotify_event) char events[sizeof(inotify_event) + NAME_MAX + 1];
            const auto* first = reinterpret_cast<const inotify_event*>(events);
            if (read(m_notifier, events, sizeof events) > 0 && (first->mask & IN_DELETE) &&
                change(m_folders.at(first->wd))) {
                m_changed = m_folders.at(first->wd);
            }
        });
    }
    AtFirstDeletion(const AtFirstDeletion&) = delete;
    AtFirstDeletion& operator=(const AtFirstDeletion&) = delete;
    ~AtFirstDeletion() { Changed(); }

    // Waits for the change, if anything was deleted, and gives the folder changed in time.
    const fs::path& Changed() {
        if (m_thread.joinable()) {
            // Also ends the wait if nothing was deleted.
            for (const auto& [watch, watched] : m_folders) inotify_rm_watch(m_notifier, watch);
            m_thread.join();
        }
        return m_changed;
    }

private:
    CDescriptor m_notifier;
    std::map<int, fs::path> m_folders;
    fs::path m_changed;
    std::thread m_thread;
};

struct Walk {
    fs::path tree;
    fs::path changed;  // Empty if it was never changed in time.
    int deleted = 0;
};

// Deletes a new tree of folders in `parent`, and meanwhile has `change` done to the first folder
// in which the walk deletes a file. That counts only while the walk is still at work in there, as
// `change` tells by the files that it finds left; else it tries again with a new tree, made ready
// by `prepare`. The folders hold so many files that the first try nearly always counts. They lie in
// the folder `below` of the tree, or in the tree itself.
Walk ChangeWhileDeleting(const fs::path& parent,
                         const std::function<void(const std::vector<fs::path>&)>& prepare,
                         const std::function<bool(const fs::path&)>& change,
                         const fs::path& below = {}) {
    constexpr int kTries = 5;
    constexpr int kFolders = 3;
    constexpr int kFilesEach = 1000;
    Walk walk;
    for (int attempt = 0; attempt < kTries && walk.changed.empty(); ++attempt) {
        walk.tree = parent / ("tree" + std::to_string(attempt));
        const std::vector<fs::path> folders =
            MakeFolders(below.empty() ? walk.tree : walk.tree / below, kFolders, kFilesEach);
        prepare(folders);
        AtFirstDeletion changer(folders, change);
        walk.deleted = CPortableFile::DeleteDirectoryTree(walk.tree.c_str());
        walk.changed = changer.Changed();
    }
    return walk;
}

bool HoldsFiles(const fs::path& folder) {
    std::error_code failed;
    return fs::directory_iterator(folder, failed) != fs::directory_iterator();
}

// Where a folder of the tree goes when it is moved out: next to files named like the others.
fs::path AwayFrom(const fs::path& folder) {
    return fs::path(folder.parent_path().string() + ".away") / folder.filename();
}

// The way up from a folder moved out meanwhile leads to where the walk has nothing to delete.
TEST_F(InATree, DeleteDirectoryTreeStopsWhereTheWayUpLeavesTheTree) {
    Contents kept;
    const Walk walk = ChangeWhileDeleting(
        root,
        [&](const std::vector<fs::path>& folders) {
            kept.clear();
            for (const fs::path& other : folders) {
                WriteFile(AwayFrom(other), "kept");
                kept[other.filename()] = "kept";
            }
        },
        [](const fs::path& entered) {
            std::error_code failed;
            fs::remove(AwayFrom(entered), failed);
            fs::rename(entered, AwayFrom(entered), failed);
            return !failed && HoldsFiles(AwayFrom(entered));
        });
    ASSERT_FALSE(walk.changed.empty()) << "the walk always left the folder before it was moved";
    EXPECT_EQ(walk.deleted, 0);
    // The walk has emptied the folder that it was in.
    kept.erase(walk.changed.filename());
    kept[walk.changed.filename().string() + "/"];
    EXPECT_TRUE(SameContents(ReadFolder(AwayFrom(walk.changed).parent_path()), kept));
}

// A folder that may no longer be searched once the walk is in it cannot be left by "..", and what
// is still in it cannot be deleted.
TEST_F(InATree, DeleteDirectoryTreeGoesOnPastAFolderThatItCannotLeave) {
    constexpr int kNeverLocked = 100;
    fs::permissions(root, fs::perms::all);
    const int faults = Unprivileged([&] {
        const Walk walk = ChangeWhileDeleting(
            root, [](const std::vector<fs::path>&) {},
            [](const fs::path& entered) {
                return chmod(entered.c_str(), S_IRUSR | S_IWUSR) == 0 && HoldsFiles(entered);
            });
        if (walk.changed.empty()) return kNeverLocked;
        int count = walk.deleted != 0;
        for (const fs::directory_entry& left : fs::directory_iterator(walk.tree)) {
            if (left.path() == walk.changed) continue;
            std::fprintf(stderr, "left: %s\n", left.path().c_str());
            ++count;
        }
        return count;
    });
    EXPECT_EQ(faults, 0);
}

// Whether this process holds the file open.
bool IsOpenHere(const struct stat& file) {
    for (const fs::directory_entry& open : fs::directory_iterator("/proc/self/fd")) {
        struct stat status;
        if (stat(open.path().c_str(), &status) == 0 && status.st_dev == file.st_dev &&
            status.st_ino == file.st_ino) {
            return true;
        }
    }
    return false;
}

fs::path Above(fs::path folder, int levels) {
    while (levels-- > 0) folder = folder.parent_path();
    return folder;
}

// What is not within `folder`, by path from the same root as `contents`.
Contents Outside(Contents contents, const fs::path& folder) {
    std::erase_if(contents, [&](const auto& entry) {
        return entry.first.starts_with((folder / "").native());
    });
    return contents;
}

// The way down from the top, taken where a folder may no longer be searched once the walk is in it,
// opens the folders above it again by their names. One of them may have been replaced meanwhile by
// another folder, which holds names like the tree's, or by a link to itself moved out of the tree.
// The walk stops there and deletes nothing further, in that folder or in the one moved out.
TEST_F(InATree, DeleteDirectoryTreeGoesDownAgainOnlyThroughTheFoldersThatItLeft) {
    enum class By { kOtherFolder, kLinkToItself };
    constexpr int kTopAbove = 2;  // How far the top lies above the folders that the walk is in.
    fs::permissions(root, fs::perms::all);
    const int faults = Unprivileged([&] {
        int count = 0;
        int row = 0;
        for (auto [above, by] : {std::pair{1, By::kOtherFolder},
                                 {1, By::kLinkToItself},
                                 {kTopAbove, By::kOtherFolder},
                                 {kTopAbove, By::kLinkToItself}}) {
            const auto fault = [&, row](const std::string& what) {
                std::fprintf(stderr, "row %d: %s\n", row, what.c_str());
                ++count;
            };
            const fs::path parent = folder / ("row" + std::to_string(row++));
            // Beside the tree, named like the folder replaced above `inside`.
            const auto beside = [&](const fs::path& inside, const char* kind) {
                const fs::path replaced = Above(inside, above);
                return fs::path(Above(inside, kTopAbove).string() + kind) / replaced.filename();
            };
            Contents before, standIn;
            const auto prepare = [&](const std::vector<fs::path>& folders) {
                const fs::path replaced = Above(folders.front(), above);
                fs::create_directories(beside(folders.front(), ".moved").parent_path());
                if (by == By::kOtherFolder) {
                    const fs::path other = beside(folders.front(), ".stand-in");
                    for (const fs::path& each : folders) {
                        WriteFile(other / each.lexically_relative(replaced), "kept");
                    }
                    standIn = ReadFolder(other);
                }
                before = ReadFolder(replaced);
            };
            const auto replace = [&](const fs::path& entered) {
                struct stat inside;
                if (stat(entered.c_str(), &inside) != 0 ||
                    chmod(entered.c_str(), S_IRUSR | S_IWUSR) != 0 || !HoldsFiles(entered)) {
                    return false;
                }
                const fs::path replaced = Above(entered, above);
                std::error_code failed;
                fs::rename(replaced, beside(entered, ".moved"), failed);
                if (failed) return false;
                if (by == By::kOtherFolder) {
                    fs::rename(beside(entered, ".stand-in"), replaced, failed);
                } else {
                    fs::create_directory_symlink(beside(entered, ".moved"), replaced, failed);
                }
                // As long as it is in there, it has not gone down again.
                return !failed && IsOpenHere(inside);
            };
            const Walk walk = ChangeWhileDeleting(parent, prepare, replace, "middle");
            if (walk.changed.empty()) {
                fault("the walk always left the folder before one above it was replaced");
                continue;
            }
            if (walk.deleted != 0) fault("the tree was deleted");
            const fs::path replaced = Above(walk.changed, above);
            const fs::path moved = beside(walk.changed, ".moved");
            // What the walk deleted in its folder before it lost the right to is of no concern.
            const fs::path locked = walk.changed.lexically_relative(replaced);
            fs::permissions(moved / locked, fs::perms::owner_all);
            if (const auto kept =
                    SameContents(Outside(ReadFolder(moved), locked), Outside(before, locked));
                !kept) {
                fault("in the folder moved out: " + std::string(kept.message()));
            }
            if (by == By::kOtherFolder) {
                if (const auto kept = SameContents(ReadFolder(replaced), standIn); !kept) {
                    fault("in the folder put in its place: " + std::string(kept.message()));
                }
            }
        }
        return count;
    });
    EXPECT_EQ(faults, 0);
}

TEST_F(InATree, TemporaryNamesAreReservedForTheCaller) {
    const std::string name(CPortableFile::CreateTempName("sub.d/", "pre"));
    EXPECT_TRUE(name.starts_with("sub.d/pre")) << name;
    EXPECT_EQ(ReadFile(name), "");
    EXPECT_STRNE(CPortableFile::CreateTempName("sub.d/", "pre"), name.c_str());
    EXPECT_STREQ(CPortableFile::CreateTempName("sub.d", "no/such"), "");

    const fs::path elsewhere(std::string(CPortableFile::CreateTempName("missing", nullptr)));
    EXPECT_TRUE(fs::remove(elsewhere));
    EXPECT_STREQ(elsewhere.parent_path().c_str(), CPortableFile::GetTempPath());
}

TEST_F(InATree, QuestionsAboutRoomGoToThePathsDirectoryAndLeaveNothingBehind) {
    const Contents before = ReadFolder(root);
    for (auto [path, expected] :
         {std::pair{"new", 0x3'FFFF'FFFFLL}, {"missing/new", 0x7FFF'FFFF}}) {
        long long maximum = 0;
        EXPECT_EQ(CPortableFile::GetMaximumFileLength(path, maximum), 1);
        EXPECT_EQ(maximum, expected) << path;
    }
    EXPECT_GT(CPortableFile::GetDiscFreeSpace("sub.d"), 0);
    EXPECT_EQ(CPortableFile::GetDiscFreeSpace("missing/new"), 0);
    EXPECT_TRUE(SameContents(ReadFolder(root), before));
}

TEST(DefaultDirectory, IsHomeOrElseTheRoot) {
    setenv("HOME", "/home/me", 1);
    EXPECT_STREQ(CPortableFile::GetDefaultDirectory(), "/home/me");
    unsetenv("HOME");
    EXPECT_STREQ(CPortableFile::GetDefaultDirectory(), "/");
}

}  // namespace
}  // namespace vesk::test
