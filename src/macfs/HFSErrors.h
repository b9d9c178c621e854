// The errors of the HFS builder. A raiser files one and throws it; the volume item's Prepare and
// Write turn it into their result.
#pragma once

#include "common/Report.h"
#include "vesk/Error.h"
#include "vesk/ErrorCodes.h"
#include "vesk/FileItem.h"

namespace vesk {

inline constexpr char kHFSVolumeSource[] = "../../Macfs/macfsVol";

class CHFSGeneratorError : public CVeskError {
public:
    using CVeskError::CVeskError;

    const char* GetTypeName() const override { return kHFSErrorType; }
};

// A file insists on a sector of its own choice.
class CHFSGeneratorIllegalFileStartError : public CHFSGeneratorError {
public:
    CHFSGeneratorIllegalFileStartError(const char* sourceFile, int line, CFileSystemItem* /*item*/)
        : CHFSGeneratorError(sourceFile, line, kHFSIllegalFileStart) {}

    int Fatal() const override { return 1; }
    int GetErrorIcon() const override { return kErrorIcon; }
};

class CHFSGeneratorOutOfMemoryError : public CHFSGeneratorError {
public:
    CHFSGeneratorOutOfMemoryError(const char* sourceFile, int line)
        : CHFSGeneratorError(sourceFile, line, kHFSOutOfMemory) {}

    int Fatal() const override { return 1; }
    int GetErrorIcon() const override { return kErrorIcon; }
};

// Ends the preparation of a tree that HFS cannot hold, with a text error that names the limit.
[[noreturn]] inline void RefuseTree(const std::string& limit, CItem& itemAtFault,
                                    ErrorOrigin origin) {
    throw CHFSGeneratorError(origin.source, origin.line, ReportFailure(limit, itemAtFault, origin));
}

}  // namespace vesk
