#pragma once

#include "isofs/RangeMap.h"
#include "vesk/PFile.h"

namespace vesk {

// A file made of other files, each of which supplies one range of it from its own byte 0 on.
//
// The pieces belong to the caller and must outlive this object and its clones. Clones share them,
// so only one may transfer at a time. The file ends with its last piece; without any, the
// operations that need the length fail.
class ComposedPFile : public virtual PFile, public RangeMap<Range<long long>, PFile*> {
public:
    // As a piece's length: whatever its GetLength says, whose failure is then the result.
    static constexpr long long kWholePiece = 0;

    // The piece replaces whatever lay in its range.
    int AddFile(PFile* piece, long long start, long long length);
    int AppendFile(PFile* piece, long long length);

    PFile* Clone() override { return new ComposedPFile(*this); }
    // A transfer stops at a piece that fails, with that piece's result, or that takes or gives less
    // than its share. A gap between pieces reads as zeros and cannot be written.
    int Write(void* data, unsigned long length, unsigned long* written) override;
    int Read(void* buffer, unsigned long length, unsigned long* read) override;
    // That of the first piece that has failed.
    int Status() override;
    int GetFilePos(long long* position) override;
    int SetFilePos(POSMODE mode, long long offset) override;
    // Closes the pieces, up to the first that fails.
    int CloseFile() override;
    const char* GetName(char* buffer) override;
    int GetLength(long long* length) override;
    // Only shortens, and leaves the pieces themselves alone.
    int SetEndOfFile() override;
    int DeleteFile() override;

private:
    enum Direction { kReading, kWriting };

    long long Length() const { return empty() ? 0 : std::prev(end())->first.end(); }
    int Transfer(Direction direction, void* buffer, unsigned long length, unsigned long& count);

    long long m_position = 0;
};

}  // namespace vesk
