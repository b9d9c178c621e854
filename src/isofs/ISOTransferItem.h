#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "isofs/DataArea.h"
#include "isofs/DirRcdPtr.h"
#include "isofs/Directory.h"
#include "isofs/PathTable.h"
#include "isofs/ReWriteTransferItem.h"
#include "isofs/SectorContainer.h"
#include "isofs/SectorMap.h"
#include "isofs/TransferWriteFileItem.h"
#include "isofs/boot/BootImageItem.h"
#include "vesk/Compilation.h"

namespace vesk {

struct VolumeDescriptor;

// One session of an ISO 9660 volume, as a track. Prepare builds all but the files' data in memory;
// Write only sends sectors, in this order:
//
//     system area, multisession sector, descriptors, placeholders, boot catalog,
//     ISO directories and path tables, Joliet directories and path tables,
//     data area (boot image, forks), extra area of a derived item, zeros
//
// Unless it says otherwise, an int result is 0 for success, and a failure has filed an error.
class CISOTransferItem : public CTransferWriteFileItem {
public:
    CISOTransferItem();
    ~CISOTransferItem() override;

    void SetNextTItem(CTransferItem* next) override { nextItem = next; }
    using CTransferItem::Prepare;
    // Lays the session out at GetCDPos, in place of any earlier layout, and gives the host's items
    // their start sectors. `source` and `settings` must live until End. Returns -1, and does
    // nothing at all, unless `source` is a CISO9660Compilation.
    virtual int Prepare(CProgress& hostProgress, CCompilation& source,
                        const CTransferSettings* settings, unsigned long initialSectors);
    int Write(CProgress* passProgress) override;
    const char* ItemName() override { return "ISO 9660"; }
    // Closes the item and frees the layout. Harmless without one.
    virtual int End(CProgress* hostProgress);
    virtual void SetNumCopy(unsigned int copy);
    CTransferItem* GetNext() override { return nextItem; }
    int SetIndex0Length(unsigned long sectors) override;
    void SetMediumType(DISC_MEDIA_TYPE type, int& result) override;
    int RequiresCDPos(int question) override { return question == 0; }
    void SetCDPos(std::uint32_t sector) override;
    int Cached() override { return 1; }
    int OwnCaching() override { return 1; }
    int RealDoCaching(CProgress& hostProgress, PFile& cache, long long& bytes, long long limit,
                      int& overflow) override;
    void SetCachePFileForRead(PFile* cache) override;
    // Lets the next pass read the cache again, after one that has used it up.
    virtual void ResetCache();
    using CItem::IsItem;
    int IsItem(int kind) override { return kind == kImageItemKind; }
    // Sectors that the descriptors of later preparations count beyond the track's own.
    virtual void SetPvdVolumeSize(std::uint32_t sectors) { pvdExtraSectors = sectors; }
    int GetNumRemapSectors() const override { return 0; }
    using CTransferItem::GetRemapSector;
    virtual int GetRemapSector(int, std::int32_t&, std::int32_t&) const { return 0; }

    // Ends and prepares a prepared item again, without progress reports. Returns 1 for any other.
    int RePrepare();

protected:
    static constexpr std::int32_t kSystemAreaSectors = 15;

    // Writes the extra area without counting its sectors.
    virtual int WriteMoreVirtualStuff(CProgress* /*passProgress*/) { return 0; }
    // Called with currentSector at the extra area, which it leaves behind that.
    virtual int WriteMoreVirtualStuffWithIncrease(CProgress* passProgress);
    // The bytes of the extra area. Asked once by each Prepare.
    virtual long long LengthOfMoreVirtualStuff() { return 0; }
    // Fills the multisession sector. Returns 1, without an error, if there is none.
    virtual int CreateVeskMSInfo(CISO9660Compilation* source);
    // Sends exactly `count` sectors through writeSectors.
    virtual int WriteSystemArea(int first, int count);
    virtual int FinishPrepare(std::uint32_t sectors);

    // Each position is valid once the areas before it are complete.
    virtual std::int32_t startOfDir();
    virtual std::int32_t startOfJolietDir();
    virtual std::int32_t startOfLPT();
    virtual std::int32_t startOfJolietLPT();
    virtual std::int32_t startOfData();
    std::int32_t startOfVeskMSInfo() const { return sessionStart + kSystemAreaSectors; }
    std::int32_t startOfPVD() const { return startOfVeskMSInfo() + 1; }
    std::int32_t startOfBVD() const { return startOfPVD() + 1; }
    std::int32_t startOfSVD() const { return startOfBVD() + NoOfSectorsInList(bootRecordSectors); }
    std::int32_t startOfVDT() const { return startOfSVD() + NoOfSectorsInList(svdSectors); }
    std::int32_t startOfPlaceHolders() const { return startOfVDT() + 1; }
    std::int32_t startOfBootCatalog() const { return startOfPlaceHolders() + placeHolderCount; }
    std::int32_t startOfMPT() { return startOfLPT() + NoOfSectorsInList(isoLPathSectors); }
    std::int32_t startOfJolietMPT();
    std::int32_t EndOfData() const { return sessionStart + sessionLength; }

    int writeSectors(unsigned char* bytes, int count, int isMode2);
    int WriteZeroSectors(long long count);

    int prepared = 0;
    // From the session's start to the end of its data area, where the extra area begins and forks
    // of kAfterDataArea are counted from.
    std::int32_t sessionLength = 0;

private:
    using NameType = CFileSystemNameBuffer::Type;
    struct RecordFields;

    static constexpr std::int8_t kNoRockRidge = -1;  // Value of suspSkip.

    // ISOTransferItem.cpp
    void ReadCompilation();
    int UDFMode() const;
    // Whether the tree of that type has ISO 9660:1999 names.
    bool HasEnhancedNames(NameType type) const;
    void LinkReWriteItem(bool wanted);
    void ClearupBuildISO();
    std::array<SectorList*, 13> ListsInDiscOrder();

    // Layout.cpp
    int ISOGeneratorStart(unsigned long initialSectors, std::uint32_t alignment);
    int ISOGeneratorStartHybrid(unsigned long initialSectors, std::uint32_t alignment);
    void PrepareBuildISO(unsigned long initialSectors);
    int buildISOsub(std::uint32_t alignment);
    int PlaceDataAndReadTrees();
    int AddDescriptorSectors();
    int PlaceBootImage();
    int BuildPathTables();
    CPathTable PathTableOf(NameType type);
    int FixVolumeSize(std::uint32_t alignment);
    void HideInfoFile();
    void MarkSubHeaders();

    // Placement.cpp
    static CFileItem* firstData_proxy(DataQueryMode mode, void* user);
    CFileItem* firstData(DataQueryMode mode);
    static void resetFileStarts(const Gen2FEProcRec& record);
    int InquireSizeOfData();
    int ListDataFiles();
    bool IsDataFile(CFileItem* file) const;
    int PlaceResourceFork(CFileItem& file);
    int PlaceDataFork(CFileItem& file, InterleavedGroup& group);
    int AddToGroup(CFileItem& file, InterleavedGroup& group);

    // DirectoryTree.cpp
    int ReadTrees();
    int queryOneDir(CFileSystemItem& folder, std::unique_ptr<Directory>& directory, NameType type);

    // DirectoryRecords.cpp. The functions below BuildDirectories throw its result.
    static void progressedHFS_proxy(long value, long total, void* user);
    void progressedHFS(long value, long total);
    int BuildDirectories();
    CDirRcdPtr CreateDirectory(Directory& directory, CFileSystemItem* item,
                               CFileSystemItem* parentItem, std::int32_t parentSector,
                               CDirRcdPtr& cursor, NameType type, int parentLinkCount);
    CDirRcdPtr CreateDirectoryRecords(Directory& directory, CFileSystemItem* item,
                                      CFileSystemItem* parentItem, std::int32_t parentSector,
                                      CDirRcdPtr& cursor, NameType type, int parentLinkCount);
    void CreateDotRecords(Directory& directory, CFileSystemItem* item, CFileSystemItem* parentItem,
                          std::int32_t parentSector, CDirRcdPtr& cursor, NameType type,
                          int parentLinkCount);
    void CreateEntryRecords(MyDirRef& entry, SUSPManager& susp, CDirRcdPtr& cursor, NameType type);
    static RecordFields CreateForkEntry(RecordFields fields, CFileItem& file, ForkType fork);
    // False if the record would be too long.
    bool CreateDirRcd(DirRcd& record, const RecordFields& fields);
    bool AddXAExtensions(DirRcd& record, std::uint16_t itemFlags, int fileNumber) const;
    int BytesBeforeSusp(const RecordFields& fields) const;
    bool FinishSystemUseArea(DirRcd& record, GenRockRidgeInfo* generator) const;
    std::unique_ptr<GenRockRidgeInfo>& RootRockRidge(NameType type);
    void CreateRootRecord(VolumeDescriptor& descriptor, std::int32_t extent,
                          const SectorList& directories);

    // Relocation.cpp
    int Relocate();
    int relocateFork(FixedSECNOType kind, std::int32_t& sector);
    int RelocateFileStarts(CFileItem& file);
    int RelocateDirectoryEntriesAndFileStarts();
    int RelocateJolietFileStartsAndDirectories();
    int RelocateDirectory(Directory& root, SectorContainer& sectors, NameType type,
                          std::int32_t areaStart, GenRockRidgeInfo* rootGenerator);
    int RelocateRecordsOf(Directory& directory, SectorContainer& sectors, NameType type,
                          std::int32_t areaStart, GenRockRidgeInfo* rootGenerator);
    int RelocateItem(const MyDirRef& entry, std::int32_t areaStart);
    void RelocateDirRcd(CDirRcdPtr& cursor, CFileItem* file, GenRockRidgeInfo* generator,
                        std::int32_t areaStart);

    // ForkOrder.cpp
    int OrderForks();
    bool IsOursToWrite(const PlacedFork& fork) const;
    bool IsInExtraArea(const PlacedFork& fork) const;
    int CheckPlaceBehindData(const PlacedFork& fork) const;
    int CheckForksHaveRoom();
    void setEofBitOfLastSectorOfFileInSubHeaderMap(CFileItem& file);
    void setSubHeaderAt(std::int32_t sector, const CSubHeader& subHeader);

    // VolumeDescriptors.cpp
    int BuildDescriptors();
    VolumeDescriptor& StartDescriptor(const SectorList& list, std::int32_t volumeSectors);
    int CreatePVDOrEVD(std::int32_t volumeSectors, bool enhanced);
    int CreateJolietSVD(std::int32_t volumeSectors);
    int CreateVDT();
    int CreatePlaceHolderSectors(std::int32_t first, std::int32_t count);

    // ImageWriter.cpp
    int writeISO();
    int writeSectorList(const SectorList& list);
    int writeFiles();
    std::int32_t nextForkStart() const;
    const PlacedFork* getNextFork(int& error);
    bool WriteFork(CFileItem& file, ForkType fork, long long length);

    const CTransferSettings* transferSettings = nullptr;
    CISO9660Compilation* isoCompilation = nullptr;  // Null after End.
    CCompilation* compilation = nullptr;
    ISOInfoRec isoInfo;
    JolietInfoRec jolietInfo;
    Gen2FEProcRec procRec;
    DISC_MEDIA_TYPE mediumType = kMediumNotYetKnown;
    std::int8_t gmtOffset = 0;
    std::int8_t suspSkip = kNoRockRidge;
    char defaultFileVersion = 0;
    int cReservedSystemUseArea = 0;  // The bytes that end every record, for UDF.

    SectorList msInfoSectors;
    SectorList pvdSectors;
    SectorList bootRecordSectors;
    SectorList svdSectors;
    SectorList vdtSectors;
    SectorList placeHolderSectors;
    SectorList bootCatalogSectors;
    SectorList isoDirSectors;
    SectorList isoLPathSectors;
    SectorList isoMPathSectors;
    SectorList jolietDirSectors;
    SectorList jolietLPathSectors;
    SectorList jolietMPathSectors;
    std::int32_t placeHolderCount = 0;
    std::int32_t isoPathTableSize = 0;
    std::int32_t jolietPathTableSize = 0;
    std::int32_t minVolumeSectors = 600;
    std::uint32_t pvdExtraSectors = 0;
    long long extraBytes = 0;
    long long volumeBytes = 0;

    std::unique_ptr<Directory> isoTree;
    std::unique_ptr<Directory> jolietTree;
    std::unique_ptr<GenRockRidgeInfo> isoRootRockRidge;
    std::unique_ptr<GenRockRidgeInfo> jolietRootRockRidge;
    int directoriesQueried = 0;
    int directoriesCreated = 0;
    int doubleJolietName = 0;

    std::unique_ptr<SectorMap> sectorMap;
    std::unique_ptr<CSubHeaderMap> m_subHeaders;
    std::unique_ptr<CBootImageItem> bootImageItem;
    std::vector<CFileItem*> m_dataFiles;  // In the order of their placement.
    std::vector<CFileItem*> m_dataFilesByAddress;
    std::vector<PlacedFork> m_forks;  // Those that this item writes, by start sector.
    std::size_t m_nextFork = 0;
    SectorEntry zeroSector{};

    CTransferItem* nextItem = nullptr;
    std::unique_ptr<CISOReWriteTransferItem> reWriteItem;
};

}  // namespace vesk
