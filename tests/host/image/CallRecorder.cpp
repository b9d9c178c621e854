// Loaded into veskhost before all other libraries, it shows in which order the program names and
// syncs its files, and can have the system refuse those calls. VESK_CALLS names a file that gets a
// line for each call, such as "link ok" or "fsync-folder failed". VESK_REFUSE lists the calls to
// refuse, as a file system may: "unnamed" (a file without a name), "fsync-folder", "syncfs", "acl"
// (setting an access control list), "chown-group" and "chown-owner".
// VESK_AT_NAMING is a shell command to run once, just before the first call that names a file, as
// another user or program may act at that moment.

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
void ActBeforeNaming() {
    static std::atomic<bool> done{false};
    const char* command = std::getenv("VESK_AT_NAMING");
    if (!command || *command == 0 || done.exchange(true)) return;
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
    if (!IsFolder(descriptor)) return next(descriptor);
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

int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags) {
    ActBeforeNaming();
    return Record("link", Next<decltype(linkat)>("linkat")(fromFolder, from, toFolder, to, flags));
}

int rename(const char* from, const char* to) {
    ActBeforeNaming();
    return Record("rename", Next<decltype(rename)>("rename")(from, to));
}

int renameat(int fromFolder, const char* from, int toFolder, const char* to) {
    ActBeforeNaming();
    return Record("rename", Next<decltype(renameat)>("renameat")(fromFolder, from, toFolder, to));
}

int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags) {
    ActBeforeNaming();
    const auto next = Next<decltype(renameat2)>("renameat2");
    return Record("rename", next(fromFolder, from, toFolder, to, flags));
}

}  // extern "C"
