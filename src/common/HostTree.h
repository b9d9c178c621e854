// Safe ways to look at the host's file tree.
#pragma once

#include <span>
#include <vector>

#include "vesk/FileItem.h"

namespace vesk {

// A folder's children in the host's order.
inline std::vector<CFileSystemItem*> ChildrenOf(CFileSystemItem& folder) {
    std::vector<CFileSystemItem*> children;
    for (auto* child = folder.getFirstDirEntry(); child; child = folder.getNextDirEntry(child)) {
        children.push_back(child);
    }
    return children;
}

// The bytes of a name; none for a null buffer.
inline std::span<const unsigned char> BytesOfName(const CFileSystemNameBuffer* name) {
    if (!name) return {};
    return {name->begin(), name->size()};
}

// Borrows one name of an item and gives it back.
class CEntryName {
public:
    CEntryName(CFileSystemItem& item, CFileSystemNameBuffer::Type type)
        : m_item(item), m_type(type), m_buffer(item.getEntryNameBuffer(type)) {}
    CEntryName(const CEntryName&) = delete;
    CEntryName& operator=(const CEntryName&) = delete;
    ~CEntryName() {
        if (m_buffer) m_item.releaseEntryNameBuffer(m_type);
    }

    // Null if the item has no such name.
    const CFileSystemNameBuffer* Buffer() const { return m_buffer; }
    std::span<const unsigned char> Bytes() const { return BytesOfName(m_buffer); }

private:
    CFileSystemItem& m_item;
    CFileSystemNameBuffer::Type m_type;
    const CFileSystemNameBuffer* m_buffer;
};

}  // namespace vesk
