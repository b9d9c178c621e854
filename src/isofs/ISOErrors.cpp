#include "isofs/ISOErrors.h"

#include <algorithm>
#include <cstdio>

#include "common/HostTree.h"

namespace vesk {

int CISO9660GeneratorError::copyZeroTerminatedISO9660Name(char* buffer, int length,
                                                          CFileSystemItem* item) {
    constexpr int kIndent = 2;
    constexpr int kSmallestBuffer = 5;
    if (!buffer || !item || length < kSmallestBuffer) return CopyLine("", buffer, length);

    const CEntryName name(*item, CFileSystemNameBuffer::kISO9660);
    // The indent and the terminator take 3 bytes: a length of 10 leaves 7 for the name, the
    // smallest buffer of 5 leaves 2, and a longer name is cut.
    const std::size_t count = std::min<std::size_t>(name.Bytes().size(), length - kIndent - 1);
    *std::copy_n(name.Bytes().begin(), count, std::fill_n(buffer, kIndent, ' ')) = '\0';
    return static_cast<int>(count);
}

int CISO9660ItemsError::GetDescriptionLine(int line, char* buffer, int length) const {
    if (line < 1 || line > std::ssize(m_items)) {
        return CISO9660GeneratorError::GetDescriptionLine(line, buffer, length);
    }
    return copyZeroTerminatedISO9660Name(buffer, length, m_items[line - 1]);
}

int CISO9660GeneratorDummyFirstWriteAddrError::GetDescriptionLine(int line, int detailed,
                                                                  char* buffer, int length) const {
    char text[64] = "";
    if (line == 0 && detailed) {
        std::snprintf(text, sizeof text, "First writeable address = %d (0x%08X)",
                      static_cast<int>(m_address), m_address);
    }
    return CopyLine(text, buffer, length);
}

}  // namespace vesk
