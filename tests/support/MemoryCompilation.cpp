/*
 * Fills a compilation with defaults that make a valid disc, notes what generators report, and
 * threads the files of the tree into the lists from which they take data. Most other answers come
 * straight from fields in the header.
 */
#include "support/MemoryCompilation.h"

#include <cstdio>
#include <cstring>

namespace vesk::test {

MemoryCompilation::MemoryCompilation() {
    std::memcpy(isoInfo.standardIdentifier, "CD001", sizeof isoInfo.standardIdentifier);
    isoInfo.defaultFileVersion = '1';
    isoInfo.creationDate = isoInfo.modificationDate = root.time;
    jolietInfo.useJoliet = 1;
    SetLabel("Test Disc");
}

void MemoryCompilation::SetLabel(const std::string& label) {
    // A label that is too long for the field is cut, and still ends in a zero.
    std::snprintf(isoInfo.volumeIdentifier, sizeof isoInfo.volumeIdentifier, "%s", label.c_str());
    // Kept in a member, because the buffer below is given a pointer to these bytes.
    m_jolietLabel = JolietBytes(label);
    jolietInfo.volumeIdentifier =
        &m_labelBuffer.emplace(reinterpret_cast<const unsigned char*>(m_jolietLabel.data()),
                               m_jolietLabel.size(), CFileSystemNameBuffer::kJoliet);
}

int MemoryCompilation::SetDataTrackLength(std::uint32_t sectors, int) {
    dataTrackLength = sectors;
    return 0;
}

int MemoryCompilation::SetImageSize(std::uint32_t sectors) {
    imageSize = sectors;
    return imageSizeVerdict;
}

const unsigned char* MemoryCompilation::GetBootCatalog() {
    if (bootCatalog.empty()) return nullptr;
    return reinterpret_cast<const unsigned char*>(bootCatalog.data());
}

int MemoryCompilation::OnHybridISOPrepare() {
    for (MemoryItem* file : root.Files()) {
        file->data.fixedStart = file->data.start;
        file->resource.fixedStart = file->resource.start;
    }
    return 0;
}

CFileItem* MemoryCompilation::LinkDataList(int list) {
    CFileItem* first = nullptr;
    // `link` is the place where the next file has to be entered: `first` to begin with, then the
    // `next` of the last file taken.
    CFileItem** link = &first;
    for (MemoryItem* file : root.Files()) {
        if (file->dataList != list) continue;
        *link = file;
        link = &file->next;
    }
    *link = nullptr;
    return first;
}

}  // namespace vesk::test
