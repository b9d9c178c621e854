/*
 * Lets a test pose as the host's compilation: it sets fields, hands the object to a generator, and
 * afterwards looks at the fields that the generator's calls have filled. The overrides mostly just
 * return a field, so a change between two calls shows at once in the next answer. The data lists
 * are the exception, as they are linked anew from `root` whenever they are asked for.
 */
#pragma once

#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "support/MemoryTree.h"
#include "vesk/Compilation.h"

namespace vesk::test {

// A compilation of every kind over a tree in memory, with Joliet and Rock Ridge on at first.
// Everything that it answers is a public field.
class MemoryCompilation : public CUDFCompilation {
public:
    MemoryCompilation();

    // Sets the ISO 9660 and the Joliet volume identifier.
    void SetLabel(const std::string& label);

    using CItem::IsItem;
    // Without the using line this override would hide the base's other overloads of IsItem.
    int IsItem(int kind) override { return kinds.contains(kind); }
    const char* Name() override { return "memory compilation"; }
    CGeneratingCompilation* GetSecondCompilation() override { return second; }
    int IsDataInSecondSession() override { return dataInSecondSession; }
    // Goes through `second` unchecked, so that has to be set before a generator asks. The track
    // number is ignored.
    CTransferItem* GetFirstTrackItem(int) override { return second->FirstTransferItem(0); }
    int SetDataTrackLength(std::uint32_t sectors, int) override;
    // The first call gives 1, the second 2.
    int OnSetNumCopy() override { return ++copies; }

    CFileItem* GetRootItem() override { return rootItem; }
    CFileItem* GetSecondRootItem() override { return secondRoot.get(); }
    // A file is in one list only, the one that its `dataList` names, so the two can share the
    // `next` field.
    CFileItem* GetFirstDataItem0() override { return LinkDataList(0); }
    CFileItem* GetFirstDataItem1() override { return LinkDataList(1); }
    void GetISOInfo(ISOInfoRec& info) override { info = isoInfo; }
    void GetJolietInfo(JolietInfoRec& info) override { info = jolietInfo; }
    int IsRockRidge() override { return rockRidge; }
    int IsXA() override { return xa; }
    int UseFileVersionNumbers() override { return versionNumbers; }
    std::int32_t GetPlaceHolderSectorCount() override { return placeHolders; }
    int SetImageSize(std::uint32_t sectors) override;
    const unsigned char* GetBootCatalog() override;
    PFile* GetBootImageFile() override { return bootImage.get(); }
    const char* GetBootMessage() override { return bootMessage; }
    const CRootSectorPatch* GetRootSectorPatch() override { return rootSectorPatch; }
    int IsAbsoluteVolumeSize() override { return absoluteVolumeSize; }
    std::uint32_t GetNextWritableAddress() override { return nextWritableAddress; }
    CFileItem* GetMultiSessionInfoItem() override { return multiSessionInfo; }
    CFileItem* GetRollbackItem() override { return rollback; }
    int IsSectorAlignedLayout() override { return sectorAligned; }
    int PrefersSecondRoot() override { return prefersSecondRoot; }
    int GetUDFMode() override { return udfMode; }
    int OnHybridISOPrepare() override;

    std::set<int> kinds{kISO9660CompilationKind, kHybridCompilationKind};
    MemoryItem root;
    // Another root can be put here, but the data lists still come from `root`, and so do the
    // starts that OnHybridISOPrepare fixes.
    CFileItem* rootItem = &root;
    std::unique_ptr<MemoryItem> secondRoot;
    ISOInfoRec isoInfo;
    JolietInfoRec jolietInfo;
    bool rockRidge = true;
    bool xa = false;
    bool versionNumbers = true;
    std::int32_t placeHolders = 0;
    int udfMode = kNoUDF;
    bool sectorAligned = false;
    bool prefersSecondRoot = false;

    Bytes bootCatalog;  // 2048 bytes, or none.
    std::unique_ptr<PFile> bootImage;
    const char* bootMessage = nullptr;
    const CRootSectorPatch* rootSectorPatch = nullptr;

    bool absoluteVolumeSize = false;
    std::uint32_t nextWritableAddress = 0;
    CFileItem* multiSessionInfo = nullptr;
    CFileItem* rollback = nullptr;

    CGeneratingCompilation* second = nullptr;
    bool dataInSecondSession = false;
    // Returned once the size is noted, so `imageSize` shows a refused size too.
    int imageSizeVerdict = kSizeAccepted;

    // What generators have told the compilation.
    std::uint32_t imageSize = 0;
    std::uint32_t dataTrackLength = 0;
    int copies = 0;

private:
    // Visits the tree in its order and overwrites the `next` of the files it takes.
    CFileItem* LinkDataList(int list);

    Bytes m_jolietLabel;
    // Optional so that SetLabel can rebuild it in place: `jolietInfo` holds its address, which
    // stays the same.
    std::optional<CConstFileSystemNameBuffer> m_labelBuffer;
};

}  // namespace vesk::test
