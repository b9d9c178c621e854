// The build: the order of its steps, and where each area of the session lies.
#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "common/Phase.h"
#include "isofs/ISOErrors.h"
#include "isofs/ISOTransferItem.h"
#include "isofs/MultiSessionInfo.h"

namespace vesk {
namespace {

constexpr ErrorOrigin kNoInfoSector{kISOSource, 2246};
constexpr ErrorOrigin kNoPrimarySector{kISOSource, 2249};
constexpr ErrorOrigin kNoSupplementarySector{kISOSource, 2251};
constexpr ErrorOrigin kNoBootRecordSector{kISOSource, 2268};
constexpr ErrorOrigin kNoCatalogSector{kISOSource, 2269};
constexpr ErrorOrigin kNoBootImageItem{kISOSource, 2299};
constexpr ErrorOrigin kNoMemoryForBootImage{kISOSource, 2303};
constexpr ErrorOrigin kBootImageUnreadable{kISOSource, 2304};
constexpr ErrorOrigin kNoRoomForBootImage{kISOSource, 2310};
constexpr ErrorOrigin kNoRoomForFiller{kISOSource, 2424};
constexpr ErrorOrigin kBeyondLastSector{kISOSource, 2236};
constexpr ErrorOrigin kNoMemoryForBuild{kISOSource, 2240};
constexpr ErrorOrigin kCatalogTooLong{kISOSource, 2272};

// Drives read ahead, and fail near the end of a track unless there is something to read.
constexpr int kTrailingSectors = 155;
// El Torito's entry repeats the partition type of a hard disk's master boot record. The other media
// have no partition table, and their entries keep the type that readers have always met there.
constexpr std::uint8_t kSystemTypeWithoutPartition = 6;

int ResultOfBootImage(int exception) {
    switch (exception) {
        case CBootImageItem::kNoException:
            return 0;
        case CBootImageItem::kOutOfMemory:
            return ReportISOOutOfMemory(kNoMemoryForBootImage);
        case CBootImageItem::kFileIO:
            return ReportISOError<CISO9660GeneratorBootImageFileIOError>(kBootImageUnreadable);
        default:
            return -1;
    }
}

long long RoundUpToWriteUnit(long long sectors, std::uint32_t unitBytes) {
    constexpr int kKiB = 1024;
    constexpr int kKiBPerSector = kSectorSize / kKiB;
    const long long unit = unitBytes / kKiB;
    return unit > 0 ? RoundUpToMultiple(sectors * kKiBPerSector, unit) / kKiBPerSector : sectors;
}

int ReportTooManySectors() {
    return ReportFailure(
        "An ISO 9660 volume cannot reach beyond sector " + std::to_string(kLastSectorNumber),
        kBeyondLastSector);
}

}  // namespace

std::int32_t CISOTransferItem::startOfDir() {
    return startOfBootCatalog() + NoOfSectorsInList(bootCatalogSectors);
}

std::int32_t CISOTransferItem::startOfLPT() {
    return startOfDir() + NoOfSectorsInList(isoDirSectors);
}

std::int32_t CISOTransferItem::startOfJolietDir() {
    return startOfMPT() + NoOfSectorsInList(isoMPathSectors);
}

std::int32_t CISOTransferItem::startOfJolietLPT() {
    return startOfJolietDir() + NoOfSectorsInList(jolietDirSectors);
}

std::int32_t CISOTransferItem::startOfJolietMPT() {
    return startOfJolietLPT() + NoOfSectorsInList(jolietLPathSectors);
}

std::int32_t CISOTransferItem::startOfData() {
    return startOfJolietMPT() + NoOfSectorsInList(jolietMPathSectors);
}

int CISOTransferItem::ISOGeneratorStart(unsigned long initialSectors, std::uint32_t alignment) {
    resetFileStarts(procRec);
    return ISOGeneratorStartHybrid(initialSectors, alignment);
}

int CISOTransferItem::ISOGeneratorStartHybrid(unsigned long initialSectors,
                                              std::uint32_t alignment) {
    sessionStart = isoInfo.startSector;
    // A version of 0 is no character: the identifiers would end in ";" and a zero byte.
    constexpr char kFirstVersion = '1';
    defaultFileVersion = isoInfo.defaultFileVersion ? isoInfo.defaultFileVersion : kFirstVersion;
    try {
        PrepareBuildISO(initialSectors);
        return buildISOsub(alignment);
    } catch (const std::bad_alloc&) {
        ClearupBuildISO();
        return ReportISOOutOfMemory(kNoMemoryForBuild);
    }
}

void CISOTransferItem::PrepareBuildISO(unsigned long initialSectors) {
    sectorMap = std::make_unique<SectorMap>(
        std::clamp<unsigned long>(initialSectors, 1, kLastSectorNumber));
    if (xaMode) m_subHeaders = std::make_unique<ISO9660SubHeaderMap>();
    subHeaderMap = m_subHeaders.get();
}

int CISOTransferItem::buildISOsub(std::uint32_t alignment) {
    if (int result = PlaceDataAndReadTrees()) return result;

    const CPhase phase(progress, kPhaseCreatingDirectories);
    if (int result = BuildDirectories()) return result;
    progress->ShowNextStep();
    if (int result = BuildPathTables()) return result;
    if (int result = FixVolumeSize(alignment)) return result;
    progress->ShowNextStep();
    if (int result = Relocate()) return result;
    if (int result = OrderForks()) return result;
    progress->ShowNextStep();
    if (int result = BuildDescriptors()) return result;
    HideInfoFile();
    if (xaMode) MarkSubHeaders();
    return 0;
}

int CISOTransferItem::PlaceDataAndReadTrees() {
    const CPhase phase(progress, kPhaseReadingDirectories);
    if (int result = AddDescriptorSectors()) return result;
    if (int result = PlaceBootImage()) return result;
    progress->ShowNextStep();
    if (int result = InquireSizeOfData()) return result;
    progress->ShowNextStep();
    return ReadTrees();
}

int CISOTransferItem::AddDescriptorSectors() {
    if (!AddSector(&msInfoSectors)) return ReportISOOutOfMemory(kNoInfoSector);
    if (!AddSector(&pvdSectors)) return ReportISOOutOfMemory(kNoPrimarySector);
    const bool supplementary = jolietInfo.useJoliet || jolietInfo.useEnhancedDescriptor;
    if (supplementary && !AddSector(&svdSectors)) {
        return ReportISOOutOfMemory(kNoSupplementarySector);
    }
    return 0;
}

int CISOTransferItem::PlaceBootImage() {
    const auto* hostCatalog =
        reinterpret_cast<const CBootCatalog*>(isoCompilation->GetBootCatalog());
    if (!hostCatalog) return 0;

    const int entries = hostCatalog->size(kSectorSize);
    if (entries < 0) {
        return ReportFailure("The boot catalog does not end within its 2048 bytes",
                             kCatalogTooLong);
    }
    if (!AddSector(&bootRecordSectors)) return ReportISOOutOfMemory(kNoBootRecordSector);
    if (!AddSector(&bootCatalogSectors)) return ReportISOOutOfMemory(kNoCatalogSector);
    auto& catalog = FirstSectorAs<CBootCatalog>(bootCatalogSectors);
    std::memcpy(&catalog, hostCatalog, entries * CBootCatalog::kEntrySize);

    bootImageItem.reset(new (std::nothrow) CBootImageItem(
        isoCompilation->GetBootImageFile(), catalog.defaultEntry, isoCompilation->GetBootMessage(),
        isoCompilation->GetRootSectorPatch()));
    if (!bootImageItem) return ReportISOOutOfMemory(kNoBootImageItem);
    if (int result = ResultOfBootImage(bootImageItem->GetLastException())) return result;

    std::int32_t& start = *bootImageItem->dataStartSec();
    if (!sectorMap->AllocateSpace(kNotFixed, start, bootImageItem->dataLength())) {
        return ReportISOError<CISO9660GeneratorOutOfSpaceError>(kNoRoomForBootImage);
    }
    catalog.defaultEntry.loadRBA = start;
    catalog.defaultEntry.systemType =
        bootImageItem->PartitionType().value_or(kSystemTypeWithoutPartition);
    return 0;
}

int CISOTransferItem::BuildPathTables() {
    isoPathTableSize = jolietPathTableSize = 0;
    CPathTable isoTable = PathTableOf(CFileSystemNameBuffer::kISO9660);
    if (int result = CreatePathTables(*isoTree, isoTable)) return result;
    CPathTable jolietTable = PathTableOf(CFileSystemNameBuffer::kJoliet);
    return jolietTree ? CreatePathTables(*jolietTree, jolietTable) : 0;
}

CPathTable CISOTransferItem::PathTableOf(NameType type) {
    if (type == CFileSystemNameBuffer::kJoliet) {
        return {jolietMPathSectors, jolietLPathSectors, jolietPathTableSize, type, false};
    }
    return {isoMPathSectors, isoLPathSectors, isoPathTableSize, type, HasEnhancedNames(type)};
}

int CISOTransferItem::FixVolumeSize(std::uint32_t alignment) {
    // No position is asked for until it is certain that all of them fit their 32 bits.
    constexpr long long kTerminatorSectors = 1;
    long long beforeData = kSystemAreaSectors + kTerminatorSectors + placeHolderCount;
    for (const SectorList* list : ListsInDiscOrder()) beforeData += NoOfSectorsInList(*list);
    const long long afterData = extraBytes / kSectorSize + kTrailingSectors;
    const long long needed = beforeData + sectorMap->SectorsOfData() + afterData;
    const long long volume =
        RoundUpToWriteUnit(std::max<long long>(needed, minVolumeSectors), alignment);
    if (sessionStart + volume > kLastSectorNumber) return ReportTooManySectors();

    // The filler is part of the data area, so that all agree on where the extra area starts.
    std::int32_t start = 0;
    if (needed < minVolumeSectors &&
        !sectorMap->AllocateSpace(kNotFixed, start, (minVolumeSectors - needed) * kSectorSize)) {
        return ReportISOOutOfMemory(kNoRoomForFiller);
    }
    sessionLength = startOfData() - sessionStart + sectorMap->SectorsOfData();
    volumeBytes = volume * kSectorSize;
    return 0;
}

void CISOTransferItem::HideInfoFile() {
    const CFileItem* file = isoCompilation->GetMultiSessionInfoItem();
    if (!file) return;
    const bool hasSusp = suspSkip != kNoRockRidge;
    HideMultiSessionInfoFileRecord(*isoDirSectors, *isoTree, *file, hasSusp);
    if (jolietTree) HideMultiSessionInfoFileRecord(*jolietDirSectors, *jolietTree, *file, hasSusp);
}

void CISOTransferItem::MarkSubHeaders() {
    constexpr CDataSubHeader kRecord(0, 0, CSubHeader::kEndOfRecord);
    constexpr CDataSubHeader kEndOfArea(0, 0, CSubHeader::kEndOfRecord | CSubHeader::kEndOfFile);

    subHeaderMap->Insert(startOfPVD(), startOfVDT(), kRecord);
    setSubHeaderAt(startOfVDT(), kEndOfArea);
    // An empty area ends where the one before it does.
    for (const std::int32_t end : {startOfLPT(), startOfMPT(), startOfJolietDir(),
                                   startOfJolietLPT(), startOfJolietMPT(), startOfData()}) {
        setSubHeaderAt(end - 1, kEndOfArea);
    }
    for (CFileItem* file : m_dataFiles) setEofBitOfLastSectorOfFileInSubHeaderMap(*file);
}

}  // namespace vesk
