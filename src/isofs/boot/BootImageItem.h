#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "isofs/boot/BootCatalog.h"
#include "vesk/FileItem.h"

namespace vesk {

class CRootSectorPatch;

// The El Torito boot image as a file that is in no folder, so that it can be placed and written
// like any other. It holds the host's file as it is, or for hard-disk emulation a whole disk with
// that file as its partition.
//
// Clones of the item and the files that they hand out all read the one host file, so only one may
// be read at a time, and the files must go before the last item does.
class CBootImageItem : public CISO9660Item {
public:
    enum Exception : int {
        kNoException = 0,
        kOutOfMemory = 1,
        kFileIO = 2,        // The host's file is missing, empty or unreadable.
        kDiskTooLarge = 3,  // The only one for which the item has filed an error itself.
    };

    // Does not throw: ask GetLastException. The host's file must outlive the item, whose last clone
    // closes it. The message and the patch, which may be null, count only for a hard disk.
    CBootImageItem(PFile* hostFile, const CBootCatalog::Entry& entry, const char* message,
                   const CRootSectorPatch* rootSectorPatch);

    // The item will not touch the host's file when it goes, so that file may be gone by then.
    void ForgetHostFile();

    CFileSystemItem* clone() const override { return new CBootImageItem(*this); }
    int getDirEntryCount() override { return 0; }
    CFileSystemItem* getFirstDirEntry() override { return nullptr; }
    CFileSystemItem* getNextDirEntry(CFileSystemItem*) override { return nullptr; }
    CFileSystemNameBuffer* getEntryNameBuffer(CFileSystemNameBuffer::Type type) override;
    void releaseEntryNameBuffer(CFileSystemNameBuffer::Type) override {}
    void getEntryTime(std::tm* time) override;
    std::int32_t* rsrcStartSec() override { return &m_resourceStart; }
    std::int32_t* dataStartSec() override { return &m_dataStart; }
    std::int32_t rsrcStartSec() const override { return 0; }
    std::int32_t dataStartSec() const override { return m_dataStart; }
    std::uint32_t fType() override { return 0; }
    std::uint32_t fCreator() override { return 0; }
    std::uint16_t flags() override { return kHiddenItem; }
    CFileItem* getDataRef() override { return this; }
    CFileItem* nextData() override { return nullptr; }
    long long rsrcLength() override { return -1; }
    long long dataLength() override { return m_dataLength; }
    char specificVers() override { return 0; }
    FixedSECNOType isDataFixed() override { return kNotFixed; }
    FixedSECNOType isRsrcFixed() override { return kNotFixed; }
    int isCached() override;
    std::int32_t unitSize() override { return 0; }
    std::int32_t gapSize() override { return 0; }
    // Null after a failed construction.
    PFile* GetPFile() override;
    PFile* GetRsrcPFile() override { return nullptr; }
    int DeliversMode2() override { return 0; }
    using CISO9660Item::IsItem;
    int IsItem(int kind) override { return kind == kBootImageItemKind; }
    const char* Name() override { return "BOOTIMAGE"; }

    // What has stopped the construction.
    virtual int GetLastException() { return m_lastException; }

    // For a hard disk, the type of the partition that its master boot record describes. None for
    // the other media, which have no partition table.
    std::optional<std::uint8_t> PartitionType() const;

private:
    struct Contents;

    void Build(PFile* hostFile, const CBootCatalog::Entry& entry, const char* message,
               const CRootSectorPatch* rootSectorPatch);

    CConstFileSystemNameBuffer m_isoName;
    CConstFileSystemNameBuffer m_jolietName;
    std::int32_t m_resourceStart = 0;
    std::int32_t m_dataStart = 0;
    long long m_dataLength = 0;
    std::shared_ptr<Contents> m_contents;
    Exception m_lastException = kNoException;
};

}  // namespace vesk
