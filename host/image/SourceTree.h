#pragma once

#include <sys/stat.h>

#include <deque>
#include <forward_list>
#include <memory_resource>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/image/ImageCommand.h"
#include "host/image/Names.h"
#include "host/image/SourceItem.h"

namespace vesk {

// SOURCE as the items of a compilation, each folder's children in the order of their names' bytes.
class CSourceTree {
public:
    // Files an error for each entry that cannot be read, and prints a warning for each one that the
    // format has no place for. Throws CFailure if SOURCE itself is missing.
    explicit CSourceTree(const ImageOptions& options);

    CSourceItem& Root() { return m_items.front(); }
    // The head of the list of all files, or null.
    CFileItem* FirstFile() { return m_firstFile; }
    std::size_t FileCount() const { return m_fileCount; }
    // Whether the status is that of SOURCE or of a folder in it, by whatever path it was taken.
    bool HasFolder(const struct stat& status) const;

    void FixStartSectors();
    // Files an error for each file that the generator has not read to its end.
    void CheckAllWasRead();

private:
    struct Entry {
        std::string_view path;  // Kept by the tree.
        struct stat status;
    };

    std::vector<std::string_view> ListFolder(const char* path, DIR* folder);
    std::vector<Entry> ReadFolder(const char* path);
    bool HasPlaceFor(const Entry& entry) const;
    void AddChildren(CSourceItem& folder);
    const CRockRidgeInfo::LinkComponent* ReadLinkTarget(const char* path);
    void LinkFiles();
    // A lasting copy with a zero unit behind it.
    std::string_view Keep(std::string_view text);

    const bool m_hasISONames;
    const bool m_hasRockRidge;
    const NameRules m_longNameRules;

    std::pmr::monotonic_buffer_resource m_texts;
    std::forward_list<std::vector<CRockRidgeInfo::LinkComponent>> m_linkTargets;
    std::deque<CSourceItem> m_items;
    std::vector<std::pair<dev_t, ino_t>> m_folders;
    CFileItem* m_firstFile = nullptr;
    std::size_t m_fileCount = 0;
};

}  // namespace vesk
