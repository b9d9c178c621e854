#pragma once

#include "common/Report.h"
#include "vesk/Error.h"
#include "vesk/ErrorCodes.h"

namespace vesk {

inline constexpr char kBootImageSource[] = "../../Isofs/BootImageItem";
inline constexpr ErrorOrigin kBootImageNotFAT{kBootImageSource, 225};
inline constexpr ErrorOrigin kBootImageTooLarge{kBootImageSource, 241};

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
