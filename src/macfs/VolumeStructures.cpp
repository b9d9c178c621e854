// What a volume has besides its forks and its catalog.
#include <climits>
#include <cstring>

#include "common/Arithmetic.h"
#include "macfs/HFSVolumeTransferItem.h"

namespace vesk {
namespace {

struct ExtentsForm {
    std::uint16_t nodeSize;
    std::uint16_t maxKeyLength;
    std::uint32_t attributes;
};
constexpr ExtentsForm kHFSExtentsForm{512, 7, 0};
constexpr ExtentsForm kHFSPlusExtentsForm{1024, 10, BTHeaderRec::kBigKeys};

// Only a writer would look at these, and the volume is locked.
constexpr std::uint32_t kNextAllocation = 0x609;
constexpr std::uint32_t kWriteCount = 0x158;
constexpr std::uint32_t kForkClumpSize = 512;

constexpr std::uint32_t kMacRomanOnly = 1;

// Empty boot blocks and the record in a block of its own. Written into the last sector, they put
// the record where readers look for its copy: 1024 bytes before the end.
template <typename Record>
int WriteVolumeHead(CVolumeOutput& output, const Record& record) {
    std::array<unsigned char, kVolumeHeadSize> head{};
    std::memcpy(&head[kBootBlocksSize], &record, sizeof record);
    return output.Write(head);
}

}  // namespace

int CHFSVolumeTransferItem::WriteMDB() {
    const TreeSelector tree = OuterTree();
    const Areas& areas = m_trees[tree].areas;
    const Counts& counts = m_trees[tree].counts;

    HFSMasterDirectoryBlock mdb{};
    mdb.drSigWord = kHFSSignature;
    mdb.drCrDate = mdb.drLsMod = VolumeDate();
    mdb.drAtrb = kVolumeUnmounted;
    mdb.drNmFls = counts.rootFileCount;
    mdb.drVBMSt = kVolumeHeadSize / kLogicalBlockSize;
    mdb.drNmAlBlks = BlockAt(areas.end, tree);
    mdb.drAlBlkSiz = m_allocBlockSize;
    mdb.drClpSiz = kSectorSize;
    mdb.drAlBlSt = areas.blockZero * kSectorSize / kLogicalBlockSize;
    mdb.drVN.Set(volumeName);
    mdb.drXTClpSiz = mdb.drCTClpSiz = UnitSize();
    mdb.drNmRtDirs = counts.rootFolderCount;
    mdb.drFilCnt = counts.m_fileCount;
    mdb.drDirCnt = counts.m_folderCount;
    mdb.drXTFlSize = UnitSize();
    mdb.drXTExtRec[0] = {BlockAt(areas.extents, tree), BlocksFor(m_sectorsPerBlock)};
    mdb.drCTFlSize = CatalogSectors(tree) * kSectorSize;
    mdb.drCTExtRec[0] = {BlockAt(areas.catalog, tree), BlocksFor(CatalogSectors(tree))};
    if (wrapperPresent) {
        // No file of the wrapper accounts for the embedded volume's blocks, so nothing may repair
        // or reuse them. Linux takes a volume without these marks for no wrapper.
        mdb.drAtrb = kVolumeUnmounted | kVolumeHasSparedBlocks | kVolumeLockedBySoftware;
        mdb.drEmbedSigWord = kHFSPlusSignature;
        mdb.drEmbedExtent = {0, BlockAt(m_trees[kMainTree].areas.end, tree)};
    }
    return WriteVolumeHead(m_output, mdb);
}

int CHFSVolumeTransferItem::WriteAlternateMDB() {
    if (int result = m_output.FillUpTo(m_trackSectors - 1)) return result;
    if (int result = WriteMDB()) return result;
    return m_output.FillUpTo(m_trackSectors);
}

int CHFSVolumeTransferItem::WriteAllocationBitmap() {
    return WriteBitmapOf(OuterTree(), m_trees[OuterTree()].areas.blockZero);
}

int CHFSVolumeTransferItem::WriteVolumeHeader() {
    const Areas& areas = m_trees[kMainTree].areas;
    const auto blockAt = [this](long long sector) { return BlockAt(sector, kMainTree); };
    const auto fileOf = [this](std::uint32_t first, std::uint32_t end, std::uint32_t clumpSize) {
        return ForkOfOneExtent((end - first) * m_allocBlockSize, clumpSize, {first, end - first});
    };

    HFSPlusVolumeHeader header{};
    header.signature = kHFSPlusSignature;
    header.version = kHFSPlusVersion;
    header.attributes = kVolumeUnmounted | kVolumeLockedBySoftware;
    header.lastMountedVersion = FourCharacterCode("VAPI");
    header.createDate = m_localVolumeDate;
    header.modifyDate = header.backupDate = header.checkedDate = VolumeDate();
    header.fileCount = m_trees[kMainTree].counts.m_fileCount;
    header.folderCount = m_trees[kMainTree].counts.m_folderCount;
    header.blockSize = m_allocBlockSize;
    header.totalBlocks = blockAt(areas.end);
    header.nextAllocation = kNextAllocation;
    header.rsrcClumpSize = header.dataClumpSize = kForkClumpSize;
    header.nextCatalogID = kFirstUserID;
    header.writeCount = kWriteCount;
    header.encodingsBitmapLow = kMacRomanOnly;
    header.allocationFile =
        fileOf(AllocationFileOffset() / m_allocBlockSize, blockAt(areas.forks), m_allocBlockSize);
    header.extentsFile = fileOf(blockAt(areas.extents), blockAt(areas.catalog), UnitSize());
    header.catalogFile = fileOf(blockAt(areas.catalog), blockAt(areas.desktop), UnitSize());
    return WriteVolumeHead(m_output, header);
}

// To its readers a wrapped volume ends with its last block, and a bare one with the track.
int CHFSVolumeTransferItem::WriteAlternateVolumeHeader() {
    const long long end = wrapperPresent ? m_trees[kMainTree].areas.end : m_trackSectors;
    if (int result = m_output.FillUpTo(end - 1)) return result;
    if (int result = WriteVolumeHeader()) return result;
    return m_output.FillUpTo(end);
}

int CHFSVolumeTransferItem::WriteHFSPlusAllocationFile() {
    if (int result = m_output.WriteZeros(AllocationFileOffset() - kVolumeHeadSize)) return result;
    return WriteBitmapOf(kMainTree, m_trees[kMainTree].areas.forks);
}

// Every block is in use.
int CHFSVolumeTransferItem::WriteBitmapOf(TreeSelector tree, long long nextSector) {
    const std::uint32_t blocks = BlockAt(m_trees[tree].areas.end, tree);
    std::vector<unsigned char> bitmap(DivideRoundingUp(blocks, CHAR_BIT));
    MarkUsed(bitmap, blocks);
    if (int result = m_output.Write(bitmap)) return result;
    return m_output.FillUpTo(nextSector);
}

// Every fork is one extent, so this tree is nothing but its header.
int CHFSVolumeTransferItem::WriteExtentsFileBTree(TreeSelector tree) {
    const ExtentsForm& form = IsHFSPlus(tree) ? kHFSPlusExtentsForm : kHFSExtentsForm;
    BTHeaderRec header{};
    header.nodeSize = form.nodeSize;
    header.maxKeyLength = form.maxKeyLength;
    header.totalNodes = UnitSize() / form.nodeSize;
    header.freeNodes = header.totalNodes - 1;
    header.clumpSize = UnitSize();
    header.attributes = form.attributes;
    if (int result = m_output.Write(MakeHeaderNode(header, 0).Bytes())) return result;
    return m_output.WriteZeros(UnitSize() - form.nodeSize);
}

int CHFSVolumeTransferItem::WriteDesktopDatabase() {
    std::vector<unsigned char> file(UnitSize());
    AddBlocksToDTDB(file);
    if (int result = m_output.Write(file)) return result;

    std::ranges::fill(file, 0);
    DumpIconBmpToDTDF(file, m_iconFile);
    return m_output.Write(file);
}

}  // namespace vesk
