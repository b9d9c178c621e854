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

// Calls `visit(item, parentValue)` for every item below `root`, depth first: each folder's children
// in the host's order, a folder just before its own children. `parentValue` is what the visit of
// the item's folder returned, and `rootValue` for the root's children. The stack that it takes does
// not grow with the depth of the tree, which a host's thread may have little of.
template <typename Value, typename Visit>
void WalkTree(CFileSystemItem& root, Value rootValue, Visit visit) {
    struct Folder {
        Value value;
        std::vector<CFileSystemItem*> children;
        std::size_t next = 0;
    };
    std::vector<Folder> path;
    path.push_back({std::move(rootValue), ChildrenOf(root)});
    while (!path.empty()) {
        Folder& folder = path.back();
        if (folder.next == folder.children.size()) {
            path.pop_back();
            continue;
        }
        CFileSystemItem& item = *folder.children[folder.next++];
        Value value = visit(item, folder.value);
        if (!item.getDataRef()) path.push_back({std::move(value), ChildrenOf(item)});
    }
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
