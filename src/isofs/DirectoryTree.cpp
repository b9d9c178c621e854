// Reading the host's file tree, and the order of the names in a directory.
#include <algorithm>
#include <compare>
#include <new>
#include <span>
#include <string>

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

int CISOTransferItem::queryOneDir(CFileSystemItem& folder, std::unique_ptr<Directory>& directory,
                                  NameType type) {
    progress->ShowNextStep();
    ++directoriesQueried;
    progress->Progressed(&folder);

    directory.reset(new (std::nothrow) Directory);
    if (!directory) return ReportISOOutOfMemory(kNoDirectory);
    directory->entries.reserve(std::max(folder.getDirEntryCount(), 0));
    for (CFileSystemItem* child : ChildrenOf(folder)) {
        MyDirRef& entry = directory->entries.emplace_back();
        entry.file = child->getDataRef();
        entry.item = entry.file ? entry.file : child;
        if (int result = entry.file ? CheckForkLengths(*entry.file)
                                    : queryOneDir(*child, entry.subDirectory, type)) {
            return result;
        }
    }
    SortEntries(directory->entries, type, doubleJolietName);
    return 0;
}

}  // namespace vesk
