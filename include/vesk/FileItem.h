// The host's file tree, as the generators see it.
//
// The tree belongs to the host and must not change between a generator's Prepare and its End.
// Generators call it on the preparing thread, and on a worker thread while an item is open.
#pragma once

#include <cstdint>
#include <ctime>

#include "vesk/Item.h"
#include "vesk/NameBuffer.h"
#include "vesk/PFile.h"
#include "vesk/RockRidgeInfo.h"

namespace vesk {

class CFileItem;

// Who chooses a fork's first sector, and what a fixed one is counted from.
enum FixedSECNOType : int {
    kNotFixed = 0,           // The builder chooses.
    kReservedInSession = 1,  // From the session's start; the builder keeps the place free.
    kAbsolute = 2,           // From the start of the disc, as for a file of an earlier session.
    kAfterDataArea = 3,      // From the end of the ISO 9660 data area, where a hybrid has HFS.
    kInSession = 4,          // From the session's start.
};

enum ForkType : int { kResourceFork = 0, kDataFork = 1 };

// The bits of CFileSystemItem::flags that generators look at. The whole word goes into the Apple
// field of an ISO 9660 record.
enum ItemFlags : std::uint16_t {
    kForm2Item = 0x0001,
    kHiddenItem = 0x4000,
};

// The host's own; no generator uses its values.
enum VeskFSExtensionsType : int {};

// A folder or a file.
class CFileSystemItem : public virtual CItem {
public:
    virtual ~CFileSystemItem() = default;

    // A new copy, owned by the caller.
    virtual CFileSystemItem* clone() const = 0;

    // A folder's children, always in the same order. Null once they have ended.
    virtual int getDirEntryCount() = 0;
    virtual CFileSystemItem* getFirstDirEntry() = 0;
    virtual CFileSystemItem* getFirstDirEntry_wrapper() { return nullptr; }
    virtual CFileSystemItem* getNextDirEntry(CFileSystemItem* previous) = 0;

    // The name in that form, or null. It is valid until it is released with the same type.
    virtual CFileSystemNameBuffer* getEntryNameBuffer(CFileSystemNameBuffer::Type type) = 0;
    virtual void releaseEntryNameBuffer(CFileSystemNameBuffer::Type type) = 0;

    // In local time.
    virtual void getEntryTime(std::tm* time) = 0;

    // Where each fork starts. The builders write through these pointers while they prepare.
    virtual std::int32_t* rsrcStartSec() = 0;
    virtual std::int32_t* dataStartSec() = 0;
    virtual std::int32_t rsrcStartSec() const = 0;
    virtual std::int32_t dataStartSec() const = 0;

    // Macintosh type and creator, the first character in the highest byte; 0 for none.
    virtual std::uint32_t fType() = 0;
    virtual std::uint32_t fCreator() = 0;
    virtual std::uint16_t flags() = 0;

    // The item as a file; null for a folder.
    virtual CFileItem* getDataRef() = 0;
    virtual CRockRidgeInfo* getRockRidgeInfo() const { return nullptr; }

    virtual int GetNumSupportedExtensions() { return 0; }
    virtual void* GetFileExtensionByNumber(int) { return nullptr; }
    virtual void* GetFileExtension(VeskFSExtensionsType) { return nullptr; }
    virtual void* CreateUDFFileDataExtentsList() { return nullptr; }
    virtual void ResetFileDataExtentsList() {}
    virtual int GetPriority() const { return 0; }
    virtual int GetDirectoryPriority() const { return 0; }
    // The HFS builder has placed both forks: isDataFixed and isRsrcFixed answer `kind` from now on.
    virtual void SetFixedFileInfo(FixedSECNOType /*kind*/) {}
    virtual CFileSystemItem* GetBaseIsoItem() { return nullptr; }
    virtual const unsigned short* GetWideJolietFileName() { return nullptr; }
};

// An item with contents.
class CFileItem : public virtual CFileSystemItem {
public:
    enum CacheFlag : int { kCacheUndecided = 0, kCacheUsed = 1, kCacheNotUsed = 2 };

    // The next item of the compilation's data-file list, or null.
    virtual CFileItem* nextData() = 0;

    // In bytes. A file without a resource fork answers 0 or -1.
    virtual long long rsrcLength() = 0;
    virtual long long dataLength() = 0;
    // The length for the ISO 9660 record; -1 for the data length.
    virtual long long dirRecordDataLength() { return -1; }
    // The ISO 9660 version as a character; 0 for the volume's default.
    virtual char specificVers() = 0;
    // For CD-XA.
    virtual int fileNumber() const { return 0; }

    virtual FixedSECNOType isDataFixed() = 0;
    virtual FixedSECNOType isRsrcFixed() = 0;
    virtual std::int32_t fixedDataStartSec() { return -1; }
    virtual std::int32_t fixedRsrcStartSec() { return -1; }

    // Non-zero if a caching pass shall copy the file.
    virtual int isCached() = 0;
    virtual int setCacheFlag(int cached) {
        return m_cacheFlag = cached ? kCacheUsed : kCacheNotUsed;
    }
    virtual void resetCacheFlag() { m_cacheFlag = kCacheUndecided; }

    // For interleaving, in bytes. An ordinary file has unit size 0.
    virtual std::int32_t unitSize() = 0;
    virtual std::int32_t gapSize() = 0;

    // A new file over the fork, positioned at its start; the caller closes and deletes it.
    // Null, or a Status other than 0, means that the fork cannot be opened.
    virtual PFile* GetPFile() = 0;
    virtual PFile* GetRsrcPFile() = 0;
    // Non-zero if the file holds a 2336-byte Mode 2 block for every 2048 bytes of its length.
    virtual int DeliversMode2() = 0;

    virtual int setNextData(CFileItem*) { return 0; }
    virtual void* CreateIsoResourceHandle() { return nullptr; }
    virtual void* CreateIsoHandle() { return nullptr; }
    // Called with 1 before the ISO 9660 builder places the data fork.
    virtual void LockFileItem(int /*lock*/) {}

protected:
    CacheFlag m_cacheFlag = kCacheUndecided;
};

class CISO9660Item : public CFileItem {
public:
    using CItem::IsItem;
    int IsItem(int kind) const override { return kind == kISO9660ItemKind || CItem::IsItem(kind); }
};

// The host's way to turn the start sectors of a file into others.
class SECNOConverter {
public:
    virtual ~SECNOConverter() = default;
    virtual int Convert(CFileItem* file) const = 0;
};

}  // namespace vesk
