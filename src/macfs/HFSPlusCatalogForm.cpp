/*
 * Builds the records of an HFS Plus catalog B-tree from catalog entries and offers them through
 * the table kHFSPlusCatalogForm, the counterpart of the HFS one. Keys and threads are filled in at
 * full size and then appended without the units their names leave empty. LeafRecordSize and
 * AppendLeafRecord reckon this cut separately and must agree. No name may exceed 255 bytes, for
 * UnitsOf copies without a check and UnusedBy would wrap below zero.
 */
#include <limits>

#include "macfs/CatalogForm.h"
#include "macfs/HFSPlusRecords.h"

namespace vesk {
namespace {

constexpr std::size_t kNodeSize = 4096;
constexpr std::uint16_t kMaxKeyLength =
    sizeof(HFSPlusCatalogKey) - sizeof(HFSPlusCatalogKey::keyLength);

// Each byte becomes one unit, as a signed value.
HFSUniStr255 UnitsOf(const std::string& name) {
    // Length and units are set from the same name, and the units behind it stay zero, which
    // matters for index keys, where they are written too.
    HFSUniStr255 units{};
    units.length = name.size();
    std::ranges::transform(name, units.unicode,
                           [](signed char byte) { return static_cast<std::uint16_t>(byte); });
    return units;
}

// The bytes at the end of a key or a thread that the name leaves empty.
std::size_t UnusedBy(const std::string& name) {
    // A name of 5 leaves 250 units, or 500 bytes, so its key takes 518 - 500 = 18 bytes. The
    // result is even for every name, hence no padding as in HFS.
    return (kLongestHFSPlusName - name.size()) * sizeof(std::uint16_t);
}

HFSPlusCatalogKey KeyOf(const CatalogEntry& entry, std::size_t keyLength) {
    return {keyLength, entry.parentID, UnitsOf(entry.name)};
}

// A template because the folder and file records name their date fields alike but share no base.
template <typename Record>
void SetDates(Record& record, const CatalogEntry& entry) {
    record.createDate = record.contentModDate = record.attributeModDate = entry.date;
    record.accessDate = entry.date;
    if (entry.hasBackupDate) record.backupDate = entry.date;
}

HFSPlusCatalogFolder FolderRecord(const CatalogEntry& entry, const VolumeFacts& volume) {
    HFSPlusCatalogFolder folder{};
    folder.recordType = kHFSPlusFolderRecord;
    folder.valence = entry.valence;
    folder.folderID = entry.id;
    SetDates(folder, entry);
    // Must follow SetDates, which would overwrite it. The root folder's other dates remain those
    // of the entry.
    if (entry.id == kRootFolderID) folder.createDate = volume.localDate;
    folder.userInfo = kFolderWindow;
    return folder;
}

HFSPlusCatalogFile FileRecord(const CatalogEntry& entry, const VolumeFacts& volume) {
    const auto describe = [&](const CatalogEntry::Fork& fork) {
        // The clump size is the volume's unitSize, not its blockSize. Both forks are described
        // alike, even when empty.
        return ForkOfOneExtent(fork.length, volume.unitSize, {fork.firstBlock, fork.blockCount});
    };
    HFSPlusCatalogFile file{};
    file.recordType = kHFSPlusFileRecord;
    file.fileID = entry.id;
    SetDates(file, entry);
    file.userInfo = FinderInfoOf(entry);
    file.dataFork = describe(entry.forks[kDataFork]);
    file.resourceFork = describe(entry.forks[kResourceFork]);
    return file;
}

// A thread ends with its name: readers refuse one of any other length.
std::size_t ThreadSizeOf(const CatalogEntry& subject) {
    // For a subject named "abc" this is 520 - 504 = 16 bytes: 8 of fixed fields, 2 of length and 3
    // units.
    return sizeof(HFSPlusCatalogThread) - UnusedBy(subject.name);
}

void AppendThread(CBTreeNode& node, const CatalogEntry& subject) {
    const bool isFile = subject.kind == CatalogEntry::kFile;
    const HFSPlusCatalogThread thread{
        isFile ? kHFSPlusFileThreadRecord : kHFSPlusFolderThreadRecord, 0, subject.parentID,
        UnitsOf(subject.name)};
    node.Append(thread, ThreadSizeOf(subject));
}

// A thread's key is measured by the entry's own name but its body by the subject's, so both are
// needed.
std::size_t LeafRecordSize(const CatalogEntry& entry, const CatalogEntry& subject) {
    const std::size_t keySize = sizeof(HFSPlusCatalogKey) - UnusedBy(entry.name);
    if (entry.IsThread()) return keySize + ThreadSizeOf(subject);
    return keySize + (entry.kind == CatalogEntry::kFile ? sizeof(HFSPlusCatalogFile)
                                                        : sizeof(HFSPlusCatalogFolder));
}

void AppendLeafRecord(CBTreeNode& node, const CatalogEntry& entry, const CatalogEntry& subject,
                      const VolumeFacts& volume) {
    const std::size_t unused = UnusedBy(entry.name);
    // The length in the key and the number of bytes appended shrink by the same amount; they
    // differ by the 2 bytes of keyLength itself.
    node.Append(KeyOf(entry, kMaxKeyLength - unused), sizeof(HFSPlusCatalogKey) - unused);
    if (entry.IsThread()) {
        AppendThread(node, subject);
    } else if (entry.kind == CatalogEntry::kFile) {
        node.Append(FileRecord(entry, volume));
    } else {
        node.Append(FolderRecord(entry, volume));
    }
}

// Index keys keep their full 518 bytes, although the attributes would allow shorter ones, and
// state that length in keyLength.
void AppendIndexKey(CBTreeNode& node, const CatalogEntry& entry) {
    node.Append(KeyOf(entry, kMaxKeyLength));
}

}  // namespace

constexpr CatalogForm kHFSPlusCatalogForm{
    .nodeSize = kNodeSize,
    .pieceSize = 2 * kNodeSize,
    .fanOut = FanOutOf<HFSPlusCatalogKey>(kNodeSize),
    .maxKeyLength = kMaxKeyLength,
    .attributes = BTHeaderRec::kBigKeys | BTHeaderRec::kVariableIndexKeys,
    .longestName = kLongestHFSPlusName,
    .nameOrder = kHFSPlusNameOrder,
    .largestValence = std::numeric_limits<std::uint32_t>::max(),
    .hasFileThreads = true,
    .leafRecordSize = LeafRecordSize,
    .appendLeafRecord = AppendLeafRecord,
    .appendIndexKey = AppendIndexKey,
};
// With 518 bytes of key, 4 of child node and 2 of offset an entry takes 524: 7 come to 3668, while
// 8 would come to 4192 and leave no room for the descriptor.
static_assert(kHFSPlusCatalogForm.fanOut == 7);

}  // namespace vesk
