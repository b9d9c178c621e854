// The builder's own, sorted copy of the host's file tree.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "isofs/rockridge/GenRockRidgeInfo.h"
#include "isofs/rockridge/SUSPManager.h"
#include "vesk/FileItem.h"

namespace vesk {

struct Directory;

struct MyDirRef {
    CFileSystemItem* item = nullptr;
    CFileItem* file = nullptr;                // The same item; null for a folder.
    std::unique_ptr<Directory> subDirectory;  // Null for a file.
    // Only for records that point at a continuation area, and only until they are relocated.
    std::unique_ptr<GenRockRidgeInfo> rockRidge;
    // Its record is preceded by one for the resource fork.
    bool hasResourceRecord = false;

    int RecordCount() const { return hasResourceRecord ? 2 : 1; }
};

struct Directory {
    Directory() = default;
    Directory(const Directory&) = delete;
    Directory& operator=(const Directory&) = delete;
    // Frees the whole subtree with a stack that does not grow with its depth.
    ~Directory();

    SUSPManager susp;
    std::uint16_t pathTableNumber = 0;
    std::int32_t firstSector = 0;  // Counted from the start of the tree's directory area.
    std::vector<MyDirRef> entries;
};

}  // namespace vesk
