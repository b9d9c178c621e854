#include "vesk/Error.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <ctime>
#include <string_view>

#include "vesk/ErrorCodes.h"
#include "vesk/Thread.h"

namespace vesk {
namespace {

struct Sentence {
    std::string_view type;
    int code;
    const char* text;
};

constexpr Sentence kSentences[] = {
    {kTransferErrorType, kTransferOpenFailed,
     "A file cannot be opened; check that it exists and that you may read it"},
    {kTransferErrorType, kTransferCloseFailed,
     "A file cannot be closed; check the drive that holds it"},
    {kTransferErrorType, kTransferReadFailed,
     "A file cannot be read; check the drive that holds it, and that nothing is changing it"},
    {kTransferErrorType, kTransferFileEndedEarly,
     "A file has become shorter since the image was prepared; try again when nothing changes it"},
    {kTransferErrorType, kTransferCacheReadFailed,
     "The cache file ends early; try again, or do without the cache"},
    {kTransferErrorType, kTransferCacheWriteFailed,
     "The cache file cannot be written; make room for it in TMPDIR (by default /tmp), or do "
     "without the cache"},
    {kISO9660ErrorType, kISO9660DoubleJolietName,
     "Two items of one folder have the same Joliet name; rename one of them"},
    {kISO9660ErrorType, kISO9660OutOfMemory,
     "There is no memory or no free sector left for the ISO 9660 volume; use fewer files"},
    {kISO9660ErrorType, kISO9660IllegalFileStart,
     "A file is fixed at a place that the ISO 9660 volume cannot give it; add the file anew"},
    {kISO9660ErrorType, kISO9660PrepareFailed,
     "The ISO 9660 volume cannot be prepared; mend what the other errors name, or make it smaller"},
    {kISO9660ErrorType, kISO9660GroupOverflow,
     "An interleaved group has more than 16 files; choose a smaller gap or a larger unit"},
    {kISO9660ErrorType, kISO9660BootImageFileIO,
     "The boot image cannot be read; check that it exists, is not empty and that you may read it"},
    {kISO9660ErrorType, kISO9660OutOfSpace,
     "There is no room for the boot image; choose a smaller one"},
    {kISO9660ErrorType, kISO9660BootImageNotFAT,
     "The file system of the boot image is not recognised, so the disc may not boot; "
     "hard-disk emulation expects FAT12, FAT16 or FAT32"},
    {kHFSErrorType, kHFSOutOfMemory,
     "There is no memory left for the HFS volume; close other programs and try again"},
    {kHFSErrorType, kHFSIllegalFileStart,
     "A file is fixed at a sector, which an HFS volume does not allow; let it be placed freely"},
};

const char* SentenceFor(std::string_view type, int code) {
    for (const Sentence& sentence : kSentences) {
        if (sentence.type == type && sentence.code == code) return sentence.text;
    }
    return "";
}

COrdinalNumber NextOrdinalNumber() {
    static std::atomic<unsigned int> last;
    return COrdinalNumber(++last);
}

}  // namespace

CVeskError::CVeskError(const char* sourceFile, int line, int code)
    : m_ordinal(NextOrdinalNumber()),
      m_time(std::time(nullptr)),
      m_sourceFile(sourceFile ? sourceFile : ""),
      m_line(line),
      m_code(code) {
    CopyLine(MyVeskThread()->GetName(), m_threadName, sizeof m_threadName);
}

int CVeskError::GetDescriptionLine(int line, int detailed, char* buffer, int length,
                                   bool /*translate*/) const {
    return GetDescriptionLine(line, detailed, buffer, length);
}

int CVeskError::GetDescriptionLine(int line, int /*detailed*/, char* buffer, int length) const {
    return GetDescriptionLine(line, buffer, length);
}

int CVeskError::GetDescriptionLine(int line, char* buffer, int length) const {
    return CopyLine(line == 0 ? SentenceFor(GetTypeName(), m_code) : "", buffer, length);
}

int CVeskError::CopyLine(const char* text, char* buffer, int length) {
    if (!buffer || length <= 0) return 0;
    const std::size_t count = std::min<std::size_t>(std::strlen(text), length - 1);
    std::copy_n(text, count, buffer);
    buffer[count] = '\0';
    return static_cast<int>(count);
}

}  // namespace vesk
