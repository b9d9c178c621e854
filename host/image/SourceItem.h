/*
 * Presents one entry of the scanned tree to the image builders, both as a file system item and as
 * the source of its Rock Ridge data. An item sits in two separate chains: the siblings within its
 * folder, and the list of all files across folders. Both are plain pointers to other items, so
 * items must stay at their addresses once linked. Start sectors are written by a builder through
 * the pointers given out here, and FixStartSectors then copies them to the fixed places.
 */
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string_view>

#include "host/image/SourceFile.h"
#include "vesk/FileItem.h"

namespace vesk {

// One entry of SOURCE, or SOURCE itself. Every entry that is no folder counts as a file. Its texts
// and its neighbours belong to the tree.
class CSourceItem final : public CISO9660Item, private CRockRidgeInfo {
public:
    // The defaults stand for what an entry lacks: no ISO name if the image has none, and no target
    // unless the entry is a link.
    struct Texts {
        const char* path = nullptr;
        std::string_view isoName = {};
        std::string_view jolietName = {};
        const LinkComponent* linkTarget = nullptr;
    };

    CSourceItem(const Texts& texts, const struct stat& status);

    bool IsFolder() const { return S_ISDIR(m_file.mode); }
    ScannedFile& File() { return m_file; }
    // Appends a child behind `previous`, which is null for the first.
    void AddChild(CSourceItem& child, CSourceItem* previous);
    // Makes the place that the HFS builder has chosen the fixed one.
    void FixStartSectors();

    const char* Name() override { return m_file.path; }
    // The copy takes over the pointers, so it shares children, neighbours and texts with the
    // original. Its ScannedFile is its own, however: reading through the clone does not mark the
    // original as read.
    CFileSystemItem* clone() const override { return new CSourceItem(*this); }

    int getDirEntryCount() override { return m_childCount; }
    CFileSystemItem* getFirstDirEntry() override { return m_firstChild; }
    CFileSystemItem* getNextDirEntry(CFileSystemItem* previous) override;

    CFileSystemNameBuffer* getEntryNameBuffer(CFileSystemNameBuffer::Type type) override;
    // The name buffers are members and live as long as the item, so there is nothing to give back.
    void releaseEntryNameBuffer(CFileSystemNameBuffer::Type) override {}
    void getEntryTime(std::tm* time) override { GetTimeStamp(kModification, time); }

    // The pointers let a builder store the sector it has chosen, and the const overloads below
    // read it back.
    std::int32_t* rsrcStartSec() override { return &m_start[kResourceFork]; }
    std::int32_t* dataStartSec() override { return &m_start[kDataFork]; }
    std::int32_t rsrcStartSec() const override { return m_start[kResourceFork]; }
    std::int32_t dataStartSec() const override { return m_start[kDataFork]; }
    // One kind covers both forks, so they are fixed or free together.
    void SetFixedFileInfo(FixedSECNOType kind) override { m_fixedKind = kind; }
    FixedSECNOType isDataFixed() override { return m_fixedKind; }
    FixedSECNOType isRsrcFixed() override { return m_fixedKind; }
    std::int32_t fixedDataStartSec() override { return m_fixedStart[kDataFork]; }
    std::int32_t fixedRsrcStartSec() override { return m_fixedStart[kResourceFork]; }

    std::uint32_t fType() override { return 0; }
    std::uint32_t fCreator() override { return 0; }
    std::uint16_t flags() override { return 0; }
    CFileItem* getDataRef() override { return IsFolder() ? nullptr : this; }
    // CRockRidgeInfo is a private base, so this is the way for others to reach it. The cast is
    // needed because the method is const but returns a pointer to non-const.
    CRockRidgeInfo* getRockRidgeInfo() const override { return const_cast<CSourceItem*>(this); }

    CFileItem* nextData() override { return m_nextFile; }
    int setNextData(CFileItem* next) override;
    // No item has a resource fork: the length of 0 here goes with the null from GetRsrcPFile.
    long long rsrcLength() override { return 0; }
    long long dataLength() override { return m_file.length; }
    char specificVers() override { return 0; }
    int isCached() override;
    std::int32_t unitSize() override { return 0; }
    std::int32_t gapSize() override { return 0; }
    // Each call makes a new reader with its own position and descriptor. All of them refer to this
    // item's record and so must not outlive the item.
    PFile* GetPFile() override { return new CSourceFile(m_file); }
    PFile* GetRsrcPFile() override { return nullptr; }
    int DeliversMode2() override { return 0; }

private:
    std::uint32_t GetMode() const override { return m_file.mode; }
    std::uint32_t GetUID() const override { return m_user; }
    std::uint32_t GetGID() const override { return m_group; }
    std::uint64_t GetDevice() const override { return m_device; }
    const LinkComponent* GetSymLinkComponents() const override { return m_linkTarget; }
    const char* GetAlternateName(const char** types) const override;
    // The other stamps change when a tree is read or copied, and one tree shall give one image.
    std::uint8_t GetTimeStampFlags() const override { return 1 << kModification; }
    bool GetTimeStamp(int index, std::tm* time) const override;
    bool GetSparseFileSize(long long*) const override { return false; }

    ScannedFile m_file;
    CConstFileSystemNameBuffer m_isoName;
    CConstFileSystemNameBuffer m_jolietName;
    const LinkComponent* m_linkTarget;
    std::uint64_t m_device;
    std::uint32_t m_user;
    std::uint32_t m_group;

    CSourceItem* m_firstChild = nullptr;
    CSourceItem* m_nextSibling = nullptr;
    CFileItem* m_nextFile = nullptr;
    int m_childCount = 0;

    FixedSECNOType m_fixedKind = kNotFixed;
    std::int32_t m_start[2] = {};  // Indexed by ForkType, as is the next.
    // Stays at -1 until FixStartSectors copies m_start over it.
    std::int32_t m_fixedStart[2] = {-1, -1};
};

// The size is in bytes and not in characters: a Joliet name of three characters below 0x10000 has
// size 6.
inline CConstFileSystemNameBuffer NameBufferOver(std::string_view bytes,
                                                 CFileSystemNameBuffer::Type type) {
    return {reinterpret_cast<const unsigned char*>(bytes.data()),
            static_cast<unsigned int>(bytes.size()), type};
}

}  // namespace vesk
