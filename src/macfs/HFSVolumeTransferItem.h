#pragma once

#include <array>
#include <memory>
#include <string_view>

#include "common/TransferChainWriteItem.h"
#include "macfs/CatalogBTree.h"
#include "macfs/DesktopDatabase.h"
#include "macfs/HFSPlusRecords.h"
#include "vesk/Compilation.h"

namespace vesk {

// Lays a compilation out as an HFS volume and writes it. A derived class supplies Write(progress)
// and so decides where in its track the volume lies.
//
//   HFS        boot blocks, master directory block, bitmap | forks, extents file, catalog,
//              desktop files | zeros, alternate master directory block
//   HFS Plus   volume header, allocation file, forks, extents file, catalog, desktop files, tail
//   wrapped    as HFS up to the bitmap | the HFS Plus volume, extents file, forks, catalog |
//              as HFS from the zeros on
class CHFSVolumeTransferItem : public virtual CTransferChainWriteItem {
public:
    CHFSVolumeTransferItem();
    ~CHFSVolumeTransferItem() override;

    using CItem::IsItem;
    using CTransferItem::Prepare;
    using CTransferWriteItem::Write;

    void SetNextTItem(CTransferItem* next) override { m_next = next; }
    // Closes the item, lays the volume out afresh, describes it as the item's track and tells each
    // of the host's files where its forks start. Returns 0, or 1 with an error filed; for a
    // compilation of another kind than kHybridCompilationKind, 1 without one.
    virtual int Prepare(CProgress& progress, CCompilation& compilation,
                        const CTransferSettings* settings, unsigned long initialSectors);
    // Hands ConvertAndWrite exactly the sectors that Prepare announced, on every call and whatever
    // has become of the track's description. The progress may be null; the flag is not read.
    // A fork that cannot be opened or ends early is completed with zeros, and a failed read ends
    // the volume; each files a fatal error. Returns 0 if the volume came to its end.
    virtual int Write(CProgress* progress, int flag);
    const char* ItemName() override { return "HFS"; }
    // Closes the item, so that the host's tree is no longer in use. The progress may be null.
    virtual int End(CProgress* progress);
    // The only way out for the volume's bytes, which come in pieces of any length.
    virtual int ConvertAndWrite(unsigned char* bytes, unsigned long length, int isMode2);
    CTransferItem* GetNext() override { return m_next; }
    int SetIndex0Length(unsigned long sectors) override;
    virtual void SetNumCopy(unsigned int copy) { m_numCopies = copy; }
    int IsItem(int kind) override { return kind == kImageItemKind; }
    virtual void SetPvdVolumeSize(std::uint32_t /*sectors*/) {}

protected:
    enum VolumeFormat : int { kHFS = 0, kHFSPlus = 1 };

    // The number that the volume's first sector has in the start sectors which the host's files are
    // told: by default the item's place on the disc.
    virtual std::uint32_t OriginOfForkStarts() const { return GetCDPos(); }
    // After Prepare: makes the track longer by zero sectors in front of its last one.
    void LengthenTrack(std::uint32_t sectors);
    // After Prepare: the bytes that the forks of the compilation's tree take.
    long long PlacedSize() const { return m_trees[kMainTree].m_placedSize; }

    static constexpr char volumeName[] = "VAPI_HFS";

    // The variants, to be chosen before Prepare. An HFS Plus volume is wrapped if the compilation
    // has a second root; every catalog lists the desktop files.
    VolumeFormat volumeFormat = kHFS;
    bool desktopDatabase = false;
    const char* m_iconFile = kDesktopIconFile;

private:
    enum TreeSelector : int { kMainTree = 0, kWrapperTree = 1 };

    // Where the parts of one tree's volume start, in sectors from the start of the track.
    struct Areas {
        long long blockZero = 0;
        long long forks = 0;
        long long extents = 0;
        long long catalog = 0;
        long long desktop = 0;
        long long end = 0;  // Behind the last allocation block.
    };

    // The desktop files are counted, the root folder is not.
    struct Counts {
        std::uint32_t m_fileCount = 0;
        std::uint32_t m_folderCount = 0;
        std::uint32_t rootFileCount = 0;
        std::uint32_t rootFolderCount = 0;
    };

    struct Tree {
        CFileSystemItem* m_root = nullptr;
        Counts counts;
        long long m_treeDataSize = 0;  // The allocated length of all forks.
        long long m_placedSize = 0;    // The same of those that have their place.
        long long catalogSize = 0;
        std::unique_ptr<CCatalogBTree> catalog;
        Areas areas;
    };

    bool IsHFSPlus(TreeSelector tree) const {
        return tree == kMainTree && volumeFormat == kHFSPlus;
    }
    // The tree whose volume the track begins and ends with.
    TreeSelector OuterTree() const { return wrapperPresent ? kWrapperTree : kMainTree; }
    std::uint32_t UnitSize() const { return m_sectorsPerBlock * kSectorSize; }
    std::uint32_t VolumeDate() const { return HFSDate(volumeDate + TotalTimeOffsetForGMT()); }

    // HFSVolumeTransferItem.cpp
    void PrepareVolume(CISO9660Compilation& compilation);
    void SizeTrees();
    void PlaceForks();

    // VolumeWalks.cpp
    void MeasureTree(TreeSelector tree);
    void CalculateDataSize(CFileSystemItem& root, long long& size, TreeSelector tree);
    long long forkLength(long long length) const;
    long long GetCatBTreeSize(TreeSelector tree);
    void queryOneDir(TreeSelector tree);
    void countForks(CatalogEntry& entry, TreeSelector tree);
    void countFork(CatalogEntry& entry, ForkType fork, TreeSelector tree);
    void SaveStartSectors(TreeSelector tree);

    // VolumeLayout.cpp
    void ChooseBlockSize();
    void SetBlockSize(long long blockSize);
    void EstimateSize();
    long long AlloBlockSize() const;
    void LayOut();
    void LayOutMainTree(long long blockZero, long long forks);
    void LayOutWrapperTree(long long blockZero);
    long long GetExtraSecsForAllocationBmp(TreeSelector tree) const;
    long long AllocationSectors(TreeSelector tree) const;
    long long ContentSectors(TreeSelector tree) const;
    long long CatalogSectors(TreeSelector tree) const;
    long long AllocationFileOffset() const;
    long long BlocksFor(long long sectors) const;
    std::uint32_t BlockAt(long long sector, TreeSelector tree) const;

    // VolumeStructures.cpp
    int WriteMDB();
    int WriteAlternateMDB();
    int WriteAllocationBitmap();
    int WriteVolumeHeader();
    int WriteAlternateVolumeHeader();
    int WriteHFSPlusAllocationFile();
    int WriteBitmapOf(TreeSelector tree, long long nextSector);
    int WriteExtentsFileBTree(TreeSelector tree);
    int WriteDesktopDatabase();

    // VolumeWriter.cpp
    int WriteVolume();
    int WriteInitialImageComponents();
    int WriteFinalImageComponents();
    int WriteSpecialFiles();
    int WriteWrapperFinalData();
    int CreateCatBTree(TreeSelector tree);
    int queryOneDirDuringWrite(TreeSelector tree);
    int copyForks(const CatalogEntry& entry);
    int copyFork(const CatalogEntry& entry, ForkType fork);

    bool m_prepared = false;
    CTransferItem* m_next = nullptr;
    unsigned int m_numCopies = 1;

    std::array<Tree, 2> m_trees;  // By TreeSelector.
    bool wrapperPresent = false;
    std::int64_t volumeDate = 0;  // In seconds since 1970.
    std::uint32_t m_localVolumeDate = 0;
    long long m_sizeEstimate = 0;  // In sectors.
    std::uint32_t m_allocBlockSize = 0;
    std::uint32_t m_sectorsPerBlock = 1;  // Of an allocation unit: a block, but a sector at least.
    std::uint32_t m_trackSectors = 0;
    CVolumeOutput m_output;
};

}  // namespace vesk
