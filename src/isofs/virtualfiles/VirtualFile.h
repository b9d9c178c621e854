// What the files that exist on no drive have in common.
#pragma once

#include <cstring>

#include "vesk/PFile.h"

namespace vesk {

// The result of an operation that a virtual file does not support, or not with those arguments.
inline constexpr int kRefused = -1;

// PFile::GetName for a name that is a short literal.
inline const char* GiveName(const char* name, char* buffer) {
    return buffer ? std::strcpy(buffer, name) : nullptr;
}

// PFile::SetFilePos without a range check.
inline int MovePosition(long long& position, long long length, PFile::POSMODE mode,
                        long long offset) {
    switch (mode) {
        case PFile::kNoMove:
            return 0;
        case PFile::kFromStart:
            position = offset;
            return 0;
        case PFile::kFromEnd:
            position = length + offset;
            return 0;
        case PFile::kFromCurrent:
            position += offset;
            return 0;
    }
    return kRefused;
}

}  // namespace vesk
