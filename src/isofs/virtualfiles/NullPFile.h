#pragma once

#include "vesk/PFile.h"

namespace vesk {

// A run of zeros that takes no memory. Every read and write succeeds in full, whatever the length,
// and leaves the position where it is; what is written is dropped.
class NullPFile : public PFile {
public:
    explicit NullPFile(long long length) : m_length(length) {}

    PFile* Clone() override { return new NullPFile(*this); }
    int Write(void* data, unsigned long length, unsigned long* written) override;
    int Read(void* buffer, unsigned long length, unsigned long* read) override;
    int Status() override { return 0; }
    int GetFilePos(long long* position) override;
    int SetFilePos(POSMODE mode, long long offset) override;
    int CloseFile() override { return 0; }
    const char* GetName(char* buffer) override;
    int GetLength(long long* length) override;
    int SetEndOfFile() override;
    int DeleteFile() override { return 0; }

private:
    long long m_length;
    long long m_position = 0;
};

}  // namespace vesk
