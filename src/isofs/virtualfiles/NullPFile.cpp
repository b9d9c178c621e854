#include "isofs/virtualfiles/NullPFile.h"

#include <algorithm>

#include "isofs/virtualfiles/VirtualFile.h"

namespace vesk {

int NullPFile::Write(void* /*data*/, unsigned long length, unsigned long* written) {
    *written = length;
    return 0;
}

int NullPFile::Read(void* buffer, unsigned long length, unsigned long* read) {
    std::fill_n(static_cast<unsigned char*>(buffer), length, 0);
    *read = length;
    return 0;
}

int NullPFile::GetFilePos(long long* position) {
    *position = m_position;
    return 0;
}

int NullPFile::SetFilePos(POSMODE mode, long long offset) {
    return MovePosition(m_position, m_length, mode, offset);
}

const char* NullPFile::GetName(char* buffer) { return GiveName("NULLFILE", buffer); }

int NullPFile::GetLength(long long* length) {
    *length = m_length;
    return 0;
}

int NullPFile::SetEndOfFile() {
    m_length = m_position;
    return 0;
}

}  // namespace vesk
