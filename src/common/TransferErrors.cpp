#include "common/TransferErrors.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/Msf.h"

namespace vesk {

CTextError::CTextError(const char* text, const char* sourceFile, int line, int displayFlag,
                       const char* threadName, int fatal, unsigned int /*reserved*/)
    : CVeskError(sourceFile, line, 0), displayFlag(displayFlag) {
    CVeskError::SetFatal(fatal);
    if (threadName) m_threadName = threadName;
    // The text "a\n" gives two lines, "a" and an empty one; an empty text gives one empty line and
    // a null text none.
    while (text) {
        const char* newline = std::strchr(text, '\n');
        m_lines.emplace_back(text, newline ? newline - text : std::strlen(text));
        text = newline ? newline + 1 : nullptr;
    }
}

int CTextError::GetDescriptionLine(int line, int detailed, char* buffer, int length) const {
    const bool exists = line >= 0 && line < static_cast<int>(m_lines.size());
    const bool shown = detailed || !displayFlag;
    return CopyLine(exists && shown ? m_lines[line].c_str() : "", buffer, length);
}

int CTextError::GetDescriptionLine(int line, char* buffer, int length) const {
    return GetDescriptionLine(line, 0, buffer, length);
}

const char* CTextError::GetThreadName() const {
    return m_threadName ? m_threadName->c_str() : CVeskError::GetThreadName();
}

int CTransferError::GetDescriptionLine(int line, char* buffer, int length) const {
    char text[256] = "";
    // A result of 0 from the base counts as no text for this code, and only then is one composed
    // here.
    if (line == 0 && CVeskError::GetDescriptionLine(0, text, sizeof text) == 0) {
        if (GetError() == kTransferFailedAtPosition) {
            // An unknown position of -1 shows as 00:00.00. No two-second offset is added: 4575
            // frames give 01:01.00.
            const std::int32_t frames = std::max(m_position, 0);
            std::snprintf(text, sizeof text, ">>> %02d:%02d.%02d <<<", frames / kFramesPerMinute,
                          frames % kFramesPerMinute / kFramesPerSecond, frames % kFramesPerSecond);
        } else {
            std::snprintf(text, sizeof text, "%d %s", GetError(), "Unknown error");
        }
    }
    CopyLine(text, buffer, length);
    return static_cast<int>(std::strlen(text));
}

CTransferFileError::CTransferFileError(const char* sourceFile, int line, int code,
                                       unsigned long systemCode, const char* fileName)
    : CTransferError(sourceFile, line, code),
      m_systemCode(systemCode),
      m_fileName(fileName ? fileName : "") {}

int CTransferFileError::GetDescriptionLine(int line, char* buffer, int length) const {
    if (line != 1) return CTransferError::GetDescriptionLine(line, buffer, length);

    std::string indented;
    for (const char c : m_fileName) {
        indented += c;
        // A name of "a\nb" becomes "a\n\tb", so its second part is indented under the first.
        if (c == '\n') indented += '\t';
    }
    return CopyLine(indented.c_str(), buffer, length);
}

}  // namespace vesk
