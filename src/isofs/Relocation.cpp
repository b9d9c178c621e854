// Making every sector number absolute, once the sizes of all areas are known.
#include <algorithm>
#include <utility>
#include <vector>

#include "common/Fork.h"
#include "isofs/ISOErrors.h"
#include "isofs/ISOTransferItem.h"

namespace vesk {
namespace {

constexpr ErrorOrigin kIllegalResourceStart{kISOSource, 1244};
constexpr ErrorOrigin kIllegalDataStart{kISOSource, 1246};
constexpr ErrorOrigin kUnlisted{kISOSource, 1250};

}  // namespace

int CISOTransferItem::Relocate() {
    PathTableOf(CFileSystemNameBuffer::kISO9660).RelocatePathTables(startOfDir());
    PathTableOf(CFileSystemNameBuffer::kJoliet).RelocatePathTables(startOfJolietDir());
    if (bootImageItem) {
        CBootCatalog::Entry& entry = FirstSectorAs<CBootCatalog>(bootCatalogSectors).defaultEntry;
        entry.loadRBA = entry.loadRBA + startOfData();
    }
    if (int result = RelocateDirectoryEntriesAndFileStarts()) return result;
    return jolietTree ? RelocateJolietFileStartsAndDirectories() : 0;
}

int CISOTransferItem::relocateFork(FixedSECNOType kind, std::int32_t& sector) {
    long long absolute = sector;
    switch (kind) {
        case kNotFixed:
            absolute += startOfData();
            break;
        case kReservedInSession:
        case kInSession:
            absolute += sessionStart;
            break;
        case kAbsolute:
            break;
        case kAfterDataArea:
            absolute += EndOfData();
            break;
        default:
            return kISO9660IllegalFileStart;
    }
    if (absolute > kLastSectorNumber) return kISO9660IllegalFileStart;
    sector = static_cast<std::int32_t>(absolute);
    return 0;
}

int CISOTransferItem::RelocateFileStarts(CFileItem& file) {
    using IllegalStart = CISO9660GeneratorIllegalFileStartError;
    const bool hasResourceStart = file.isRsrcFixed() != kNotFixed || file.rsrcLength() > 0;
    if (hasResourceStart && relocateFork(file.isRsrcFixed(), *file.rsrcStartSec()) != 0) {
        return ReportISOError<IllegalStart>(kIllegalResourceStart, &file);
    }
    if (relocateFork(file.isDataFixed(), *file.dataStartSec()) != 0) {
        return ReportISOError<IllegalStart>(kIllegalDataStart, &file);
    }
    return 0;
}

int CISOTransferItem::RelocateDirectoryEntriesAndFileStarts() {
    // By the lists and not by the tree: a file moves once, however many records name it.
    for (CFileItem* file : m_dataFiles) {
        if (int result = RelocateFileStarts(*file)) return result;
    }
    return RelocateDirectory(*isoTree, *isoDirSectors, CFileSystemNameBuffer::kISO9660,
                             startOfDir(), std::exchange(isoRootRockRidge, nullptr).get());
}

int CISOTransferItem::RelocateJolietFileStartsAndDirectories() {
    return RelocateDirectory(*jolietTree, *jolietDirSectors, CFileSystemNameBuffer::kJoliet,
                             startOfJolietDir(), std::exchange(jolietRootRockRidge, nullptr).get());
}

// In the order in which the directories were built, with a list of those still to come in place of
// the stack, which a host's thread may have small.
int CISOTransferItem::RelocateDirectory(Directory& root, SectorContainer& sectors, NameType type,
                                        std::int32_t areaStart, GenRockRidgeInfo* rootGenerator) {
    std::vector<Directory*> pending{&root};
    while (!pending.empty()) {
        Directory& directory = *pending.back();
        pending.pop_back();
        GenRockRidgeInfo* generator = &directory == &root ? rootGenerator : nullptr;
        if (int result = RelocateRecordsOf(directory, sectors, type, areaStart, generator)) {
            return result;
        }
        const auto next = std::ssize(pending);
        for (const MyDirRef& entry : directory.entries) {
            if (entry.subDirectory) pending.push_back(entry.subDirectory.get());
        }
        std::reverse(pending.begin() + next, pending.end());  // The first is taken first.
    }
    return 0;
}

int CISOTransferItem::RelocateRecordsOf(Directory& directory, SectorContainer& sectors,
                                        NameType type, std::int32_t areaStart,
                                        GenRockRidgeInfo* rootGenerator) {
    directory.susp.RelocateExtSectors(areaStart);
    CDirRcdPtr cursor(sectors, directory.firstSector);
    RelocateDirRcd(cursor, nullptr, rootGenerator, areaStart);
    RelocateDirRcd(cursor, nullptr, nullptr, areaStart);
    for (MyDirRef& entry : directory.entries) {
        if (type == CFileSystemNameBuffer::kISO9660) {
            if (int result = RelocateItem(entry, areaStart)) return result;
        }
        for (int i = 0; i < entry.RecordCount(); ++i) {
            RelocateDirRcd(cursor, entry.file, entry.rockRidge.get(), areaStart);
        }
        entry.rockRidge.reset();
    }
    directory.susp.DumpContinuationAreas();
    directory.susp = {};
    return 0;
}

// Gives an item of the ISO tree its start, unless its data list has done so.
int CISOTransferItem::RelocateItem(const MyDirRef& entry, std::int32_t areaStart) {
    if (entry.subDirectory) {
        *entry.item->dataStartSec() = areaStart + entry.subDirectory->firstSector;
        return 0;
    }
    if (IsDataFile(entry.file)) return 0;

    // Nobody writes such a file, so it has to be on the disc already or to be empty.
    for (const ForkType fork : {kResourceFork, kDataFork}) {
        if (PlacementOfFork(*entry.file, fork) == kAbsolute) continue;
        if (LengthOfFork(*entry.file, fork) > 0) {
            return ReportFailure("A file is in none of the compilation's data lists", *entry.file,
                                 kUnlisted);
        }
        StartOfFork(*entry.file, fork) = startOfData();
    }
    return 0;
}

// Completes the record at the cursor, which is a directory's if `file` is null, and steps over it.
void CISOTransferItem::RelocateDirRcd(CDirRcdPtr& cursor, CFileItem* file,
                                      GenRockRidgeInfo* generator, std::int32_t areaStart) {
    DirRcd& record = *cursor;
    const ForkType fork = record.flags & DirRcd::kAssociatedFile ? kResourceFork : kDataFork;
    record.extent = file ? StartOfFork(*file, fork) : record.extent + areaStart;
    if (generator) FinishSystemUseArea(record, generator);
    cursor.ReadAdvance();
}

}  // namespace vesk
