#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "macfs/CatalogForm.h"
#include "macfs/Dates.h"

namespace vesk {

// The entries of one catalog: those of the root folder, the volume's own files, then the host's
// tree depth first. IDs ascend in that order, and no two entries have the same key.
class CCatalogTable {
public:
    struct Root {
        CFileSystemItem& item;
        std::string_view name;
        std::uint32_t date;
        std::vector<CatalogEntry> ownFiles;  // Files that the builder adds to the root folder.
        std::size_t fileCount;               // Of the whole tree, so that the table grows once.
        std::size_t folderCount;
    };

    // Refuses a folder with more children than the form can count.
    CCatalogTable(const CatalogForm& form, const Root& root);

    const CatalogForm& Form() const { return m_form; }
    // In table order. The keys must stay as they are.
    std::span<CatalogEntry> Entries() { return m_records; }

    // These take a position in key order.
    std::uint32_t Size() const { return m_records.size(); }
    const CatalogEntry& At(std::uint32_t position) const { return m_records[m_keyOrder[position]]; }
    // The folder or file that a thread leads to; for any other entry, itself.
    const CatalogEntry& SubjectAt(std::uint32_t position) const;

private:
    struct Key {
        std::uint32_t parentID;
        std::string_view name;
    };

    void createRecordAllocationBytemap(CFileSystemItem& root, std::size_t rootIndex);
    void setParentsCNID(std::size_t index, std::uint32_t parentID);
    CatalogEntry EntryOf(CFileSystemItem& item);
    std::size_t AddWithThread(CatalogEntry entry, std::uint32_t id);

    void SortTheKeyedRecords();
    void MakeKeysUnique();
    bool HasKey(Key key) const;
    int Compare(Key left, Key right) const;
    Key KeyOf(std::uint32_t index) const;

    const CatalogForm& m_form;
    std::vector<CatalogEntry> m_records;
    std::vector<std::uint32_t> m_keyOrder;
    std::uint32_t m_nextCNID = kFirstUserID;
    CEntryTimes m_times;
};

}  // namespace vesk
