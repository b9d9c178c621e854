#pragma once

#include <sys/stat.h>

#include <functional>
#include <optional>
#include <string>

#include "host/image/AccessList.h"
#include "host/image/ReplacementAccess.h"
#include "pal/Posix.h"

namespace vesk {

// A file that takes its name only when it is complete. Until then it has no name at all, so that
// not even a kill or a power cut can leave it behind. Where the file system cannot hold a file
// without a name, it has a temporary one in the same folder, which neither the object's end nor an
// interrupt leaves behind, and which nobody but this user may open (0600) until it is complete.
// Whatever fails throws CFailure.
class COutputFile {
public:
    // Refuses a path that names anything but a regular file, or whose folder cannot take a file,
    // and an earlier file that this user may not replace there: one that the user may not write,
    // another user's in a sticky folder (for root too), an immutable or append-only one, one in an
    // append-only folder, or one mounted on the folder. A folder that may be written to and
    // searched but not read, such as a drop box, takes it. The folder is opened once, and
    // `checkFolder` gets its descriptor before anything is made in it: the file is named in that
    // folder, whatever becomes of the links on the path meanwhile, or not at all. What is at the
    // name, nothing or which file, and who may do what with it, is settled here.
    COutputFile(std::string path, const std::function<void(int folder)>& checkFolder);
    ~COutputFile();

    // The folder that takes the file, open as long as this object. It can be looked at and named
    // from, but not read.
    int Folder() const { return m_folder; }

    // What is never written reads as zeros.
    void Write(long long offset, const unsigned char* bytes, std::size_t length);
    // Takes the place of the earlier file, and returns once the bytes and the name are on the
    // drive. The file takes the earlier one's permissions and access control list, or none where
    // it had none, never its set-user-ID, set-group-ID or sticky bit, and, where this user may set
    // them, its group and its owner; where it cannot have both, nobody may do more with it than
    // with the earlier file. Without an earlier file it gets the permissions and the list of any
    // new file in the folder. Where the name holds anything but what it held at the start, the
    // file is refused, and what is there is left alone. Replacing a file takes a temporary name
    // for a moment, as a link cannot take the place of a file; a kill in that moment leaves the
    // complete file behind under it.
    void Commit();

private:
    // What had the name at the start.
    struct Earlier {
        dev_t device;
        ino_t inode;
        struct timespec change;
        FileAccess access;
        mode_t ownAccess;  // What this user could do with it: read 4, write 2, execute 1.
    };

    void OpenStandIn();
    std::optional<struct stat> StatusAtName() const;
    bool IsEarlier(const struct stat& status) const;
    bool HasAccessOfEarlier(const std::string& name) const;
    void Settle();
    void CheckMayReplace(const struct stat& earlier) const;
    void CheckMayWrite() const;
    void CheckIsNoMountPoint() const;
    void CheckFolderTakesIt() const;
    [[noreturn]] void RefuseChangedName() const;
    [[noreturn]] void RefuseName(int systemError) const;
    void GiveAccessOfEarlier();
    void GiveAccess(const FileAccess& access);
    void SetPermissions(mode_t permissions, const std::string& what);
    void PlaceNew();
    void Replace();
    bool LinkTo(const std::string& name) const;
    void SyncName();

    std::string m_path;
    std::string m_name;           // In the folder.
    std::string m_temporaryName;  // In the folder; empty while the file has no name.
    // What a new file gets here, for a stand-in that was made private in its place.
    struct Access {
        mode_t permissions;
        std::optional<AccessList> list;
    };
    std::optional<Access> m_ordinaryAccess;
    std::optional<Earlier> m_earlier;
    CDescriptor m_folder;
    CDescriptor m_file;
};

}  // namespace vesk
