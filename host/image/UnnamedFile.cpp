/*
 * Opens nameless files through O_TMPFILE, by path or by folder descriptor, and sorts out the
 * errors that call for a named file.
 */
#include "host/image/UnnamedFile.h"

#include <fcntl.h>

#include <cerrno>

namespace vesk {

int OpenUnnamedFile(const std::string& folder, int access, mode_t permissions) {
    return open(folder.c_str(), O_TMPFILE | access | O_CLOEXEC, permissions);
}

int OpenUnnamedFile(int folder, int access, mode_t permissions) {
    return openat(folder, ".", O_TMPFILE | access | O_CLOEXEC, permissions);
}

bool RefusesUnnamedFiles(int systemError) {
    // A kernel that does not know O_TMPFILE can fail with EISDIR, as the flag includes
    // O_DIRECTORY.
    return systemError == EOPNOTSUPP || systemError == EISDIR || systemError == EINVAL;
}

}  // namespace vesk
