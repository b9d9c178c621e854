/*
 * Builds the list of catalog entries from the host's tree and an index that sorts them by parent
 * ID and name. Entries are appended in tree order with ascending IDs, and children are counted on
 * the way. Those counts then let a second pass hand out parent IDs without the tree. Sorting needs
 * the parent IDs, and renaming duplicates needs the sorted order, so the constructor's steps can't
 * change places. The entries themselves are never moved by sorting.
 */
#include "macfs/CatalogTable.h"

#include <algorithm>
#include <numeric>

#include "common/Fork.h"
#include "common/HostTree.h"
#include "macfs/HFSErrors.h"

namespace vesk {
namespace {

constexpr ErrorOrigin kFolderTooFull{kHFSVolumeSource, 1421};

}  // namespace

CCatalogTable::CCatalogTable(const CatalogForm& form, const Root& root) : m_form(form) {
    m_records.reserve(2 * (1 + root.folderCount) + (form.hasFileThreads ? 2 : 1) * root.fileCount);

    CatalogEntry folder;
    folder.kind = CatalogEntry::kFolder;
    folder.name = root.name;
    folder.date = root.date;
    // The walk adds the host's items to this count, so the volume's own files use up part of the
    // root folder's limit.
    folder.valence = root.ownFiles.size();
    const std::size_t rootIndex = AddWithThread(std::move(folder), kRootFolderID);
    for (const CatalogEntry& file : root.ownFiles) AddWithThread(file, m_nextCNID++);
    createRecordAllocationBytemap(root.item, rootIndex);
    setParentsCNID(rootIndex, kRootParentID);

    SortTheKeyedRecords();
    MakeKeysUnique();
}

const CatalogEntry& CCatalogTable::SubjectAt(std::uint32_t position) const {
    // AddWithThread puts a thread right behind its folder or file, so the subject is one record
    // back in table order.
    return m_records[m_keyOrder[position] - (At(position).IsThread() ? 1 : 0)];
}

void CCatalogTable::createRecordAllocationBytemap(CFileSystemItem& root, std::size_t rootIndex) {
    struct Folder {
        CFileSystemItem* item;
        // An index, not a pointer, as the table may move when it grows.
        std::size_t index;
    };
    WalkTree(root, Folder{&root, rootIndex}, [this](CFileSystemItem& item, const Folder& folder) {
        // Readers list no more children than the count says.
        if (m_records[folder.index].valence++ == m_form.largestValence) {
            RefuseTree("An HFS folder holds at most " + std::to_string(m_form.largestValence) +
                           " items; spread them over several folders",
                       *folder.item, kFolderTooFull);
        }
        // Becomes the `folder` of the items below this one.
        return Folder{&item, AddWithThread(EntryOf(item), m_nextCNID++)};
    });
}

// For the item at `index` and all below it, which follow it in the table: each folder's items come
// right after the folder and its thread.
void CCatalogTable::setParentsCNID(std::size_t index, std::uint32_t parentID) {
    struct Folder {
        std::uint32_t id;
        std::uint32_t itemsToCome;
    };
    std::vector<Folder> path{{parentID, 1}};
    while (!path.empty()) {
        if (path.back().itemsToCome == 0) {
            path.pop_back();
            continue;
        }
        --path.back().itemsToCome;
        CatalogEntry& entry = m_records[index++];
        entry.parentID = path.back().id;
        if (index < m_records.size() && m_records[index].IsThread()) {
            // A thread is filed under its subject's own ID, not under the parent's.
            m_records[index++].parentID = entry.id;
        }
        path.push_back({entry.id, entry.valence});
    }
}

CatalogEntry CCatalogTable::EntryOf(CFileSystemItem& item) {
    CatalogEntry entry;
    entry.name = CatalogNameOf(item, m_form.longestName);
    entry.date = HFSDate(m_times.TimeOf(item) + TotalTimeOffsetForGMT());
    entry.file = item.getDataRef();
    entry.kind = entry.file ? CatalogEntry::kFile : CatalogEntry::kFolder;
    if (!entry.file) return entry;

    entry.type = item.fType();
    entry.creator = item.fCreator();
    for (const ForkType fork : kForksInOrder) {
        // A negative length would turn into a huge one in the unsigned field.
        entry.forks[fork].length = std::max(LengthOfFork(*entry.file, fork), 0LL);
    }
    return entry;
}

// Returns the entry's index.
std::size_t CCatalogTable::AddWithThread(CatalogEntry entry, std::uint32_t id) {
    const std::size_t index = m_records.size();
    const bool isFolder = entry.kind == CatalogEntry::kFolder;
    m_records.emplace_back(std::move(entry)).id = id;
    if (isFolder || m_form.hasFileThreads) {
        m_records.emplace_back().kind =
            isFolder ? CatalogEntry::kFolderThread : CatalogEntry::kFileThread;
    }
    return index;
}

void CCatalogTable::SortTheKeyedRecords() {
    m_keyOrder.resize(m_records.size());
    std::iota(m_keyOrder.begin(), m_keyOrder.end(), 0);
    // Being stable, the sort leaves equal keys in table order, which decides who keeps a contested
    // name.
    std::ranges::stable_sort(m_keyOrder, [this](std::uint32_t left, std::uint32_t right) {
        return Compare(KeyOf(left), KeyOf(right)) < 0;
    });
}

// Of siblings with equal names the first keeps it, and the others take numbers that no sibling has
// by itself. Names that numbering could make equal begin alike, so they stand together in key order
// and share one count: no number is tried twice.
void CCatalogTable::MakeKeysUnique() {
    // New names wait here until the loop ends. Renaming at once would upset the order that HasKey
    // searches and the views that `key` and `counted` hold into the records.
    std::vector<std::pair<std::uint32_t, std::string>> newNames;
    Key counted{};
    unsigned int number = 0;
    for (std::size_t position = 1; position < m_keyOrder.size(); ++position) {
        const Key key = KeyOf(m_keyOrder[position]);
        if (Compare(key, KeyOf(m_keyOrder[position - 1])) != 0) continue;

        const Key beginning{key.parentID, key.name.substr(0, kBytesKeptByNumbering)};
        // Given three siblings "a" and one "a~1", the second "a" finds ~1 taken and gets "a~2";
        // the third goes on from there to "a~3".
        if (Compare(beginning, counted) != 0) number = 0;
        counted = beginning;
        std::string name;
        do {
            name = NumberedName(key.name, ++number, m_form.longestName);
        } while (HasKey({key.parentID, name}));
        newNames.emplace_back(m_keyOrder[position], std::move(name));
    }

    for (auto& [index, name] : newNames) m_records[index].name = std::move(name);
    // A numbered name may belong elsewhere among its siblings.
    if (!newNames.empty()) SortTheKeyedRecords();
}

bool CCatalogTable::HasKey(Key key) const {
    return std::ranges::binary_search(
        m_keyOrder, key, [this](Key left, Key right) { return Compare(left, right) < 0; },
        [this](std::uint32_t index) { return KeyOf(index); });
}

int CCatalogTable::Compare(Key left, Key right) const {
    // Compared, not subtracted, since unsigned IDs would wrap. As its name is empty, a folder's
    // thread comes before the folder's children.
    if (left.parentID != right.parentID) return left.parentID < right.parentID ? -1 : 1;
    return CompareNames(left.name, right.name, m_form.nameOrder);
}

CCatalogTable::Key CCatalogTable::KeyOf(std::uint32_t index) const {
    return {m_records[index].parentID, m_records[index].name};
}

}  // namespace vesk
