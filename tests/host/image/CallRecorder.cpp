// Loaded into veskhost before all other libraries, it shows in which order the program names and
// syncs its files, and can have the system refuse those calls. VESK_CALLS names a file that gets a
// line for each call, such as "link ok" or "fsync-folder failed". VESK_REFUSE lists the calls to
// refuse, as a file system may: "unnamed" (a file without a name), "fsync-folder" and "syncfs".

// Both names of open are defined here, so neither may stand for the other.
#undef _TIME_BITS
#undef _FILE_OFFSET_BITS

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using Open = int(const char*, int, ...);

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

bool IsFolder(int descriptor) {
    struct stat status = {};
    return fstat(descriptor, &status) == 0 && S_ISDIR(status.st_mode);
}

int OpenAs(const char* name, const char* path, int flags, va_list rest) {
    const bool isUnnamed = (flags & O_TMPFILE) == O_TMPFILE;
    const mode_t mode = (flags & O_CREAT) != 0 || isUnnamed ? va_arg(rest, mode_t) : 0;
    if (isUnnamed && IsRefused("unnamed")) return Refusal(EOPNOTSUPP);
    return Next<Open>(name)(path, flags, mode);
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

int fsync(int descriptor) {
    const auto next = Next<decltype(fsync)>("fsync");
    if (!IsFolder(descriptor)) return next(descriptor);
    return Record("fsync-folder", IsRefused("fsync-folder") ? Refusal(EINVAL) : next(descriptor));
}

int syncfs(int descriptor) {
    const auto next = Next<decltype(syncfs)>("syncfs");
    return Record("syncfs", IsRefused("syncfs") ? Refusal(EIO) : next(descriptor));
}

int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags) {
    return Record("link", Next<decltype(linkat)>("linkat")(fromFolder, from, toFolder, to, flags));
}

int rename(const char* from, const char* to) {
    return Record("rename", Next<decltype(rename)>("rename")(from, to));
}

}  // extern "C"
