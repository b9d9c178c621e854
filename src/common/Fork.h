// Reading the contents of the host's files.
#pragma once

#include <memory>
#include <string>

#include "common/Report.h"
#include "vesk/FileItem.h"

namespace vesk {

// The length as the host reports it: -1 may stand for no resource fork.
inline long long LengthOfFork(CFileItem& item, ForkType fork) {
    return fork == kDataFork ? item.dataLength() : item.rsrcLength();
}

inline std::int32_t& StartOfFork(CFileSystemItem& item, ForkType fork) {
    return *(fork == kDataFork ? item.dataStartSec() : item.rsrcStartSec());
}

// Null if the host has none. The caller closes it.
inline std::unique_ptr<PFile> FileOfFork(CFileItem& item, ForkType fork) {
    return std::unique_ptr<PFile>(fork == kDataFork ? item.GetPFile() : item.GetRsrcPFile());
}

std::string NameOf(PFile& file);
// What an error calls a fork: its file's name, or the item's if there is no file or no such name.
std::string NameOfFile(PFile* file, CItem& item);

// Reads until `length` bytes have come, the file ends or a read fails, and returns the result of
// the last read. What did not come is zero in the buffer; `got` counts the rest.
int ReadFully(PFile& file, unsigned char* buffer, unsigned long length, unsigned long& got);

// One fork from its start, for a builder whose image must keep its shape whatever the file does.
// The first thing to go wrong files one CTransferFileError that names the file, and from there on
// the fork reads as zeros.
class CForkReader {
public:
    enum State { kGood, kNoFile, kOpenFailed, kReadFailed, kEndedEarly };

    // The errors it files carry `origin`, the source and line of the builder that reads.
    CForkReader(CFileItem& item, ForkType fork, ErrorOrigin origin);
    // Closes the file. A failure to do so is reported too.
    ~CForkReader();

    // Always fills the buffer. Ask for no more than the fork's announced length.
    State Read(unsigned char* buffer, unsigned long length);
    State GetState() const { return m_state; }

private:
    void Fail(State state, TransferErrorCode code, unsigned long systemCode);

    CFileItem& m_item;
    ErrorOrigin m_origin;
    std::unique_ptr<PFile> m_file;
    State m_state = kGood;
};

}  // namespace vesk
