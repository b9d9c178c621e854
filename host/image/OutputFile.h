#pragma once

#include <string>

#include "pal/Posix.h"

namespace vesk {

// A file that takes its name only when it is complete. Until then it has no name at all, so that
// not even a kill or a power cut can leave it behind. Where the file system cannot hold a file
// without a name, it has a temporary one in the same folder, which neither the object's end nor an
// interrupt leaves behind. Whatever fails throws CFailure.
class COutputFile {
public:
    // Refuses a path that names anything but a regular file, or whose folder cannot take a file.
    // A folder that may be written to and searched but not read, such as a drop box, takes it.
    explicit COutputFile(std::string path);
    ~COutputFile();

    // What is never written reads as zeros.
    void Write(long long offset, const unsigned char* bytes, std::size_t length);
    // Takes the place of an earlier file, and returns once the bytes and the name are on the drive.
    // The file takes the earlier one's permissions and, where this user may set it, its group;
    // without it, another group gets what everybody gets. Replacing one takes a temporary name for
    // a moment, as a link cannot take the place of a file; a kill in that moment leaves the
    // complete file behind under it.
    void Commit();

private:
    void OpenNamed();
    bool TakeAccessOfEarlier();
    void GiveName(bool replaces);
    bool LinkTo(const std::string& path) const;
    void SyncName();

    std::string m_path;
    std::string m_temporaryPath;  // Empty while the file has no name.
    CDescriptor m_folder;         // Not open where the folder cannot be read.
    CDescriptor m_file;
};

}  // namespace vesk
