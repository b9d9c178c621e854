// The size of the allocation blocks, and where each part of the volume lies.
#include <climits>
#include <limits>

#include "common/Arithmetic.h"
#include "macfs/HFSErrors.h"
#include "macfs/HFSVolumeTransferItem.h"
#include "pal/DebugOut.h"

namespace vesk {
namespace {

constexpr ErrorOrigin kTooManyBlocks{kHFSVolumeSource, 640};

constexpr long long kMostBlocks = std::numeric_limits<std::uint16_t>::max();
// With larger ones, the place of a wrapper's first block would not fit its field.
constexpr long long kLargestBlockSize = 16 << 20;
// The first sector, the last one and a spare one.
constexpr long long kFrameSectors = 3;

}  // namespace

// Larger blocks make every fork longer, which may call for larger blocks again.
void CHFSVolumeTransferItem::ChooseBlockSize() {
    EstimateSize();
    long long blockSize = AlloBlockSize();
    CDebugOut::DummyOut("Size of the Allocation Block for the entire volume %d\n", blockSize);

    for (; blockSize <= kLargestBlockSize; blockSize = std::max(2 * blockSize, AlloBlockSize())) {
        SetBlockSize(blockSize);
        if (blockSize > kSectorSize) {
            CDebugOut::DummyOut("Verifying Allocation Block Size....");
            MeasureTree(kMainTree);
            if (wrapperPresent) MeasureTree(kWrapperTree);
            EstimateSize();
        }
        LayOut();
        // The estimate leaves out what is rounded up to whole blocks.
        const long long blocks = BlocksFor(AllocationSectors(OuterTree()));
        if (AlloBlockSize() <= blockSize && blocks <= kMostBlocks) return;
    }
    RefuseTree(
        "An HFS volume has at most 65535 blocks and every file takes two, so it holds about 32700 "
        "files and 1 TiB; use fewer or smaller files",
        *m_trees[kMainTree].m_root, kTooManyBlocks);
}

void CHFSVolumeTransferItem::SetBlockSize(long long blockSize) {
    m_allocBlockSize = blockSize;
    m_sectorsPerBlock = SectorsFor(blockSize);
}

// The extents files and the desktop files count as one sector each.
void CHFSVolumeTransferItem::EstimateSize() {
    m_sizeEstimate = kFrameSectors + (desktopDatabase ? kDesktopFileCount : 0);
    for (const Tree& tree : m_trees) {
        if (tree.catalog) m_sizeEstimate += SectorsFor(tree.m_treeDataSize + tree.catalogSize) + 1;
    }
}

// The smallest that can count the estimated sectors.
long long CHFSVolumeTransferItem::AlloBlockSize() const {
    long long blockSize = kLogicalBlockSize;
    while (m_sizeEstimate * kSectorSize / blockSize > kMostBlocks) blockSize *= 2;
    return blockSize;
}

void CHFSVolumeTransferItem::LayOut() {
    const long long headSectors = 1 + GetExtraSecsForAllocationBmp(kMainTree);
    if (volumeFormat == kHFS) {
        LayOutMainTree(headSectors, headSectors);
    } else if (wrapperPresent) {
        const long long blockZero =
            RoundUpToMultiple(1 + GetExtraSecsForAllocationBmp(kWrapperTree), m_sectorsPerBlock);
        LayOutMainTree(blockZero, blockZero + headSectors);
        LayOutWrapperTree(blockZero);
    } else {
        LayOutMainTree(0, headSectors);
    }
    // A spare sector follows the blocks, and HFS keeps its last sector outside of them too.
    m_trackSectors = m_trees[OuterTree()].areas.end + (IsHFSPlus(OuterTree()) ? 1 : 2);
}

void CHFSVolumeTransferItem::LayOutMainTree(long long blockZero, long long forks) {
    Areas& areas = m_trees[kMainTree].areas;
    areas.blockZero = blockZero;
    areas.forks = forks;
    areas.extents = areas.forks + m_trees[kMainTree].m_treeDataSize / kSectorSize;
    areas.catalog = areas.extents + m_sectorsPerBlock;
    areas.desktop = areas.catalog + CatalogSectors(kMainTree);
    areas.end = blockZero + AllocationSectors(kMainTree);
}

void CHFSVolumeTransferItem::LayOutWrapperTree(long long blockZero) {
    Areas& areas = m_trees[kWrapperTree].areas;
    areas.blockZero = blockZero;
    areas.extents = m_trees[kMainTree].areas.end;
    areas.forks = areas.extents + m_sectorsPerBlock;
    areas.catalog = areas.forks + m_trees[kWrapperTree].m_treeDataSize / kSectorSize;
    areas.end = blockZero + AllocationSectors(kWrapperTree);
}

// The sectors behind the volume's first one that its bitmap reaches into.
long long CHFSVolumeTransferItem::GetExtraSecsForAllocationBmp(TreeSelector tree) const {
    const auto bytesToMap = [this](long long sectors) {
        return DivideRoundingUp(BlocksFor(sectors), CHAR_BIT);
    };
    if (!IsHFSPlus(tree)) {
        return SectorsFor(kVolumeHeadSize + bytesToMap(AllocationSectors(tree) + 1)) - 1;
    }

    // The blocks of HFS Plus begin with the volume and end with its tail, so the allocation file
    // has to map itself as well.
    const long long others = ContentSectors(tree) + m_sectorsPerBlock;
    long long head = m_sectorsPerBlock;
    while (AllocationFileOffset() + bytesToMap(head + others) > head * kSectorSize) {
        head += m_sectorsPerBlock;
    }
    return head - 1;
}

// The sectors that the tree's allocation blocks span.
long long CHFSVolumeTransferItem::AllocationSectors(TreeSelector tree) const {
    const long long contents = ContentSectors(tree);
    if (tree == kWrapperTree) return AllocationSectors(kMainTree) + contents;
    if (volumeFormat == kHFS) return contents;
    return 1 + GetExtraSecsForAllocationBmp(tree) + contents + m_sectorsPerBlock;
}

// The forks, the extents file, the catalog and the desktop files.
long long CHFSVolumeTransferItem::ContentSectors(TreeSelector tree) const {
    const int units = 1 + (tree == kMainTree && desktopDatabase ? kDesktopFileCount : 0);
    return m_trees[tree].m_treeDataSize / kSectorSize + CatalogSectors(tree) +
           units * m_sectorsPerBlock;
}

long long CHFSVolumeTransferItem::CatalogSectors(TreeSelector tree) const {
    return m_trees[tree].catalog->FileSize(UnitSize()) / kSectorSize;
}

// In bytes from the start of the HFS Plus volume: the first block that the header leaves free.
long long CHFSVolumeTransferItem::AllocationFileOffset() const {
    return RoundUpToMultiple<long long>(kVolumeHeadSize, m_allocBlockSize);
}

long long CHFSVolumeTransferItem::BlocksFor(long long sectors) const {
    return DivideRoundingUp(sectors * kSectorSize, m_allocBlockSize);
}

std::uint32_t CHFSVolumeTransferItem::BlockAt(long long sector, TreeSelector tree) const {
    return BlocksFor(sector - m_trees[tree].areas.blockZero);
}

}  // namespace vesk
