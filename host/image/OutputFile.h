#pragma once

#include <string>

#include "pal/Posix.h"

namespace vesk {

// A file that takes its name only when it is complete. Until then it has a temporary one in the
// same folder, which neither the object's end nor an interrupt leaves behind. Whatever fails throws
// CFailure.
class COutputFile {
public:
    // Refuses a path that names anything but a regular file.
    explicit COutputFile(std::string path);
    ~COutputFile();

    // What is never written reads as zeros.
    void Write(long long offset, const unsigned char* bytes, std::size_t length);
    // Waits until the bytes are on the drive, and takes the place of an earlier file.
    void Commit();

private:
    std::string m_path;
    std::string m_temporaryPath;
    CDescriptor m_file;
};

}  // namespace vesk
