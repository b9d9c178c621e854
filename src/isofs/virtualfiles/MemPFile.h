#pragma once

#include <cstdint>

#include "vesk/DynArray.h"
#include "vesk/PFile.h"

namespace vesk {

// A file in memory, below 2 GiB, that can also be built and read in numbers and bits.
class CMemPFile : public PFile, public CDynArray<unsigned char> {
public:
    // Copies the bytes. Status tells whether that worked.
    CMemPFile(const unsigned char* data, unsigned long length);

    // Resets the status and the position, and keeps the bytes.
    void Init();

    // The clone has its own bytes and starts at position 0.
    PFile* Clone() override;
    int Write(void* data, unsigned long length, unsigned long* written) override;
    // Clears the part of the buffer that lies beyond the end, and moves by `length` in any case.
    int Read(void* buffer, unsigned long length, unsigned long* read) override;
    int Status() override { return m_status; }
    int GetFilePos(long long* position) override;
    // Flushes the bit buffer first. Goes only to a byte that exists, or with kFromEnd to the end.
    int SetFilePos(POSMODE mode, long long offset) override;
    int CloseFile() override { return 0; }
    const char* GetName(char* buffer) override;
    int GetLength(long long* length) override;
    // Not supported.
    int SetEndOfFile() override;
    int DeleteFile() override { return 0; }

    // Replaces the bytes, unless there are no new ones, and returns the status.
    virtual int SetData(const unsigned char* data, unsigned long length);

    // Bits count from the most significant one of a byte, and are 0 beyond the end.
    virtual int GetBit();
    virtual long long GetBits(unsigned int count);

    void Clear() override;
    virtual long long GetPos() { return m_position; }

    // From here on a result is 1 for success and 0 for failure.

    // A position beyond the end gives 0 but is taken.
    virtual int SetPos(long long position);

    // Each writes at the position and moves on. A file that is too short grows, with zeros.
    virtual int Add(void* data, unsigned long length);
    // Without the terminator.
    virtual int Add(char* text);
    virtual int Add(unsigned char value);
    // The lowest `count` bits. They wait in the bit buffer until their byte is full.
    virtual int AddBits(long long value, unsigned int count);
    // Completes a byte that has been begun with the bits that the file has there.
    virtual int FlushBitBuffer();
    virtual void AssertByteBoundary() {}
    // Drops the bits that wait.
    virtual void AlignByteBoundary();
    virtual int Add(std::uint16_t value, bool bigEndian);
    virtual int Add(std::uint32_t value, bool bigEndian);
    virtual int Add(long long value, bool bigEndian);
    virtual int AddRepeated(unsigned char value, unsigned int times);
    virtual int AddRepeated(std::uint16_t value, unsigned int times, bool bigEndian);
    virtual int AddRepeated(std::uint32_t value, unsigned int times, bool bigEndian);
    virtual int AddRepeated(long long value, unsigned int times, bool bigEndian);
    virtual int AddBitsRepeated(long long value, unsigned int count, unsigned int times);

    virtual int SetSize(int size);

private:
    bool Resize(unsigned long long size);
    // The bytes from the position to the end.
    unsigned long Remaining() const;
    void Skip(unsigned long length);
    bool StoredBit() const;
    int PassBit(bool bit);

    int m_status = 0;
    std::uint32_t m_position = 0;
    // The first m_bitCount bits of the byte at the position, as they were read or added.
    unsigned char m_bitBuffer = 0;
    int m_bitCount = 0;
    bool m_bitsAdded = false;
};

}  // namespace vesk
