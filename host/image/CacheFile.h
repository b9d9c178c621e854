#pragma once

#include <cerrno>
#include <memory>
#include <string>

#include "pal/Posix.h"
#include "vesk/PFile.h"

namespace vesk {

// The file into which the caching pass copies, in $TMPDIR or else /tmp. It has no name, so that
// nothing can leave it behind; only where the file system cannot hold a file without a name does it
// have one, which it loses as soon as it is open. It goes with the last of the object and its
// clones, and is never closed before: it could not be opened again.
class CCacheFile final : public PFile {
public:
    // Throws CFailure.
    CCacheFile();

    // Has a position of its own.
    PFile* Clone() override { return new CCacheFile(*this); }
    // Writes all or fails, and leaves the reason in errno too.
    int Write(void* data, unsigned long length, unsigned long* written) override;
    int Read(void* buffer, unsigned long length, unsigned long* read) override;
    int Status() override { return m_status; }
    int GetFilePos(long long* position) override;
    int SetFilePos(POSMODE mode, long long offset) override;
    int CloseFile() override { return m_status = 0; }
    // The folder, as the file has no name of its own.
    const char* GetName(char* buffer) override;
    int GetLength(long long* length) override;
    int SetEndOfFile() override;
    int DeleteFile() override { return m_status = EBADF; }

private:
    // For the result of a call that gives -1 and errno on failure.
    int SetStatusFrom(long long systemResult);

    std::string m_folder;
    std::shared_ptr<const CDescriptor> m_file;
    long long m_position = 0;
    int m_status = 0;
};

}  // namespace vesk
