// The passes over a tree that size its forks and give them their places.
#include <algorithm>

#include "common/Arithmetic.h"
#include "common/Fork.h"
#include "common/HostTree.h"
#include "macfs/HFSErrors.h"
#include "macfs/HFSVolumeTransferItem.h"

namespace vesk {
namespace {

constexpr ErrorOrigin kFixedWhileSizing{kHFSVolumeSource, 311};
constexpr ErrorOrigin kFixedWhilePlacing{kHFSVolumeSource, 1565};
constexpr ErrorOrigin kForkTooLarge{kHFSVolumeSource, 330};
constexpr ErrorOrigin kCatalogTooLarge{kHFSVolumeSource, 560};
// The lengths of forks and of the catalog file are signed 32-bit values.
constexpr long long kLengthLimit = 1LL << 31;

void RefuseIfFixed(CFileItem& file, ErrorOrigin origin) {
    if (file.isDataFixed() != kReservedInSession && file.isRsrcFixed() != kReservedInSession) {
        return;
    }
    ERRAdd(CHFSGeneratorIllegalFileStartError(origin.source, origin.line, &file));
    throw CHFSGeneratorIllegalFileStartError(origin.source, origin.line, &file);
}

long long CheckedLengthOf(CFileItem& file, ForkType fork) {
    const long long length = LengthOfFork(file, fork);
    if (length >= kLengthLimit) {
        RefuseTree("A file on an HFS volume must be smaller than 2 GiB; split it or leave it out",
                   file, kForkTooLarge);
    }
    return length;
}

}  // namespace

void CHFSVolumeTransferItem::MeasureTree(TreeSelector tree) {
    Tree& measured = m_trees[tree];
    const std::uint32_t ownFiles = desktopDatabase ? kDesktopFileCount : 0;
    measured.counts = {.m_fileCount = ownFiles, .rootFileCount = ownFiles};
    measured.m_treeDataSize = 0;
    CalculateDataSize(*measured.m_root, measured.m_treeDataSize, tree);
}

void CHFSVolumeTransferItem::CalculateDataSize(CFileSystemItem& root, long long& size,
                                               TreeSelector tree) {
    Counts& counts = m_trees[tree].counts;
    WalkTree(root, true, [&](CFileSystemItem& item, bool isInRoot) {
        if (CFileItem* file = item.getDataRef()) {
            RefuseIfFixed(*file, kFixedWhileSizing);
            ++counts.m_fileCount;
            if (isInRoot) ++counts.rootFileCount;
            for (const ForkType fork : kForksInOrder) {
                size += forkLength(CheckedLengthOf(*file, fork));
            }
        } else {
            ++counts.m_folderCount;
            if (isInRoot) ++counts.rootFolderCount;
        }
        return false;
    });
}

// What a fork of that length takes in the volume: whole units, and one even if it is empty.
long long CHFSVolumeTransferItem::forkLength(long long length) const {
    return RoundUpToMultiple(std::max(length, 1LL), UnitSize());
}

// Builds the catalog, but for the places of the forks.
long long CHFSVolumeTransferItem::GetCatBTreeSize(TreeSelector tree) {
    Tree& listed = m_trees[tree];
    CCatalogTable::Root root{*listed.m_root,
                             volumeName,
                             VolumeDate(),
                             {},
                             listed.counts.m_fileCount,
                             listed.counts.m_folderCount};
    if (desktopDatabase) root.ownFiles = DesktopFileEntries(VolumeDate());
    listed.catalog = std::make_unique<CCatalogBTree>(
        IsHFSPlus(tree) ? kHFSPlusCatalogForm : kHFSCatalogForm, root);

    const long long size = listed.catalog->FileSize(UnitSize());
    if (size >= kLengthLimit) {
        RefuseTree("An HFS catalog must be smaller than 2 GiB; use fewer folders", *listed.m_root,
                   kCatalogTooLarge);
    }
    return size;
}

void CHFSVolumeTransferItem::queryOneDir(TreeSelector tree) {
    for (CatalogEntry& entry : m_trees[tree].catalog->Entries()) {
        if (!entry.file) continue;
        RefuseIfFixed(*entry.file, kFixedWhilePlacing);
        countForks(entry, tree);
    }
}

void CHFSVolumeTransferItem::countForks(CatalogEntry& entry, TreeSelector tree) {
    entry.file->SetFixedFileInfo(kAfterDataArea);
    for (const ForkType fork : kForksInOrder) countFork(entry, fork, tree);
}

void CHFSVolumeTransferItem::countFork(CatalogEntry& entry, ForkType fork, TreeSelector tree) {
    Tree& placed = m_trees[tree];
    entry.forks[fork].firstSector = placed.areas.forks + placed.m_placedSize / kSectorSize;
    StartOfFork(*entry.file, fork) = OriginOfForkStarts() + entry.forks[fork].firstSector;
    placed.m_placedSize += forkLength(entry.forks[fork].length);
}

// Turns the places into allocation blocks. A wrapper's blocks begin where those of the volume
// within it do, so both catalogs can point at one pair of desktop files.
void CHFSVolumeTransferItem::SaveStartSectors(TreeSelector tree) {
    long long desktopSector = m_trees[kMainTree].areas.desktop;
    for (CatalogEntry& entry : m_trees[tree].catalog->Entries()) {
        if (entry.kind != CatalogEntry::kFile) continue;
        for (CatalogEntry::Fork& fork : entry.forks) {
            if (entry.file) fork.firstBlock = BlockAt(fork.firstSector, tree);
            fork.blockCount = DivideRoundingUp(fork.length, m_allocBlockSize);
        }
        if (entry.file) continue;

        CatalogEntry::Fork& desktopFork = entry.forks[kDataFork];
        desktopFork.firstBlock = BlockAt(desktopSector, tree);
        desktopSector += m_sectorsPerBlock;
        // Some readers of HFS Plus refuse a fork that has more blocks than its length needs.
        if (!IsHFSPlus(tree)) desktopFork.blockCount = BlocksFor(m_sectorsPerBlock);
    }
}

}  // namespace vesk
