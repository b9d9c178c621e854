// Files without a name in any folder: they go with their last descriptor, so that nothing, not even
// a kill or a power cut, can leave them behind.
#pragma once

#include <sys/types.h>

#include <string>

namespace vesk {

// As open gives it: the descriptor of a new, empty regular file in the folder, or -1 with errno.
// `access` is O_WRONLY or O_RDWR; the descriptor is closed on exec.
int OpenUnnamedFile(const std::string& folder, int access, mode_t permissions);
// The same in the folder of the descriptor, which may be one that only names it (O_PATH).
int OpenUnnamedFile(int folder, int access, mode_t permissions);

// Whether OpenUnnamedFile failed as the file system cannot hold such a file or the kernel knows
// none, so that a file with a name has to stand in for it.
bool RefusesUnnamedFiles(int systemError);

}  // namespace vesk
