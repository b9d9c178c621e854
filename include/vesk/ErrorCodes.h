// What IVeskError::GetTypeName and GetError answer for the errors that the plug-ins file.
#pragma once

namespace vesk {

// A text error has code 0 and brings its own lines.
inline constexpr char kTextErrorType[] = "Text";

// With the file errors, line 1 is the name of the file.
inline constexpr char kTransferErrorType[] = "TRANSFER";
enum TransferErrorCode : int {
    kTransferOpenFailed = 2,
    kTransferCloseFailed = 3,
    kTransferReadFailed = 4,
    kTransferFileEndedEarly = 5,
    kTransferCacheReadFailed = -13,
    kTransferCacheWriteFailed = -14,
    kTransferFailedAtPosition = -29,  // Described by its position on the disc.
};

inline constexpr char kISO9660ErrorType[] = "ISO9660GEN";
enum ISO9660ErrorCode : int {
    kISO9660DoubleJolietName = -3,
    kISO9660OutOfMemory = -4,
    kISO9660IllegalFileStart = -5,
    kISO9660PrepareFailed = -6,
    kISO9660GroupOverflow = -7,
    kISO9660BootImageFileIO = -8,
    kISO9660OutOfSpace = -9,
    kISO9660BootImageNotFAT = -10,    // Not fatal.
    kISO9660FirstWriteAddress = -11,  // Filed by every preparation, for the log only.
};

inline constexpr char kHFSErrorType[] = "HFSGEN";
enum HFSErrorCode : int {
    kHFSOutOfMemory = -4,
    kHFSIllegalFileStart = -5,
};

}  // namespace vesk
