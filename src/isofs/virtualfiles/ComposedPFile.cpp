#include "isofs/virtualfiles/ComposedPFile.h"

#include <algorithm>

#include "isofs/virtualfiles/VirtualFile.h"

namespace vesk {

int ComposedPFile::AddFile(PFile* piece, long long start, long long length) {
    if (length == kWholePiece) {
        if (const int result = piece->GetLength(&length)) return result;
    }
    insert({{start, start + length}, piece});
    return 0;
}

int ComposedPFile::AppendFile(PFile* piece, long long length) {
    return AddFile(piece, Length(), length);
}

int ComposedPFile::Write(void* data, unsigned long length, unsigned long* written) {
    return Transfer(kWriting, data, length, *written);
}

int ComposedPFile::Read(void* buffer, unsigned long length, unsigned long* read) {
    return Transfer(kReading, buffer, length, *read);
}

int ComposedPFile::Transfer(Direction direction, void* buffer, unsigned long length,
                            unsigned long& count) {
    const auto operation = direction == kWriting ? &PFile::Write : &PFile::Read;
    auto* const bytes = static_cast<unsigned char*>(buffer);
    const auto advance = [&](unsigned long step) {
        count += step;
        m_position += step;
    };

    count = 0;
    const long long stop = std::min<long long>(m_position + length, Length());
    const auto [first, last] = equal_range({m_position, Length()});
    for (auto entry = first; entry != last && m_position < stop; ++entry) {
        const auto& [range, piece] = *entry;
        if (const long long gap = std::min(range.begin(), stop) - m_position; gap > 0) {
            if (direction == kWriting) return kRefused;
            std::fill_n(bytes + count, gap, 0);
            advance(gap);
            if (m_position == stop) break;
        }

        const unsigned long share = std::min(range.end(), stop) - m_position;
        unsigned long done = 0;
        if (const int result = piece->SetFilePos(kFromStart, m_position - range.begin())) {
            return result;
        }
        if (const int result = (piece->*operation)(bytes + count, share, &done)) return result;
        advance(done);
        // To go on would put the next piece's bytes where the rest of this one belongs.
        if (done < share) break;
    }
    return 0;
}

int ComposedPFile::Status() {
    for (const auto& [range, piece] : *this) {
        if (const int status = piece->Status()) return status;
    }
    return 0;
}

int ComposedPFile::GetFilePos(long long* position) {
    *position = m_position;
    return 0;
}

int ComposedPFile::SetFilePos(POSMODE mode, long long offset) {
    if (mode == kFromEnd && empty()) return kRefused;
    return MovePosition(m_position, Length(), mode, offset);
}

int ComposedPFile::CloseFile() {
    for (const auto& [range, piece] : *this) {
        if (const int result = piece->CloseFile()) return result;
    }
    return 0;
}

const char* ComposedPFile::GetName(char* buffer) { return GiveName("COMPOSEDFILE", buffer); }

int ComposedPFile::GetLength(long long* length) {
    if (empty()) return kRefused;
    *length = Length();
    return 0;
}

int ComposedPFile::SetEndOfFile() {
    if (empty()) return kRefused;
    erase({m_position, Length()});
    return 0;
}

int ComposedPFile::DeleteFile() { return kRefused; }

}  // namespace vesk
