#pragma once

#include <memory>
#include <vector>

#include "vesk/PFile.h"

namespace vesk {

// A copy of some bytes, and where in a file they belong.
class CPatch {
public:
    // Thrown by both constructors when there is no memory for the bytes.
    struct EX_PATCH {};

    CPatch(long long offset, const unsigned char* data, unsigned long count);
    CPatch(const CPatch& other);
    CPatch(CPatch&&) = default;

    const unsigned char* GetPatch(long long* offset, unsigned long* count) const;

private:
    std::vector<unsigned char> m_bytes;
    long long m_offset;
};

// Another file as it would read with patches laid over it. It refuses to write or delete that file,
// and passes every other operation on to it.
class CPatchPFile : public PFile {
public:
    // The base must outlive this object.
    explicit CPatchPFile(PFile* base) : m_base(base) {}
    // The copy owns a clone of the base. Throws CPatch::EX_PATCH if anything cannot be copied.
    CPatchPFile(const CPatchPFile& other);

    // Where patches overlap, the later one wins. Returns 1, or 0 if there is no memory.
    int AddPatch(long long offset, const unsigned char* data, unsigned long count);

    // Null if anything cannot be copied.
    PFile* Clone() override;
    int Write(void* data, unsigned long length, unsigned long* written) override;
    int Read(void* buffer, unsigned long length, unsigned long* read) override;
    int Status() override { return m_base->Status(); }
    int GetFilePos(long long* position) override { return m_base->GetFilePos(position); }
    int SetFilePos(POSMODE mode, long long offset) override {
        return m_base->SetFilePos(mode, offset);
    }
    int CloseFile() override { return m_base->CloseFile(); }
    const char* GetName(char* buffer) override { return m_base->GetName(buffer); }
    int GetLength(long long* length) override { return m_base->GetLength(length); }
    int SetEndOfFile() override { return m_base->SetEndOfFile(); }
    int DeleteFile() override;

private:
    std::unique_ptr<PFile> m_clonedBase;
    PFile* m_base;
    std::vector<CPatch> m_patches;
};

}  // namespace vesk
