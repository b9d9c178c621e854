// A host's file tree in memory. Everything that an item answers is a public field.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/Files.h"
#include "support/MemoryFile.h"
#include "vesk/FileItem.h"

namespace vesk::test {

std::tm Date(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

// UTF-8 as the bytes of a Joliet name. A byte that is no UTF-8 stands for its Latin-1 character.
Bytes JolietBytes(std::string_view text);

struct MemoryFork {
    long long Length() const { return announced.value_or(bytes->size()); }

    std::shared_ptr<Bytes> bytes = std::make_shared<Bytes>();
    // The length that the item reports, for a file that has since grown or shrunk, or that would
    // not fit into memory.
    std::optional<long long> announced;
    bool missing = false;  // The item hands out no file.
    FileFaults faults;
    int timesOpened = 0;

    FixedSECNOType placement = kNotFixed;
    std::int32_t fixedStart = -1;
    std::int32_t start = 0;
};

class MemoryRockRidge : public CRockRidgeInfo {
public:
    // Makes the item a symbolic link.
    void SetLinkTarget(const std::string& target);
    const std::string& LinkTarget() const { return m_target; }

    std::uint32_t GetMode() const override { return mode; }
    std::uint32_t GetUID() const override { return uid; }
    std::uint32_t GetGID() const override { return gid; }
    std::uint64_t GetDevice() const override { return device; }
    const LinkComponent* GetSymLinkComponents() const override;
    const char* GetAlternateName(const char** types) const override;
    std::uint8_t GetTimeStampFlags() const override { return stampFlags; }
    bool GetTimeStamp(int index, std::tm* time) const override;
    bool GetSparseFileSize(long long* size) const override;

    std::string name;
    std::string nameTypes{kNameText};
    std::uint32_t mode = 0;
    std::uint32_t uid = 0;
    std::uint32_t gid = 0;
    std::uint64_t device = 0;
    std::uint8_t stampFlags = 1 << kModification | 1 << kAccess | 1 << kAttributeChange;
    std::tm stamp{};
    std::optional<long long> sparseSize;

private:
    std::string m_target;
    std::string m_texts;  // The target with a terminator behind each step.
    std::vector<LinkComponent> m_components;
};

class MemoryItem : public CISO9660Item {
public:
    // A root folder.
    MemoryItem() : MemoryItem(nullptr, "", true) {}

    // Each takes a path below this folder, makes the folders on the way, and appends the new item
    // to its folder. A name that is there already is added once more.
    MemoryItem& AddFile(const std::string& path, Bytes bytes = {});
    MemoryItem& AddFolder(const std::string& path);
    MemoryItem& AddLink(const std::string& path, const std::string& target);

    // The files below this folder, depth first in the order of addition.
    std::vector<MemoryItem*> Files();
    // The folders, links and data forks below this folder, under the names they were added with.
    Contents GetContents() const;

    const char* Name() override { return path.c_str(); }
    CFileSystemItem* clone() const override { return nullptr; }
    int getDirEntryCount() override { return m_children.size(); }
    CFileSystemItem* getFirstDirEntry() override { return ChildAt(0); }
    CFileSystemItem* getNextDirEntry(CFileSystemItem* previous) override;
    CFileSystemNameBuffer* getEntryNameBuffer(CFileSystemNameBuffer::Type type) override;
    void releaseEntryNameBuffer(CFileSystemNameBuffer::Type type) override;
    void getEntryTime(std::tm* out) override { *out = time; }
    std::int32_t* rsrcStartSec() override { return &resource.start; }
    std::int32_t* dataStartSec() override { return &data.start; }
    std::int32_t rsrcStartSec() const override { return resource.start; }
    std::int32_t dataStartSec() const override { return data.start; }
    std::uint32_t fType() override { return type; }
    std::uint32_t fCreator() override { return creator; }
    std::uint16_t flags() override { return itemFlags; }
    CFileItem* getDataRef() override { return m_isFolder ? nullptr : this; }
    CRockRidgeInfo* getRockRidgeInfo() const override { return rockRidge.get(); }
    void SetFixedFileInfo(FixedSECNOType kind) override {
        data.placement = resource.placement = kind;
    }
    CFileItem* nextData() override { return next; }
    long long rsrcLength() override { return resource.Length(); }
    long long dataLength() override { return data.Length(); }
    long long dirRecordDataLength() override { return recordLength; }
    char specificVers() override { return version; }
    int fileNumber() const override { return xaFileNumber; }
    FixedSECNOType isDataFixed() override { return data.placement; }
    FixedSECNOType isRsrcFixed() override { return resource.placement; }
    std::int32_t fixedDataStartSec() override { return data.fixedStart; }
    std::int32_t fixedRsrcStartSec() override { return resource.fixedStart; }
    int isCached() override { return cached; }
    std::int32_t unitSize() override { return interleaveUnit; }
    std::int32_t gapSize() override { return interleaveGap; }
    PFile* GetPFile() override { return OpenFork(data); }
    PFile* GetRsrcPFile() override { return OpenFork(resource); }
    int DeliversMode2() override { return deliversMode2; }

    std::string path;  // What the item and its files give as their name.
    Bytes isoName;     // At first legal, and unique in the folder.
    Bytes jolietName;  // At first the whole name.
    int borrowedNames = 0;
    std::tm time = Date(2004, 3, 15, 10, 20, 30);
    MemoryFork data;
    MemoryFork resource;
    std::unique_ptr<MemoryRockRidge> rockRidge = std::make_unique<MemoryRockRidge>();
    std::uint32_t type = 0;
    std::uint32_t creator = 0;
    std::uint16_t itemFlags = 0;
    long long recordLength = -1;
    char version = 0;
    int xaFileNumber = 0;
    bool cached = false;
    bool deliversMode2 = false;
    std::int32_t interleaveUnit = 0;
    std::int32_t interleaveGap = 0;
    int dataList = 1;  // The compilation's list that holds the file.
    CFileItem* next = nullptr;

private:
    MemoryItem(MemoryItem* parent, const std::string& name, bool isFolder);

    MemoryItem& Add(const std::string& path, bool isFolder);
    MemoryItem* ChildAt(std::size_t index) const;
    PFile* OpenFork(MemoryFork& fork);
    void CollectContents(const std::string& prefix, Contents& contents) const;

    std::string m_name;
    bool m_isFolder;
    std::size_t m_index = 0;  // Among the parent's children.
    std::vector<std::unique_ptr<MemoryItem>> m_children;
    std::map<std::string, MemoryItem*> m_folders;
    std::set<Bytes> m_isoNames;
    std::array<std::optional<CConstFileSystemNameBuffer>, 3> m_nameBuffers;
};

}  // namespace vesk::test
