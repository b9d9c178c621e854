// The errors of the ISO 9660 builder.
#pragma once

#include <cstdint>
#include <vector>

#include "common/Report.h"
#include "vesk/Error.h"
#include "vesk/ErrorCodes.h"
#include "vesk/FileItem.h"

namespace vesk {

inline constexpr char kISOSource[] = "../../Isofs/isofs";

class CISO9660GeneratorError : public CVeskError {
public:
    using CVeskError::CVeskError;

    const char* GetTypeName() const override { return kISO9660ErrorType; }

protected:
    // Stores two spaces and as much of the item's ISO name as fits, and returns how much did.
    static int copyZeroTerminatedISO9660Name(char* buffer, int length, CFileSystemItem* item);
};

// An error that its code says all about.
template <ISO9660ErrorCode Code>
class CISO9660CodeError : public CISO9660GeneratorError {
public:
    CISO9660CodeError(const char* sourceFile, int line)
        : CISO9660GeneratorError(sourceFile, line, Code) {}
};

using CISO9660GeneratorOutOfMemoryError = CISO9660CodeError<kISO9660OutOfMemory>;
using CISO9660GeneratorPrepareFailedError = CISO9660CodeError<kISO9660PrepareFailed>;
using CISO9660GeneratorBootImageFileIOError = CISO9660CodeError<kISO9660BootImageFileIO>;
using CISO9660GeneratorOutOfSpaceError = CISO9660CodeError<kISO9660OutOfSpace>;

// An error whose lines from 1 on name items. They are not owned and must outlive the object.
class CISO9660ItemsError : public CISO9660GeneratorError {
public:
    using CISO9660GeneratorError::GetDescriptionLine;
    int GetDescriptionLine(int line, char* buffer, int length) const override;

protected:
    CISO9660ItemsError(const char* sourceFile, int line, int code,
                       std::initializer_list<CFileSystemItem*> items)
        : CISO9660GeneratorError(sourceFile, line, code), m_items(items) {}

private:
    std::vector<CFileSystemItem*> m_items;
};

class CISO9660GeneratorIllegalFileStartError : public CISO9660ItemsError {
public:
    CISO9660GeneratorIllegalFileStartError(const char* sourceFile, int line, CFileSystemItem* item)
        : CISO9660ItemsError(sourceFile, line, kISO9660IllegalFileStart, {item}) {}
};

class CISO9660GeneratorGroupOverflowError : public CISO9660ItemsError {
public:
    CISO9660GeneratorGroupOverflowError(const char* sourceFile, int line, CFileSystemItem* item)
        : CISO9660ItemsError(sourceFile, line, kISO9660GroupOverflow, {item}) {}
};

class CISO9660GeneratorDoubleJolietNameError : public CISO9660ItemsError {
public:
    CISO9660GeneratorDoubleJolietNameError(const char* sourceFile, int line, int code,
                                           CFileSystemItem* first, CFileSystemItem* second)
        : CISO9660ItemsError(sourceFile, line, code, {first, second}) {}
};

// No failure: it tells the log where the session starts.
class CISO9660GeneratorDummyFirstWriteAddrError : public CISO9660GeneratorError {
public:
    CISO9660GeneratorDummyFirstWriteAddrError(const char* sourceFile, int line,
                                              std::uint32_t address)
        : CISO9660GeneratorError(sourceFile, line, kISO9660FirstWriteAddress), m_address(address) {}

    using CISO9660GeneratorError::GetDescriptionLine;
    int GetDescriptionLine(int line, int detailed, char* buffer, int length) const override;
    int Fatal() const override { return 0; }

private:
    std::uint32_t m_address;
};

// Files an error of that class and returns its code.
template <typename Error, typename... Details>
int ReportISOError(ErrorOrigin origin, Details... details) {
    const Error error(origin.source, origin.line, details...);
    ERRAdd(error);
    return error.GetError();
}

inline int ReportISOOutOfMemory(ErrorOrigin origin) {
    return ReportISOError<CISO9660GeneratorOutOfMemoryError>(origin);
}

}  // namespace vesk
