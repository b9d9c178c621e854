#pragma once

#include <sys/stat.h>

#include <functional>
#include <optional>
#include <string>

#include "host/Program.h"
#include "host/image/AccessList.h"
#include "host/image/ReplacementAccess.h"
#include "pal/Posix.h"

namespace vesk {

// A file that takes its name only when it is complete. Until then it has no name at all, so that
// not even a kill or a power cut can leave it behind. Where the file system cannot hold a file
// without a name, it has a temporary one in the same folder, which neither the object's end nor an
// interrupt leaves behind while it holds this file, and which nobody but this user may open (0600)
// until it is complete, on a file system that keeps the modes that it is given.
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
    // name, nothing or which file, and who may do what with it, is settled here; a name that holds
    // another file, or none, once that is done is refused. So is an earlier file whose image
    // would let anybody do more with it on a file system that refuses every change of mode.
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
    // new file in the folder. Where the file system gives every file a mode of its own and does
    // not change it, the file keeps that mode, as one that cp makes there, and does not replace a
    // file with which somebody could do less than with it. Where the name holds anything but what
    // it held at the start, the file is refused, and what is there is left alone. Replacing a file
    // takes a temporary name for a moment, as a link cannot take the place of a file; a kill in
    // that moment leaves the complete file behind under it, and one just after the swap the
    // earlier file, with its own access. Another file that takes the temporary name meanwhile does
    // not get the name: the file is refused, the earlier one keeps the name, and the other stays
    // where it was put. Only where the file system can neither swap two names nor keep a taken one
    // can such a file, in the instant before the last rename, get the name, which the failure then
    // says. Nothing is ever removed but this file and the earlier one.
    void Commit();

private:
    // Which file a name holds.
    struct Identity {
        dev_t device;
        ino_t inode;
        bool operator==(const Identity&) const = default;
    };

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
    bool HasAccessOfEarlier(const struct stat& status, const std::optional<AccessList>& list) const;
    void Settle();
    bool HoldsStill(const struct stat& status) const;
    void LookAt(const struct stat& status);
    [[noreturn]] void RefuseChangedWhileLooked(const struct stat& looked) const;
    void CheckMayReplace(const struct stat& earlier) const;
    void CheckMayWrite() const;
    void CheckIsNoMountPoint() const;
    void CheckFolderTakesIt() const;
    [[noreturn]] void RefuseChangedName() const;
    [[noreturn]] void RefuseName(int systemError) const;
    void GiveAccessOfEarlier();
    void GiveAccess(const FileAccess& access);
    void SetPermissions(mode_t permissions, const std::string& what);
    bool KeepsItsOwnModes(int systemError) const;
    void CheckModeCanBeKept() const;
    void CheckLetsNoMoreIn() const;
    void PlaceNew();
    void Replace();
    bool LinkTo(const std::string& name) const;
    void SyncName();
    std::optional<Identity> IdentityAt(const std::string& name) const;
    Identity EarlierIdentity() const;
    std::string TemporaryPath() const;
    void CheckTemporaryNameHoldsFile();
    bool NameHoldsFile() const;
    [[noreturn]] void RefuseTakenTemporaryName();
    [[noreturn]] void RefuseTakenName() const;
    [[noreturn]] void SwapBackTakenName();
    void CheckSwappedOutIsEarlier();
    [[noreturn]] void FailOnceNamed(const CFailure& failure);
    void RemoveEarlier();
    void RemoveStandIn();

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
    Identity m_identity = {};    // Of m_file.
    std::string m_otherStandIn;  // What an interrupt says where another file has taken its name.
};

}  // namespace vesk
