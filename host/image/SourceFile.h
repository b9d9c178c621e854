#pragma once

#include <sys/stat.h>

#include <ctime>
#include <memory>

#include "pal/Posix.h"
#include "vesk/PFile.h"

namespace vesk {

// A file as it was when the image was laid out.
struct ScannedFile {
    // The path must outlive the record. Anything but a regular file has length 0.
    ScannedFile(const char* path, const struct stat& status);

    const char* path;
    long long length;
    std::timespec modified;
    mode_t mode;
    bool wasReadInFull = false;
};

// The contents of a scanned file, for reading only. It reads ahead, so small reads are cheap.
//
// The builders go by the scanned length and cannot tell that a file has changed. So the read that
// reaches the end fails unless the file is still as it was. The first failure stands, and is filed
// with its reason in the calling thread's error list.
class CSourceFile final : public PFile {
public:
    // Opens the file, without following a link. A read after CloseFile opens it again.
    explicit CSourceFile(ScannedFile& file);

    PFile* Clone() override { return new CSourceFile(m_file); }
    int Write(void*, unsigned long, unsigned long*) override { return EBADF; }
    int Read(void* buffer, unsigned long length, unsigned long* read) override;
    int Status() override { return m_failure; }
    int GetFilePos(long long* position) override;
    int SetFilePos(POSMODE mode, long long offset) override;
    int CloseFile() override;
    const char* GetName(char* buffer) override;
    int GetLength(long long* length) override;
    int SetEndOfFile() override { return EBADF; }
    int DeleteFile() override { return EBADF; }

private:
    // Each gives false if it has failed.
    bool Open();
    bool ReadAhead();
    bool Fetch(unsigned char* buffer, std::size_t length);
    bool CheckUnchanged();
    bool FailWith(int systemError);
    bool FailAsChanged(const char* how);

    ScannedFile& m_file;
    CDescriptor m_descriptor;
    int m_failure = 0;
    long long m_position = 0;
    long long m_fetchedWithoutGap = 0;

    std::unique_ptr<unsigned char[]> m_ahead;  // The bytes from m_aheadStart up to m_aheadEnd.
    long long m_aheadStart = 0;
    long long m_aheadEnd = 0;
};

}  // namespace vesk
