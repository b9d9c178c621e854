/*
 * Reads forks to a promised length: CForkReader opens the file, ReadFully gathers the pieces and
 * pads with zeros, and Fail records the first fault. Any state but kGood is final, so later reads
 * leave the file alone.
 */
#include "common/Fork.h"

#include <algorithm>
#include <cerrno>

namespace vesk {

std::string NameOf(PFile& file) {
    char buffer[PFile::kNameBufferSize];
    // If GetName writes nothing, the name is empty and NameOfFile falls back to the item's.
    buffer[0] = '\0';
    file.GetName(buffer);
    return buffer;
}

std::string NameOfFile(PFile* file, CItem& item) {
    std::string name = file ? NameOf(*file) : "";
    return name.empty() ? NameOf(item) : name;
}

int ReadFully(PFile& file, unsigned char* buffer, unsigned long length, unsigned long& got) {
    int result = 0;
    for (got = 0; got < length;) {
        unsigned long piece = 0;
        result = file.Read(buffer + got, length - got, &piece);
        // No bytes without an error means the end: the result stays 0 and `got` tells the caller.
        if (result != 0 || piece == 0) break;
        // Keeps `got` within the buffer if the file claims too much: with 48 bytes left, a piece
        // of 100 counts as 48.
        got += std::min(piece, length - got);
    }
    std::fill(buffer + got, buffer + length, 0);
    return result;
}

CForkReader::CForkReader(CFileItem& item, ForkType fork, ErrorOrigin origin)
    : m_item(item), m_origin(origin), m_file(FileOfFork(item, fork)) {
    if (!m_file) {
        Fail(kNoFile, kTransferOpenFailed, ENOENT);
    } else if (const int status = m_file->Status()) {
        Fail(kOpenFailed, kTransferOpenFailed, status);
    }
}

CForkReader::~CForkReader() {
    if (!m_file) return;
    const int result = m_file->CloseFile();
    // After an earlier fault the close stays silent, which keeps it to one error per fork.
    if (result != 0 && m_state == kGood) {
        ReportFileError(kTransferCloseFailed, result, NameOfFile(m_file.get(), m_item), m_origin);
    }
}

CForkReader::State CForkReader::Read(unsigned char* buffer, unsigned long length) {
    unsigned long got = 0;
    if (m_state != kGood) {
        std::fill_n(buffer, length, 0);
    } else if (const int result = ReadFully(*m_file, buffer, length, got)) {
        Fail(kReadFailed, kTransferReadFailed, result);
    } else if (got < length) {
        Fail(kEndedEarly, kTransferFileEndedEarly, 0);
    }
    return m_state;
}

void CForkReader::Fail(State state, TransferErrorCode code, unsigned long systemCode) {
    m_state = state;
    ReportFileError(code, systemCode, NameOfFile(m_file.get(), m_item), m_origin);
}

}  // namespace vesk
