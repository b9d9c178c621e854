#pragma once

#include <cstddef>

namespace vesk {

// Says on which drive a file or a track lies.
struct CDriveLocator {
    static constexpr int kUnknownDrive = 3;

    int kind = kUnknownDrive;
    int value = 0;
};

struct CUnknownDrive : CDriveLocator {};

// A random-access file. Operations that return int give 0 for success and otherwise an error code,
// which for a file of the system is its errno. One thread at a time may use an object.
class PFile {
public:
    enum POSMODE : int {
        kNoMove = 0,
        kFromStart = 1,
        kFromEnd = 2,  // The new position is length + offset.
        kFromCurrent = 3,
    };

    // The room that a caller of GetName provides, terminator included.
    static constexpr std::size_t kNameBufferSize = 4096;

    virtual ~PFile() = default;

    // A new object for the same file, owned by the caller.
    virtual PFile* Clone() = 0;
    virtual int Write(void* data, unsigned long length, unsigned long* written) = 0;
    // May deliver less than `length`. Success with a count of 0 is the end of the file.
    virtual int Read(void* buffer, unsigned long length, unsigned long* read) = 0;
    // The result of the last operation.
    virtual int Status() = 0;
    virtual int GetFilePos(long long* position) = 0;
    virtual int SetFilePos(POSMODE mode, long long offset) = 0;
    virtual int CloseFile() = 0;
    // Copies the name, cut to fit kNameBufferSize, and returns the buffer, which may be null.
    virtual const char* GetName(char* buffer) = 0;
    virtual int GetLength(long long* length) = 0;
    // Makes the file end at the current position.
    virtual int SetEndOfFile() = 0;
    virtual int DeleteFile() = 0;
    virtual CUnknownDrive GetDrive() { return {}; }
};

}  // namespace vesk
