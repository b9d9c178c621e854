/*
 * Turns catalog entries into the leaf and index records of an HFS catalog B-tree, and offers the
 * functions and limits for this in one table, kHFSCatalogForm. A leaf record is a key that ends
 * with its name, followed by a file, folder or thread body. LeafRecordSize foretells the bytes
 * that AppendLeafRecord will add, so the two must change together. Names must already be within
 * longestName, because the sizes are reckoned from the uncut name.
 */
#include <cstddef>
#include <limits>

#include "common/Arithmetic.h"
#include "macfs/CatalogForm.h"

namespace vesk {
namespace {

constexpr std::size_t kNodeSize = 512;
constexpr std::uint8_t kMaxKeyLength = sizeof(HFSCatalogKey) - sizeof(HFSCatalogKey::keyLength);
constexpr Point kRootScrollPosition{200, 200};

std::size_t KeyLengthOf(const CatalogEntry& entry) {
    // A name of 7 characters gives 37 - 31 + 7 = 13: the reserved byte, the parent ID, the name's
    // length byte and its characters.
    return kMaxKeyLength - kLongestHFSName + entry.name.size();
}

// With the length byte, and padded so that the data starts at an even offset.
std::size_t KeySizeOf(const CatalogEntry& entry) {
    // A name of 4 characters needs 1 + 10 = 11 bytes and takes 12, while keyLength stays 10
    // because it does not count the padding.
    return RoundUpToMultiple(sizeof(HFSCatalogKey::keyLength) + KeyLengthOf(entry), 2);
}

HFSCatalogKey KeyOf(const CatalogEntry& entry, std::size_t keyLength) {
    // Zeroed, so that the padding byte KeySizeOf may include is zero as well.
    HFSCatalogKey key{};
    key.keyLength = keyLength;
    key.parentID = entry.parentID;
    key.nodeName.Set(entry.name);
    return key;
}

HFSCatalogFolder FolderRecord(const CatalogEntry& entry) {
    HFSCatalogFolder folder{};
    folder.recordType = kHFSFolderRecord;
    folder.valence = entry.valence;
    folder.folderID = entry.id;
    folder.createDate = folder.modifyDate = folder.backupDate = entry.date;
    folder.userInfo = kFolderWindow;
    if (entry.id == kRootFolderID) folder.finderInfo.frScroll = kRootScrollPosition;
    return folder;
}

HFSCatalogFile FileRecord(const CatalogEntry& entry, std::uint32_t blockSize) {
    const CatalogEntry::Fork& data = entry.forks[kDataFork];
    const CatalogEntry::Fork& resource = entry.forks[kResourceFork];

    HFSCatalogFile file{};
    file.recordType = kHFSFileRecord;
    file.userInfo = FinderInfoOf(entry);
    file.fileID = entry.id;
    file.dataLogicalSize = data.length;
    file.dataPhysicalSize = data.blockCount * blockSize;
    file.rsrcLogicalSize = resource.length;
    file.rsrcPhysicalSize = resource.blockCount * blockSize;
    file.createDate = file.modifyDate = entry.date;
    if (entry.hasBackupDate) file.backupDate = entry.date;
    // Each fork is one run of blocks, so the other two extents stay zero. The data fork's start is
    // recorded even for a count of zero, the resource fork's is not.
    file.dataExtents[0] = {data.firstBlock, data.blockCount};
    if (resource.blockCount > 0) file.rsrcExtents[0] = {resource.firstBlock, resource.blockCount};
    return file;
}

HFSCatalogThread ThreadRecord(const CatalogEntry& folder) {
    HFSCatalogThread thread{};
    thread.recordType = kHFSFolderThreadRecord;
    thread.parentID = folder.parentID;
    thread.nodeName.Set(folder.name);
    return thread;
}

// The subject has no influence: an HFS thread has room for the longest name and is 46 bytes in
// every case. A file with a name of 7 characters takes 14 + 102 = 116.
std::size_t LeafRecordSize(const CatalogEntry& entry, const CatalogEntry& /*subject*/) {
    if (entry.IsThread()) return KeySizeOf(entry) + sizeof(HFSCatalogThread);
    return KeySizeOf(entry) +
           (entry.kind == CatalogEntry::kFile ? sizeof(HFSCatalogFile) : sizeof(HFSCatalogFolder));
}

void AppendLeafRecord(CBTreeNode& node, const CatalogEntry& entry, const CatalogEntry& subject,
                      const VolumeFacts& volume) {
    node.Append(KeyOf(entry, KeyLengthOf(entry)), KeySizeOf(entry));
    if (entry.IsThread()) {
        node.Append(ThreadRecord(subject));
    } else if (entry.kind == CatalogEntry::kFile) {
        node.Append(FileRecord(entry, volume.blockSize));
    } else {
        node.Append(FolderRecord(entry));
    }
}

void AppendIndexKey(CBTreeNode& node, const CatalogEntry& entry) {
    // The whole 38 bytes, whatever the name, so that index records are all of one size and fanOut
    // can be a constant.
    node.Append(KeyOf(entry, kMaxKeyLength));
}

}  // namespace

constexpr CatalogForm kHFSCatalogForm{
    .nodeSize = kNodeSize,
    .pieceSize = kSectorSize,
    .fanOut = FanOutOf<HFSCatalogKey>(kNodeSize),
    .maxKeyLength = kMaxKeyLength,
    .attributes = 0,
    .longestName = kLongestHFSName,
    .nameOrder = kHFSNameOrder,
    .largestValence = std::numeric_limits<std::uint16_t>::max(),
    .hasFileThreads = false,
    .leafRecordSize = LeafRecordSize,
    .appendLeafRecord = AppendLeafRecord,
    .appendIndexKey = AppendIndexKey,
};
// An entry takes 38 bytes of key, 4 of child node and 2 of offset: 11 of them need 484 bytes
// beside the 14 of the descriptor, and 12 would need 528.
static_assert(kHFSCatalogForm.fanOut == 11);

}  // namespace vesk
