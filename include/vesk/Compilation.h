// The host's description of a disc project. Whatever a compilation hands out belongs to it, and
// each default stands for "this project does not use the feature".
#pragma once

#include <cstdint>

#include "vesk/FileItem.h"
#include "vesk/Generator.h"
#include "vesk/Item.h"
#include "vesk/VolumeInfo.h"

namespace vesk {

class CGeneratingCompilation;

class CCompilation : public CItem {
public:
    virtual ~CCompilation() = default;

    // The compilation with the file tree, which may be this one; null if there is none.
    virtual CCompilation* GetISO9660Compilation() = 0;
    // Further tracks for the same disc, or null.
    virtual CGeneratingCompilation* GetSecondCompilation() { return nullptr; }
    // Non-zero: those tracks form a first session. Zero: they follow the data track in its session.
    virtual int IsDataInSecondSession() { return 0; }

    // Asked of kChainCompilationKind only: the tracks that the data volume has to cover as well,
    // and the news of how long the data track is.
    virtual CTransferItem* GetFirstTrackItem(int /*session*/) { return nullptr; }
    virtual int SetDataTrackLength(std::uint32_t /*sectors*/, int /*reserved*/) { return 0; }

    // The host has moved on to another copy of the disc.
    virtual int OnSetNumCopy() { return 0; }
};

// A compilation that is the generator of its own tracks.
class CGeneratingCompilation : public CCompilation, public CGenerator {};

// Bytes to lay over the master boot record of an emulated hard disk.
class CRootSectorPatch {
public:
    virtual ~CRootSectorPatch() = default;

    virtual std::uint32_t GetOffset() const = 0;
    virtual const unsigned char* GetData() const = 0;
    virtual std::uint32_t GetSize() const = 0;
};

// A file tree with its volume information. Enough for libfatfs.
class CISO9660Compilation : public CCompilation {
public:
    // Answers of SetImageSize.
    enum ImageSizeVerdict : int { kSizeAccepted = 0, kSizeRefused = 1, kSizeCancelled = 2 };

    using CItem::IsItem;
    int IsItem(int kind) override { return kind == kISO9660CompilationKind; }
    CCompilation* GetISO9660Compilation() override { return this; }

    virtual CFileItem* GetRootItem() = 0;
    // The tree of the wrapper around an HFS Plus volume, or the one that FAT may prefer.
    virtual CFileItem* GetSecondRootItem() { return nullptr; }
    // The heads of two lists, linked by CFileItem::nextData, that between them hold every file of
    // the tree once. The ISO 9660 builder places list 0 first, each in its order.
    virtual CFileItem* GetFirstDataItem0() { return nullptr; }
    virtual CFileItem* GetFirstDataItem1() = 0;

    virtual void GetISOInfo(ISOInfoRec& info) = 0;
    virtual void GetJolietInfo(JolietInfoRec& info) = 0;
    virtual int IsRockRidge() { return 0; }
    virtual int IsXA() { return 0; }
    // Non-zero: ISO 9660 and Joliet file names end in ';' and their version.
    virtual int UseFileVersionNumbers() { return 1; }
    // Sectors to keep free behind the volume descriptors.
    virtual std::int32_t GetPlaceHolderSectorCount() { return 0; }
    // The host's last word on the finished layout.
    virtual int SetImageSize(std::uint32_t /*sectors*/) { return kSizeAccepted; }

    // El Torito: the 2048 bytes of the catalog, or null for a disc that does not boot. The builder
    // fills in where the image lies.
    virtual const unsigned char* GetBootCatalog() { return nullptr; }
    virtual PFile* GetBootImageFile() { return nullptr; }
    // For hard-disk emulation. The message is in ISO 8859-1.
    virtual const char* GetBootMessage() { return nullptr; }
    virtual const CRootSectorPatch* GetRootSectorPatch() { return nullptr; }

    // Non-zero: the descriptors count the volume's size from the start of the disc.
    virtual int IsAbsoluteVolumeSize() { return 0; }
    // On a medium without real sessions, where the next one will start. The descriptors are then
    // written once more at the start of the medium.
    virtual std::uint32_t GetNextWritableAddress() { return 0; }
    // The host's own files about this session, which sector 15 of the session points at.
    virtual CFileItem* GetMultiSessionInfoItem() { return nullptr; }
    virtual CFileItem* GetRollbackItem() { return nullptr; }

    // FAT. Non-zero: every file starts on a 2048-byte sector, and its item is told which.
    virtual int IsSectorAlignedLayout() { return 0; }
    virtual int PrefersSecondRoot() { return 0; }
};

// The kind that libmacfs and libdualfs ask for.
class CUDFCompilation : public CISO9660Compilation {
public:
    // Answers of GetUDFMode. With UDF the ISO 9660 records keep room for it and lose Rock Ridge.
    enum UDFMode : int { kNoUDF = 0, kUDFBridge = 1, kUDFFromSectorZero = 2 };

    using CItem::IsItem;
    int IsItem(int kind) override {
        return kind == kHybridCompilationKind || CISO9660Compilation::IsItem(kind);
    }

    virtual int GetUDFMode() { return kNoUDF; }
    // The HFS half of a hybrid is laid out and the ISO 9660 half is next. Each file's start sectors
    // must now become its fixed ones (CFileItem::fixedDataStartSec and fixedRsrcStartSec), so that
    // both file systems point at the same bytes.
    virtual int OnHybridISOPrepare() = 0;
};

}  // namespace vesk
