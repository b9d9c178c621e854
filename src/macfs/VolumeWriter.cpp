// The order in which a volume is written, and the copying of its forks.
#include <algorithm>

#include "common/Fork.h"
#include "common/Phase.h"
#include "macfs/HFSErrors.h"
#include "macfs/HFSVolumeTransferItem.h"
#include "pal/DebugOut.h"

namespace vesk {
namespace {

constexpr ErrorOrigin kReadingFork{kHFSVolumeSource, 1712};

}  // namespace

// Gives 1 before the output is touched if nothing was prepared. Of the exceptions, only
// CHFSGeneratorError becomes a result of 1; others pass to the caller.
int CHFSVolumeTransferItem::Write(CProgress* progress, int /*flag*/) {
    CDebugOut::DummyOut("CHFSVolumeTransferItem Write() called\n");
    if (!m_prepared) return 1;

    // Named, so that the phase lasts until the function returns; an unnamed object would end with
    // this statement.
    const CPhase phase(progress, kPhaseWritingHFS);
    m_output.Rewind();
    try {
        const int result = WriteVolume();
        CDebugOut::DummyOut("CHFSTransferItem::Write result = %i\n", result);
        return result;
    } catch (const CHFSGeneratorError&) {
        return 1;
    }
}

// No positions are passed here, so the order of the calls has to fit the layout that the headers
// and catalogs describe. The wrapper's extents file goes before its forks, whereas the main tree's
// follows them in WriteFinalImageComponents.
int CHFSVolumeTransferItem::WriteVolume() {
    if (WriteInitialImageComponents() != 0) return 1;
    if (int result = queryOneDirDuringWrite(kMainTree)) return result;
    const int finalResult = WriteFinalImageComponents();
    CDebugOut::DummyOut("CHFSTransferItem::WriteFinalImageComponents result = %i\n", finalResult);
    if (finalResult != 0) return 1;
    if (!wrapperPresent) return 0;

    if (WriteExtentsFileBTree(kWrapperTree) != 0) return 1;
    if (int result = queryOneDirDuringWrite(kWrapperTree)) return result;
    return WriteWrapperFinalData() != 0;
}

// The two tests are independent: HFS Plus inside an HFS wrapper passes both and gets all four
// structures, those of the wrapper first.
int CHFSVolumeTransferItem::WriteInitialImageComponents() {
    if (!IsHFSPlus(OuterTree())) {
        if (int result = WriteMDB()) return result;
        if (int result = WriteAllocationBitmap()) return result;
    }
    if (volumeFormat == kHFS) return 0;
    if (int result = WriteVolumeHeader()) return result;
    return WriteHFSPlusAllocationFile();
}

int CHFSVolumeTransferItem::WriteFinalImageComponents() {
    if (int result = WriteSpecialFiles()) return result;
    if (desktopDatabase) {
        if (int result = WriteDesktopDatabase()) return result;
    }
    // The alternate copy belongs near the end of its volume, so it comes last. With a wrapper this
    // ends only the inner volume, and WriteWrapperFinalData ends the outer one.
    return volumeFormat == kHFS ? WriteAlternateMDB() : WriteAlternateVolumeHeader();
}

int CHFSVolumeTransferItem::WriteSpecialFiles() {
    if (int result = WriteExtentsFileBTree(kMainTree)) return result;
    return CreateCatBTree(kMainTree);
}

int CHFSVolumeTransferItem::WriteWrapperFinalData() {
    if (int result = CreateCatBTree(kWrapperTree)) return result;
    return WriteAlternateMDB();
}

int CHFSVolumeTransferItem::CreateCatBTree(TreeSelector tree) {
    return m_trees[tree].catalog->CreateCatBTree(m_output,
                                                 {m_allocBlockSize, UnitSize(), m_localVolumeDate});
}

// Goes by the catalog rather than by the host's tree, so that the two cannot disagree.
int CHFSVolumeTransferItem::queryOneDirDuringWrite(TreeSelector tree) {
    // The order of the entries is also the order of their forks in the output.
    for (const CatalogEntry& entry : m_trees[tree].catalog->Entries()) {
        if (!entry.file) continue;
        if (int result = copyForks(entry)) return result;
    }
    return 0;
}

int CHFSVolumeTransferItem::copyForks(const CatalogEntry& entry) {
    if (int result = copyFork(entry, kDataFork)) return result;
    return copyFork(entry, kResourceFork);
}

int CHFSVolumeTransferItem::copyFork(const CatalogEntry& entry, ForkType fork) {
    const std::uint32_t length = entry.forks[fork].length;
    // The host need not have a file for an empty fork.
    if (length > 0) {
        CForkReader reader(*entry.file, fork, kReadingFork);
        std::array<unsigned char, kForkPieceSize> buffer;
        for (std::uint32_t done = 0; done < length; done += buffer.size()) {
            // The last piece may be shorter: a length of two full pieces and 10 bytes ends with a
            // write of 10.
            const auto piece =
                std::span(buffer).first(std::min<std::size_t>(length - done, buffer.size()));
            if (reader.Read(piece.data(), piece.size()) == CForkReader::kReadFailed) return 1;
            if (int result = m_output.Write(piece)) return result;
        }
    }
    // Zeros fill the rest of the space that forkLength gives the fork. If forkLength(1000) were
    // 4096, 3096 zeros would follow the data.
    return m_output.WriteZeros(forkLength(length) - length, kForkPieceSize);
}

}  // namespace vesk
