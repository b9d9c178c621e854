#pragma once

#include "vesk/Error.h"
#include "vesk/ErrorCodes.h"

namespace vesk {

// A warning: the image for an emulated hard disk names none of the FAT file systems.
class CBootImageItemError : public CVeskError {
public:
    CBootImageItemError(const char* sourceFile, int line)
        : CVeskError(sourceFile, line, kISO9660BootImageNotFAT) {}

    const char* GetTypeName() const override { return kISO9660ErrorType; }
    int Fatal() const override { return 0; }
    int GetErrorIcon() const override { return kWarningIcon; }
};

}  // namespace vesk
