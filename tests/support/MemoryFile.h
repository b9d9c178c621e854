#pragma once

#include <memory>
#include <optional>
#include <string>

#include "support/Bytes.h"
#include "vesk/PFile.h"

namespace vesk::test {

// The ways in which a file can misbehave.
struct FileFaults {
    int status = 0;                    // Not 0: the file could not be opened.
    std::optional<long long> failsAt;  // Reading and writing fail from this offset on.
    unsigned long largestRead = ~0UL;  // Longer reads deliver only so much.
    bool closeFails = false;
    bool lengthFails = false;
};

// A file over bytes that its clones share. It leaves alone the part of a buffer that it does not
// fill, as a host's file may.
class MemoryFile : public PFile {
public:
    explicit MemoryFile(Bytes bytes = {}, FileFaults faults = {});
    MemoryFile(std::shared_ptr<Bytes> bytes, FileFaults faults, std::string name);

    const Bytes& Contents() const { return *m_bytes; }

    PFile* Clone() override { return new MemoryFile(*this); }
    int Write(void* data, unsigned long length, unsigned long* written) override;
    int Read(void* buffer, unsigned long length, unsigned long* read) override;
    int Status() override { return faults.status; }
    int GetFilePos(long long* position) override;
    int SetFilePos(POSMODE mode, long long offset) override;
    int CloseFile() override;
    const char* GetName(char* buffer) override;
    int GetLength(long long* length) override;
    int SetEndOfFile() override;
    int DeleteFile() override;

    FileFaults faults;

private:
    std::shared_ptr<Bytes> m_bytes;
    std::string m_name;
    long long m_position = 0;
};

}  // namespace vesk::test
