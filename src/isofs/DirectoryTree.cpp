// Reading the host's file tree into the builder's copy, the order of the names in a directory, and
// freeing the copy.
#include <algorithm>
#include <compare>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "common/HostTree.h"
#include "isofs/ISOErrors.h"
#include "isofs/ISOTransferItem.h"

namespace vesk {
namespace {

constexpr ErrorOrigin kSameJolietName{kISOSource, 2013};
constexpr ErrorOrigin kNoDirectory{kISOSource, 2072};
constexpr ErrorOrigin kNoRoot{kISOSource, 2060};
constexpr ErrorOrigin kTooManyDirectories{kISOSource, 2064};

using Name = std::span<const unsigned char>;

struct SortKey {
    Name name;
    MyDirRef* entry;
};

// Blind to case. A space counts as much as the end of a name.
int CompareISONames(Name a, Name b) {
    constexpr unsigned char kWithoutCase = 0xDF;
    const auto at = [](Name name, std::size_t i) {
        return i < name.size() ? name[i] & kWithoutCase : 0;
    };
    for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        if (const int difference = at(a, i) - at(b, i)) return difference;
    }
    return 0;
}

std::strong_ordering CompareJolietNames(Name a, Name b) {
    return std::lexicographical_compare_three_way(a.begin(), a.end(), b.begin(), b.end());
}

struct ISOFunctor {
    bool operator()(const SortKey& a, const SortKey& b) const {
        return CompareISONames(a.name, b.name) < 0;
    }
};

// A sort cannot miss equal names: it has to compare two of them. The first two are reported.
struct JolietFunctor {
    bool operator()(const SortKey& a, const SortKey& b) const {
        const auto order = CompareJolietNames(a.name, b.name);
        if (std::is_eq(order) && a.entry != b.entry && !doubleName) {
            doubleName = 1;
            const auto [first, second] = std::minmax(a.entry, b.entry);
            ReportISOError<CISO9660GeneratorDoubleJolietNameError>(
                kSameJolietName, kISO9660DoubleJolietName, first->item, second->item);
        }
        return std::is_lt(order);
    }

    int& doubleName;
};

// The host is asked for each name once, and `names` holds them all, one behind the other.
std::vector<SortKey> KeysOf(std::vector<MyDirRef>& entries, CFileSystemNameBuffer::Type type,
                            std::vector<unsigned char>& names) {
    std::vector<std::size_t> ends{0};
    for (const MyDirRef& entry : entries) {
        const CEntryName name(*entry.item, type);
        const Name bytes = name.Bytes();
        names.insert(names.end(), bytes.begin(), bytes.end());
        ends.push_back(names.size());
    }
    std::vector<SortKey> keys(entries.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        keys[i] = {Name(names).subspan(ends[i], ends[i + 1] - ends[i]), &entries[i]};
    }
    return keys;
}

// Equal names keep the host's order, so that one tree always gives one image.
void SortEntries(std::vector<MyDirRef>& entries, CFileSystemNameBuffer::Type type,
                 int& doubleJolietName) {
    std::vector<unsigned char> names;
    std::vector<SortKey> keys = KeysOf(entries, type, names);
    if (type == CFileSystemNameBuffer::kISO9660) {
        std::ranges::stable_sort(keys, ISOFunctor());
    } else {
        std::ranges::stable_sort(keys, JolietFunctor{doubleJolietName});
    }
    std::vector<MyDirRef> sorted;
    sorted.reserve(entries.size());
    for (const SortKey& key : keys) sorted.push_back(std::move(*key.entry));
    entries = std::move(sorted);
}

}  // namespace

// Each subdirectory is taken out of its parent before it goes, so no destructor waits for another.
Directory::~Directory() {
    std::vector<std::unique_ptr<Directory>> pending;
    const auto takeSubdirectories = [&pending](Directory& directory) {
        for (MyDirRef& entry : directory.entries) {
            if (entry.subDirectory) pending.push_back(std::move(entry.subDirectory));
        }
    };
    takeSubdirectories(*this);
    while (!pending.empty()) {
        const std::unique_ptr<Directory> directory = std::move(pending.back());
        pending.pop_back();
        takeSubdirectories(*directory);
    }
}

int CISOTransferItem::ReadTrees() {
    CFileItem* root = isoCompilation->GetRootItem();
    if (!root) return ReportFailure("The compilation has no root folder", kNoRoot);

    directoriesQueried = doubleJolietName = 0;
    if (int result = queryOneDir(*root, isoTree, CFileSystemNameBuffer::kISO9660)) return result;
    if (directoriesQueried > CPathTable::kMostDirectories) {
        return ReportFailure("An ISO 9660 volume holds at most " +
                                 std::to_string(CPathTable::kMostDirectories) + " folders",
                             kTooManyDirectories);
    }
    if (!jolietInfo.useJoliet) return 0;
    if (int result = queryOneDir(*root, jolietTree, CFileSystemNameBuffer::kJoliet)) return result;
    return doubleJolietName ? -1 : 0;
}

// Depth first, with a path of its own in place of the stack: a host's thread may have a small one,
// and a tree any depth. A folder is sorted once all below it is read.
int CISOTransferItem::queryOneDir(CFileSystemItem& folder, std::unique_ptr<Directory>& directory,
                                  NameType type) {
    struct Reading {
        Directory& directory;
        std::vector<CFileSystemItem*> children;
        std::size_t next = 0;
    };
    std::vector<Reading> path;
    const auto open = [&](CFileSystemItem& opened, std::unique_ptr<Directory>& place) {
        progress->ShowNextStep();
        ++directoriesQueried;
        progress->Progressed(&opened);

        place.reset(new (std::nothrow) Directory);
        if (!place) return ReportISOOutOfMemory(kNoDirectory);
        place->entries.reserve(std::max(opened.getDirEntryCount(), 0));
        path.push_back({*place, ChildrenOf(opened)});
        return 0;
    };

    if (int result = open(folder, directory)) return result;
    while (!path.empty()) {
        Reading& reading = path.back();
        if (reading.next == reading.children.size()) {
            SortEntries(reading.directory.entries, type, doubleJolietName);
            path.pop_back();
            continue;
        }
        CFileSystemItem* child = reading.children[reading.next++];
        MyDirRef& entry = reading.directory.entries.emplace_back();
        entry.file = child->getDataRef();
        entry.item = entry.file ? entry.file : child;
        if (int result =
                entry.file ? CheckForkLengths(*entry.file) : open(*child, entry.subDirectory)) {
            return result;
        }
    }
    return 0;
}

}  // namespace vesk
