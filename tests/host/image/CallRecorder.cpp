// Loaded into veskhost before all other libraries, it shows in which order the program names and
// syncs its files, and can have the system refuse those calls. VESK_CALLS names a file that gets a
// line for each call, such as "link ok" or "fsync-folder failed". VESK_REFUSE lists the calls to
// refuse, as a file system may: "unnamed" (a file without a name), "fsync-folder", "syncfs", "acl"
// (setting an access control list), "chown-group", "chown-owner", "exchange" (swapping two names),
// "noreplace" (a rename only where the name is free), "link" (a second name for a file), "chmod"
// (as one that has no such call) and "chmod-denied"; "chmod-ignored" has a change of mode succeed
// without changing anything.
// VESK_AT_NAMING is a shell command to run once, as another user or program may act at that moment:
// just before the first call that names a file, or where VESK_AT says, as in "after link 1" or
// "before rename 2": before or after the nth call of a kind. The kinds are "link", "rename" (of all
// three calls), "naming" (either), "statx" and "faccessat" (looks at a file by its name),
// "acl-read" (a look at a file's access control list) and "fsync" (of a file, not of a folder).

// Both names of open and of openat are defined here, so neither may stand for the other.
#undef _TIME_BITS
#undef _FILE_OFFSET_BITS

#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Open = int(const char*, int, ...);
using OpenAt = int(int, const char*, int, ...);

template <typename Function>
Function* Next(const char* name) {
    return reinterpret_cast<Function*>(dlsym(RTLD_NEXT, name));
}

bool IsRefused(const std::string& call) {
    const char* refused = std::getenv("VESK_REFUSE");
    return refused &&
           (" " + std::string(refused) + " ").find(" " + call + " ") != std::string::npos;
}

int Refusal(int error) {
    errno = error;
    return -1;
}

// Returns the result, with errno as the call left it.
int Record(const char* call, int result) {
    const int error = errno;
    if (const char* calls = std::getenv("VESK_CALLS")) {
        const std::string line = std::string(call) + (result == 0 ? " ok\n" : " failed\n");
        const int file = Next<Open>("open")(calls, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (file >= 0 && write(file, line.data(), line.size()) >= 0) close(file);
    }
    errno = error;
    return result;
}

// The command runs without this library and its settings, so that its own calls are its own.
void Act() {
    const char* command = std::getenv("VESK_AT_NAMING");
    if (!command || *command == 0) return;
    std::vector<char*> environment;
    for (char** variable = environ; *variable; ++variable) {
        const std::string_view text = *variable;
        if (!text.starts_with("LD_PRELOAD=") && !text.starts_with("VESK_")) {
            environment.push_back(*variable);
        }
    }
    environment.push_back(nullptr);
    std::string shell = "sh", option = "-c", text = command;
    char* argv[] = {shell.data(), option.data(), text.data(), nullptr};
    const int error = errno;
    pid_t child = 0;
    if (posix_spawn(&child, "/bin/sh", nullptr, nullptr, argv, environment.data()) == 0) {
        int status = 0;
        waitpid(child, &status, 0);
    }
    errno = error;
}

// Where VESK_AT puts the command.
struct Moment {
    bool before = true;
    std::string kind = "naming";
    int count = 1;
};

Moment ChosenMoment() {
    Moment moment;
    const char* text = std::getenv("VESK_AT");
    if (!text || *text == 0) return moment;
    std::istringstream words(text);
    std::string when;
    if (!(words >> when >> moment.kind >> moment.count) || (when != "before" && when != "after")) {
        std::abort();  // A test that names no moment must not pass unseen.
    }
    moment.before = when == "before";
    return moment;
}

bool IsOfKind(std::string_view kind, std::string_view chosen) {
    return kind == chosen || (chosen == "naming" && (kind == "link" || kind == "rename"));
}

const Moment& TheMoment() {
    static const Moment moment = ChosenMoment();
    return moment;
}

// Whether the call of this kind that is about to be made is the chosen one.
bool IsChosen(std::string_view kind) {
    static std::atomic<int> seen{0};
    return IsOfKind(kind, TheMoment().kind) && ++seen == TheMoment().count;
}

// Makes the call, with the command before or after it where this is the chosen one.
template <typename Call>
int AtCall(std::string_view kind, const Call& call) {
    const bool chosen = IsChosen(kind);
    if (chosen && TheMoment().before) Act();
    const int result = call();
    if (chosen && !TheMoment().before) Act();
    return result;
}

bool IsFolder(int descriptor) {
    struct stat status = {};
    return fstat(descriptor, &status) == 0 && S_ISDIR(status.st_mode);
}

// The mode that follows the flags, where they ask for one.
mode_t ModeOf(int flags, va_list rest) {
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(rest, mode_t) : 0;
}

bool RefusesUnnamed(int flags) { return (flags & O_TMPFILE) == O_TMPFILE && IsRefused("unnamed"); }

int OpenAs(const char* name, const char* path, int flags, va_list rest) {
    const mode_t mode = ModeOf(flags, rest);
    if (RefusesUnnamed(flags)) return Refusal(EOPNOTSUPP);
    return Next<Open>(name)(path, flags, mode);
}

int OpenAtAs(const char* name, int folder, const char* path, int flags, va_list rest) {
    const mode_t mode = ModeOf(flags, rest);
    if (RefusesUnnamed(flags)) return Refusal(EOPNOTSUPP);
    return Next<OpenAt>(name)(folder, path, flags, mode);
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
    va_list rest;
    va_start(rest, flags);
    const int result = OpenAs("open", path, flags, rest);
    va_end(rest);
    return result;
}

int open64(const char* path, int flags, ...) {
    va_list rest;
    va_start(rest, flags);
    const int result = OpenAs("open64", path, flags, rest);
    va_end(rest);
    return result;
}

int openat(int folder, const char* path, int flags, ...) {
    va_list rest;
    va_start(rest, flags);
    const int result = OpenAtAs("openat", folder, path, flags, rest);
    va_end(rest);
    return result;
}

int openat64(int folder, const char* path, int flags, ...) {
    va_list rest;
    va_start(rest, flags);
    const int result = OpenAtAs("openat64", folder, path, flags, rest);
    va_end(rest);
    return result;
}

int fsync(int descriptor) {
    const auto next = Next<decltype(fsync)>("fsync");
    if (!IsFolder(descriptor)) return AtCall("fsync", [&] { return next(descriptor); });
    return Record("fsync-folder", IsRefused("fsync-folder") ? Refusal(EINVAL) : next(descriptor));
}

int syncfs(int descriptor) {
    const auto next = Next<decltype(syncfs)>("syncfs");
    return Record("syncfs", IsRefused("syncfs") ? Refusal(EIO) : next(descriptor));
}

int fsetxattr(int descriptor, const char* name, const void* value, size_t size, int flags) {
    if (std::string_view(name) == "system.posix_acl_access" && IsRefused("acl")) {
        return Refusal(EOPNOTSUPP);
    }
    return Next<decltype(fsetxattr)>("fsetxattr")(descriptor, name, value, size, flags);
}

int fchown(int descriptor, uid_t owner, gid_t group) {
    if (IsRefused(owner == static_cast<uid_t>(-1) ? "chown-group" : "chown-owner")) {
        return Refusal(EOPNOTSUPP);
    }
    return Next<decltype(fchown)>("fchown")(descriptor, owner, group);
}

int fchmod(int descriptor, mode_t mode) {
    if (IsRefused("chmod")) return Refusal(ENOSYS);
    if (IsRefused("chmod-denied")) return Refusal(EPERM);
    if (IsRefused("chmod-ignored")) return 0;
    return Next<decltype(fchmod)>("fchmod")(descriptor, mode);
}

int statx(int folder, const char* path, int flags, unsigned mask, struct statx* status) {
    const auto next = Next<decltype(statx)>("statx");
    return AtCall("statx", [&] { return next(folder, path, flags, mask, status); });
}

int faccessat(int folder, const char* path, int access, int flags) {
    const auto next = Next<decltype(faccessat)>("faccessat");
    return AtCall("faccessat", [&] { return next(folder, path, access, flags); });
}

ssize_t lgetxattr(const char* path, const char* name, void* value, size_t size) {
    const auto next = Next<decltype(lgetxattr)>("lgetxattr");
    if (std::string_view(name) != "system.posix_acl_access") return next(path, name, value, size);
    ssize_t result = 0;
    AtCall("acl-read", [&] { return (result = next(path, name, value, size)) < 0 ? -1 : 0; });
    return result;
}

int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags) {
    const auto next = Next<decltype(linkat)>("linkat");
    return Record("link", AtCall("link", [&] {
                      return IsRefused("link") ? Refusal(EPERM)
                                               : next(fromFolder, from, toFolder, to, flags);
                  }));
}

int rename(const char* from, const char* to) {
    const auto next = Next<decltype(rename)>("rename");
    return Record("rename", AtCall("rename", [&] { return next(from, to); }));
}

int renameat(int fromFolder, const char* from, int toFolder, const char* to) {
    const auto next = Next<decltype(renameat)>("renameat");
    return Record("rename", AtCall("rename", [&] { return next(fromFolder, from, toFolder, to); }));
}

// A file system that cannot swap names, or cannot tell whether one is taken, refuses the flag.
int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags) {
    const auto next = Next<decltype(renameat2)>("renameat2");
    const bool refused = ((flags & RENAME_EXCHANGE) != 0 && IsRefused("exchange")) ||
                         ((flags & RENAME_NOREPLACE) != 0 && IsRefused("noreplace"));
    return Record("rename", AtCall("rename", [&] {
                      return refused ? Refusal(EINVAL)
                                     : next(fromFolder, from, toFolder, to, flags);
                  }));
}

}  // extern "C"
