#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vesk/Error.h"
#include "vesk/ErrorCodes.h"

namespace vesk {

// An error that is nothing but its text, with code 0.
class CTextError : public CVeskError {
public:
    // The text is cut into lines at each newline. With `displayFlag` they are given out only to a
    // caller that asks for detail. A null `threadName` stands for the calling thread.
    CTextError(const char* text, const char* sourceFile, int line, int displayFlag,
               const char* threadName, int fatal, unsigned int reserved = 0);

    using CVeskError::GetDescriptionLine;
    const char* GetTypeName() const override { return kTextErrorType; }
    int GetDescriptionLine(int line, int detailed, char* buffer, int length) const override;
    int GetDescriptionLine(int line, char* buffer, int length) const override;
    const char* GetThreadName() const override;

private:
    std::vector<std::string> m_lines;
    int displayFlag;
    std::optional<std::string> m_threadName;
};

// A failure while data is transferred, at a position on the disc if one is known.
class CTransferError : public CVeskError {
public:
    CTransferError(const char* sourceFile, int line, int code, std::int32_t position = -1)
        : CVeskError(sourceFile, line, code), m_position(position) {}

    using CVeskError::GetDescriptionLine;
    const char* GetTypeName() const override { return kTransferErrorType; }
    // Line 0 only. Returns the whole line's length even if the buffer cuts it.
    int GetDescriptionLine(int line, char* buffer, int length) const override;

private:
    std::int32_t m_position;
};

// A failure of one file, which line 1 names.
class CTransferFileError : public CTransferError {
public:
    CTransferFileError(const char* sourceFile, int line, int code, unsigned long systemCode,
                       const char* fileName);

    using CTransferError::GetDescriptionLine;
    int GetDescriptionLine(int line, char* buffer, int length) const override;
    int GetErrorIcon() const override { return kWarningIcon; }
    unsigned long GetSystemCode() const { return m_systemCode; }

private:
    unsigned long m_systemCode;
    std::string m_fileName;
};

}  // namespace vesk
