/*
 * Prepares an HFS or HFS Plus volume, with an HFS wrapper if one is wanted, and describes it as a
 * data track. Prepare resets the state and runs PrepareVolume, which measures the trees, settles
 * the block size, places the forks and sets up the track. Failures below it arrive as exceptions
 * and leave Prepare as the result 1. The trees in m_trees carry the sizes from step to step.
 */
#include "macfs/HFSVolumeTransferItem.h"

#include <new>

#include "common/Phase.h"
#include "macfs/HFSErrors.h"
#include "pal/DebugOut.h"

namespace vesk {
namespace {

// Errors report these as their place of origin. They are constants, so moving the code does not
// change what is reported.
constexpr ErrorOrigin kNoRoot{kHFSVolumeSource, 262};
constexpr ErrorOrigin kNoMemory{kHFSVolumeSource, 288};

}  // namespace

// The output callback holds this object's address, so the object must stay where it was built.
CHFSVolumeTransferItem::CHFSVolumeTransferItem()
    : m_output([this](unsigned char* bytes, unsigned long length) {
          return ConvertAndWrite(bytes, length, /*isMode2=*/0);
      }) {
    CDebugOut::DummyOut("CHFSVolumeTransferItem  called\n");
    CTransferItem::SetCDPos(0);
}

CHFSVolumeTransferItem::~CHFSVolumeTransferItem() { CTransferWriteItem::Close(); }

int CHFSVolumeTransferItem::Prepare(CProgress& progress, CCompilation& compilation,
                                    const CTransferSettings* /*settings*/,
                                    unsigned long /*initialSectors*/) {
    CDebugOut::DummyOut("CHFSVolumeTransferItem Prepare() called\n");
    CDebugOut::DummyOut("Preparing the HFS image\n");
    CDebugOut::DummyOut("First writeable address is %i (must be zero for Hybrid CDs)\n",
                        GetCDPos());
    Close();
    // Cleared before anything can fail, so a failed run never leaves an earlier success standing.
    m_prepared = false;
    // Must precede the static_item_cast below, which relies on the kind.
    if (!compilation.IsItem(kHybridCompilationKind)) return 1;

    const CPhase phase(&progress, kPhasePreparingHFS);
    try {
        PrepareVolume(static_item_cast<CISO9660Compilation>(compilation));
    } catch (const CHFSGeneratorError&) {
        // Nothing is filed here, because the raiser has already done so.
        return 1;
    } catch (const std::bad_alloc&) {
        // Lets go of the trees before the error is filed, which may itself need memory.
        m_trees = {};
        ERRAdd(CHFSGeneratorOutOfMemoryError(kNoMemory.source, kNoMemory.line));
        return 1;
    }
    m_prepared = true;
    return 0;
}

void CHFSVolumeTransferItem::PrepareVolume(CISO9660Compilation& compilation) {
    m_trees = {};
    CFileSystemItem* root = m_trees[kMainTree].m_root = compilation.GetRootItem();
    if (!root) {
        // Does not return, so the root is valid from here on.
        RefuseTree("An HFS volume needs a root folder, and there is none", compilation, kNoRoot);
    }
    m_trees[kWrapperTree].m_root = compilation.GetSecondRootItem();
    // A second root counts only for HFS Plus; with plain HFS it is ignored. The later steps ask
    // this flag, not the root.
    wrapperPresent = volumeFormat == kHFSPlus && m_trees[kWrapperTree].m_root;

    volumeDate = CEntryTimes().TimeOf(*root);
    m_localVolumeDate = HFSDate(volumeDate + TotalTimeOffsetForLocal());

    // The order is binding: the block size is chosen from the measured trees, forks can be placed
    // only once it is final, and the track is described last because it takes the finished length.
    SizeTrees();
    ChooseBlockSize();
    PlaceForks();
    DescribeDataTrack(compilation.IsXA() ? TRM_DATA_MODE2_FORM1_NOSUB : TRM_DATA_MODE1,
                      TRACKINFO::kStandardPregap, m_trackSectors);
}

// With the smallest blocks, as the estimate needs them.
void CHFSVolumeTransferItem::SizeTrees() {
    // Provisional, until ChooseBlockSize settles the real size.
    SetBlockSize(kLogicalBlockSize);

    Tree& main = m_trees[kMainTree];
    MeasureTree(kMainTree);
    CDebugOut::DummyOut("Size of the Pure HFS/HFSPlus image is %lld bytes", main.m_treeDataSize);
    main.catalogSize = GetCatBTreeSize(kMainTree);
    CDebugOut::DummyOut("Size of the Pure HFS/HFSPlus Catalog BTree is %lld bytes",
                        main.catalogSize);
    if (!wrapperPresent) return;

    Tree& wrapper = m_trees[kWrapperTree];
    MeasureTree(kWrapperTree);
    CDebugOut::DummyOut("Size of the HFS Wrapper part is %lld bytes", wrapper.m_treeDataSize);
    wrapper.catalogSize = GetCatBTreeSize(kWrapperTree);
    CDebugOut::DummyOut("Size of the HFS Wrapper Catalog BTree is %lld bytes", wrapper.catalogSize);
}

void CHFSVolumeTransferItem::PlaceForks() {
    queryOneDir(kMainTree);
    CDebugOut::DummyOut("Size of the Pure HFS/HFSPlus image after queryOneDir is %lld bytes",
                        m_trees[kMainTree].m_placedSize);
    // Follows queryOneDir for the same tree, since the start sectors exist only after the placing.
    SaveStartSectors(kMainTree);
    if (!wrapperPresent) return;

    queryOneDir(kWrapperTree);
    CDebugOut::DummyOut("Size of the HFS Wrapper part after queryOneDir is %lld bytes",
                        m_trees[kWrapperTree].m_placedSize);
    SaveStartSectors(kWrapperTree);
}

// Keeps the track description in step with the count. Calls add up: 300 sectors lengthened by 1
// and then by 2 become 303. It belongs after PrepareVolume, which describes the track anew.
void CHFSVolumeTransferItem::LengthenTrack(std::uint32_t sectors) {
    m_trackSectors += sectors;
    m_trackInfo.indexLength[1] = m_trackSectors;
}

// Closes the output and reports success in every case.
int CHFSVolumeTransferItem::End(CProgress* progress) {
    const CPhase phase(progress, kPhaseEndingHFS);
    Close();
    return 0;
}

int CHFSVolumeTransferItem::ConvertAndWrite(unsigned char* bytes, unsigned long length,
                                            int /*isMode2*/) {
    return WriteToRead(bytes, length);
}

// Index 0 is the pregap, for which PrepareVolume asks the standard length; set another one after
// Prepare, or it is replaced.
int CHFSVolumeTransferItem::SetIndex0Length(unsigned long sectors) {
    m_trackInfo.indexLength[0] = sectors;
    return 1;
}

}  // namespace vesk
