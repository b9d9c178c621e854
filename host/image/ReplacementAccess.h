// What a file that takes the place of another may let its users do.
#pragma once

#include <sys/types.h>

#include <optional>

#include "host/image/AccessList.h"

namespace vesk {

// Who may do what with a file.
struct FileAccess {
    uid_t owner;
    gid_t group;
    mode_t permissions;              // Read, write and execute of owner, group and everybody.
    std::optional<AccessList> list;  // None where the permissions say it all.
};

// The access of a file of `owner` and `group` that takes the place of `earlier`, such that nobody
// can do more with it than with the earlier file, whichever class they fall into on either, and
// whatever groups they are in. Where both are the earlier ones, that is the earlier access itself.
// `ownerAccess` is what `owner` could do with the earlier file (read 4, write 2, execute 1). A list
// stays a list and names whom it named.
FileAccess AccessOfReplacement(const FileAccess& earlier, uid_t owner, gid_t group,
                               mode_t ownerAccess);

}  // namespace vesk
