// Turning a tree into directory records, with extents that count from the start of their area.
#include <algorithm>
#include <vector>

#include "common/Fork.h"
#include "isofs/ISOErrors.h"
#include "isofs/ISOTransferItem.h"
#include "isofs/NameBuffers.h"
#include "isofs/VolumeDescriptor.h"

namespace vesk {

// What a record says. The defaults are those of a directory.
struct CISOTransferItem::RecordFields {
    const CFileSystemNameBuffer* name;
    std::tm date;
    // For a folder's entry this and the length are placeholders, which CreateDirectory overwrites
    // once the subdirectory is built.
    std::int32_t extent = 0;
    long long length = kSectorSize;
    // In bytes, like the gap; CreateDirRcd divides both into whole sectors.
    std::int32_t unitSize = 0;
    std::int32_t gapSize = 0;
    std::uint8_t flags = DirRcd::kDirectory;
    std::uint32_t fileType = 0;
    std::uint32_t creator = 0;
    std::uint16_t itemFlags = 0;
    char version = 0;
    int fileNumber = 0;
    bool bare = false;  // Without a system use area.
    GenRockRidgeInfo* generator = nullptr;
    const CRockRidgeInfo* attributes = nullptr;  // For a record without a generator.
    int linkCount = 1;
    bool enhanced = false;  // The name is an ISO 9660:1999 one, which has no version.
};

namespace {

constexpr ErrorOrigin kNoRecordSector{kISOSource, 2370};
constexpr ErrorOrigin kNoName{kISOSource, 2352};
constexpr ErrorOrigin kNameTooLong{kISOSource, 2356};

// Counts links as Unix does: two for the folder's entry in its parent and its own ".", and one for
// the ".." of each subfolder. Two folders and five files give 4.
int DirectoryLinkCount(const Directory& directory) {
    return 2 + std::ranges::count(directory.entries, nullptr, &MyDirRef::file);
}

std::tm DateOf(CFileSystemItem* item, std::tm otherwise = {}) {
    if (item) item->getEntryTime(&otherwise);
    return otherwise;
}

// Adds ";" and the version in the character width of the name's type. On failure the separator may
// already be in the record, which must then not be used.
template <typename Constant>
bool AppendVersion(DirRcd& record, char version) {
    const Constant separator(';');
    const Constant number(version);
    return record.Append(BytesOfName(&separator)) && record.Append(BytesOfName(&number));
}

bool AppendIdentifier(DirRcd& record, const CFileSystemNameBuffer& name,
                      std::optional<char> version) {
    const auto appendVersion = name.type() == CFileSystemNameBuffer::kJoliet
                                   ? AppendVersion<CJolietFileSystemNameConstant>
                                   : AppendVersion<CISO9660FileSystemNameConstant>;
    if (!record.Append(BytesOfName(&name))) return false;
    if (version && !appendVersion(record, *version)) return false;
    // Taken before the padding, since the pad byte is no part of the name. "AB.TXT;1" has 8 bytes,
    // so the length is 41, the identifier length 8 and the padded length 42.
    record.identifierLength = record.length - DirRcd::kFixedSize;
    record.PadToEven();
    return true;
}

// A file type of 0 means no entry at all, whatever the creator, and counts as success.
// BytesBeforeSusp makes the same test, and the two must agree on whether these 14 bytes are there.
bool AddAppleExtensions(DirRcd& record, std::uint32_t fileType, std::uint32_t creator,
                        std::uint16_t itemFlags) {
    return fileType == 0 ||
           record.AppendField(
               AppleExtension{.fileType = fileType, .creator = creator, .finderFlags = itemFlags});
}

// The low two bits of the value become bits 4 and 5, and the flag bit 7: 2 with the flag set gives
// 0xA0, and 5 without it 0x10.
bool AppendReservedSystemUseField(DirRcd& record, int value, bool flag) {
    const std::uint8_t bits = (value & 3) << 4 | flag << 7;
    return record.AppendField(ReservedSystemUseField{bits});
}

// They follow the directory's records, and an empty sector follows them.
void ReserveContinuationSectors(SUSPManager& susp, CDirRcdPtr& cursor) {
    if (susp.UnAssignedSectors() == 0) return;
    while (susp.UnAssignedSectors() > 0) {
        // The step comes first because the cursor is still in the directory's last sector, which
        // holds records and must not be given away.
        cursor.SkipSector();
        susp.AssignSector(cursor.sectorStart(), cursor.SectorIndex());
    }
    cursor.SkipSector();
}

}  // namespace

void CISOTransferItem::progressedHFS_proxy(long value, long total, void* user) {
    static_cast<CISOTransferItem*>(user)->progressedHFS(value, total);
}

void CISOTransferItem::progressedHFS(long value, long total) {
    if (progress) progress->Progressed(value, total);
}

// Builds each tree into a fresh sector list. Errors from deep in the walk arrive as exceptions,
// either CDirRcdPtr's for a sector it cannot have or the int of an error already reported, and
// leave as the result.
int CISOTransferItem::BuildDirectories() {
    const auto build = [this](Directory& root, SectorList& sectors, NameType type) {
        sectors = std::make_unique<SectorContainer>();
        CDirRcdPtr cursor(*sectors);
        // The root is its own parent, so its ".." gets extent 0 and its own link count. Zero fits
        // because the first advance on an empty list creates sector 0.
        CreateDirectory(root, nullptr, nullptr, 0, cursor, type, DirectoryLinkCount(root));
    };
    directoriesCreated = 0;
    try {
        build(*isoTree, isoDirSectors, CFileSystemNameBuffer::kISO9660);
        if (jolietTree) build(*jolietTree, jolietDirSectors, CFileSystemNameBuffer::kJoliet);
    } catch (const CDirRcdPtr::Exception&) {
        return ReportISOOutOfMemory(kNoRecordSector);
    } catch (const int result) {
        return result;
    }
    return 0;
}

// Returns the place of the directory's "." record. The subdirectories follow it, depth first. The
// walk keeps its own path in place of the stack, which a host's thread may have small.
CDirRcdPtr CISOTransferItem::CreateDirectory(Directory& directory, CFileSystemItem* item,
                                             CFileSystemItem* parentItem, std::int32_t parentSector,
                                             CDirRcdPtr& cursor, NameType type,
                                             int parentLinkCount) {
    // One open directory on the path. self stays on its "." while record moves through the entries
    // in step with next, so that an extent can be filled in when a subdirectory is done.
    struct Building {
        Directory& directory;
        CFileSystemItem* item;
        CDirRcdPtr self;
        CDirRcdPtr record;  // That of the entry whose subdirectory is being built.
        std::size_t next = 0;
    };
    std::vector<Building> path;
    const auto open = [&](Directory& opened, CFileSystemItem* openedItem,
                          CFileSystemItem* openedParent, std::int32_t openedParentSector,
                          int openedParentLinks) {
        const CDirRcdPtr self = CreateDirectoryRecords(
            opened, openedItem, openedParent, openedParentSector, cursor, type, openedParentLinks);
        CDirRcdPtr record = self;
        record.ReadAdvance();  // On to "..".
        path.push_back({opened, openedItem, self, record});
    };

    open(directory, item, parentItem, parentSector, parentLinkCount);
    while (true) {
        Building& building = path.back();
        if (building.next == building.directory.entries.size()) {
            if (path.size() == 1) return building.self;
            // Copied because pop_back destroys the element that building refers to.
            CDirRcdPtr child = building.self;
            path.pop_back();
            Building& parent = path.back();
            // The child's place and length go into the parent's entry, and the parent's length
            // into the child's "..", which was written with the default of one sector.
            parent.record->extent = child.SectorIndex();
            parent.record->dataLength = child->dataLength;
            child.ReadAdvance();
            child->dataLength = parent.self->dataLength;
            continue;
        }
        MyDirRef& entry = building.directory.entries[building.next++];
        // Two steps for a file with a resource record, else one, so this stops on the last record
        // of the entry.
        for (int i = 0; i < entry.RecordCount(); ++i) building.record.ReadAdvance();
        if (entry.subDirectory) {
            // This may move the elements of path, so building must not be used after it. The entry
            // lies in the directory and stays valid.
            open(*entry.subDirectory, entry.item, building.item, building.directory.firstSector,
                 DirectoryLinkCount(building.directory));
        }
    }
}

// The records of the directory itself, and the sectors of their continuation areas. Those of its
// subdirectories get their extents and lengths later.
CDirRcdPtr CISOTransferItem::CreateDirectoryRecords(Directory& directory, CFileSystemItem* item,
                                                    CFileSystemItem* parentItem,
                                                    std::int32_t parentSector, CDirRcdPtr& cursor,
                                                    NameType type, int parentLinkCount) {
    // Starts each directory in a sector of its own. The cursor rests behind the last record, on a
    // length of 0, so advance goes to the next sector; with an empty list it makes the first one.
    cursor.advance();
    CDirRcdPtr self = cursor;
    directory.firstSector = self.SectorIndex();
    CreateDotRecords(directory, item, parentItem, parentSector, cursor, type, parentLinkCount);
    for (MyDirRef& entry : directory.entries) {
        CreateEntryRecords(entry, directory.susp, cursor, type);
    }
    // Set before the continuation sectors are reserved, so that they do not count as part of the
    // directory. Records from sector 3 into sector 4 make a length of two sectors.
    self->dataLength = (cursor.SectorIndex() - self.SectorIndex() + 1U) * kSectorSize;
    ReserveContinuationSectors(directory.susp, cursor);
    return self;
}

// Linux takes a folder's attributes from its "." record, other readers from its entry in the
// parent, so "." says what that entry says, and ".." what the parent's does. A null item is the
// root, which is its own parent.
void CISOTransferItem::CreateDotRecords(Directory& directory, CFileSystemItem* item,
                                        CFileSystemItem* parentItem, std::int32_t parentSector,
                                        CDirRcdPtr& cursor, NameType type, int parentLinkCount) {
    const auto attributesOf = [this](CFileSystemItem* folder) -> const CRockRidgeInfo* {
        if (suspSkip == kNoRockRidge) return nullptr;
        return (folder ? folder : isoCompilation->GetRootItem())->getRockRidgeInfo();
    };
    DirRcd record;
    record.flags = DirRcd::kDirectory;
    GenRockRidgeInfo* generator = nullptr;
    // Only the root's "." gets a generator that is kept beyond this call. For the other dot
    // records it stays null, and with Rock Ridge on, CreateDirRcd makes a temporary
    // GenRockRidgeInfo_None from the attributes.
    if (const bool isRoot = !item; isRoot && suspSkip != kNoRockRidge) {
        RootRockRidge(type) = std::make_unique<GenRockRidgeInfo_Identifier>(
            &record, &directory.susp, suspSkip, xaMode, attributesOf(item),
            DirectoryLinkCount(directory));
        generator = RootRockRidge(type).get();
    }
    const auto store = [&](const RecordFields& fields) {
        CreateDirRcd(record, fields);
        cursor.Store(record);
        cursor.advance();
    };
    store({.name = &kSelfIdentifier,
           .date = DateOf(item, isoInfo.creationDate),
           .extent = directory.firstSector,
           .generator = generator,
           .attributes = attributesOf(item),
           .linkCount = DirectoryLinkCount(directory)});
    store({.name = &kParentIdentifier,
           .date = DateOf(parentItem, isoInfo.creationDate),
           .extent = parentSector,
           .attributes = attributesOf(parentItem),
           .linkCount = parentLinkCount});
}

// Writes one record for a folder, and one or two for a file, through one buffer and at most one
// generator. Failures are thrown as the int from the report, which BuildDirectories catches. The
// name must outlive each store, as fields only points at it.
void CISOTransferItem::CreateEntryRecords(MyDirRef& entry, SUSPManager& susp, CDirRcdPtr& cursor,
                                          NameType type) {
    const CNameInTree name(*entry.item, type, HasEnhancedNames(type));
    if (BytesOfName(name.Buffer()).empty()) {
        throw ReportFailure("An item has no name", *entry.item, kNoName);
    }

    DirRcd record;
    RecordFields fields{.name = name.Buffer(),
                        .date = DateOf(entry.item),
                        .fileType = entry.file ? entry.file->fType() : 0,
                        .itemFlags = entry.item->flags(),
                        .linkCount = entry.file ? 1 : DirectoryLinkCount(*entry.subDirectory),
                        .enhanced = HasEnhancedNames(type)};
    if (const auto* info = suspSkip != kNoRockRidge ? entry.item->getRockRidgeInfo() : nullptr) {
        entry.rockRidge = std::make_unique<GenRockRidgeInfo_Real>(
            &record, BytesBeforeSusp(fields), gmtOffset, &susp, *info, fields.linkCount);
        fields.generator = entry.rockRidge.get();
    }
    const auto store = [&](const RecordFields& stored) {
        if (!CreateDirRcd(record, stored)) {
            throw ReportFailure("A name is too long for the 255 bytes of a directory record",
                                *entry.item, kNameTooLong);
        }
        cursor.Store(record);
        cursor.advance();
    };

    if (entry.file) {
        // CreateDirectory relies on this, through RecordCount, to step over both records. The
        // resource fork goes first because ISO 9660 puts an associated file ahead of the file it
        // belongs to. An empty data fork still gets its record.
        entry.hasResourceRecord = entry.file->rsrcLength() > 0;
        if (entry.hasResourceRecord) store(CreateForkEntry(fields, *entry.file, kResourceFork));
        store(CreateForkEntry(fields, *entry.file, kDataFork));
    } else {
        procRec.progressed(++directoriesCreated, directoriesQueried, procRec.user);
        progress->Progressed(entry.item);
        store(fields);
    }
    if (entry.rockRidge && !entry.rockRidge->HasContinuationArea()) entry.rockRidge.reset();
}

// Works on a copy of the common fields, so the second fork starts from the same values as the
// first. A resource fork keeps unit and gap size 0, which records it as not interleaved.
CISOTransferItem::RecordFields CISOTransferItem::CreateForkEntry(RecordFields fields,
                                                                 CFileItem& file, ForkType fork) {
    fields.extent = StartOfFork(file, fork);
    fields.length = LengthOfFork(file, fork);
    fields.flags = fork == kResourceFork ? DirRcd::kAssociatedFile : 0;
    fields.creator = file.fCreator();
    fields.version = file.specificVers();
    fields.fileNumber = file.fileNumber();
    if (fork == kDataFork) {
        // A value of -1 leaves the fork's own length in place; any other, 0 included, replaces it.
        if (const long long length = file.dirRecordDataLength(); length != -1) {
            fields.length = length;
        }
        fields.unitSize = file.unitSize();
        fields.gapSize = file.gapSize();
    }
    return fields;
}

// Builds the record from front to back: fixed part, name, XA, Apple, Rock Ridge, reserved field.
// The length is the running end at which Append writes, so the order of the calls is the layout.
// On false the record is incomplete and must not be stored.
bool CISOTransferItem::CreateDirRcd(DirRcd& record, const RecordFields& fields) {
    record.length = DirRcd::kFixedSize;
    record.extendedAttributeLength = 0;
    record.extent = fields.extent;
    record.dataLength = static_cast<std::uint32_t>(fields.length);
    record.recordingTime = RecordingTime::From(fields.date, gmtOffset);
    record.flags = fields.flags | (fields.itemFlags & kHiddenItem ? DirRcd::kHidden : 0);
    record.unitSize = fields.unitSize / kSectorSize;
    record.gapSize = fields.gapSize / kSectorSize;
    record.volumeSequenceNumber = 1;

    std::optional<char> version;
    if (!(fields.flags & DirRcd::kDirectory) && !fields.enhanced &&
        isoCompilation->UseFileVersionNumbers()) {
        version = fields.version ? fields.version : defaultFileVersion;
    }
    if (!AppendIdentifier(record, *fields.name, version)) return false;
    if (fields.bare) return true;
    if (!AddXAExtensions(record, fields.itemFlags, fields.fileNumber)) return false;
    if (!AddAppleExtensions(record, fields.fileType, fields.creator, fields.itemFlags)) {
        return false;
    }

    if (fields.generator || suspSkip == kNoRockRidge) {
        return FinishSystemUseArea(record, fields.generator);
    }
    GenRockRidgeInfo_None defaults(&record, BytesBeforeSusp(fields), fields.linkCount,
                                   fields.attributes);
    return FinishSystemUseArea(record, &defaults);
}

bool CISOTransferItem::AddXAExtensions(DirRcd& record, std::uint16_t itemFlags,
                                       int fileNumber) const {
    return !xaMode || record.AppendField(CXAExtension(record.flags & DirRcd::kDirectory,
                                                      itemFlags & kForm2Item, fileNumber));
}

// Tells a generator what precedes its fields: suspSkip, and 14 more for an Apple entry. It works
// from the fields because CreateEntryRecords asks before the record is filled. Both callers have
// ruled out kNoRockRidge.
int CISOTransferItem::BytesBeforeSusp(const RecordFields& fields) const {
    return suspSkip + (fields.fileType != 0 ? sizeof(AppleExtension) : 0);
}

bool CISOTransferItem::FinishSystemUseArea(DirRcd& record, GenRockRidgeInfo* generator) const {
    if (generator) {
        // One generator may serve a file's two records in turn, so it is given the current record
        // before it updates anything.
        generator->ChangeRecordLocation(&record);
        if (!generator->UpdateUseArea()) return false;
    }
    return cReservedSystemUseArea == 0 || AppendReservedSystemUseField(record, 0, false);
}

std::unique_ptr<GenRockRidgeInfo>& CISOTransferItem::RootRockRidge(NameType type) {
    return type == CFileSystemNameBuffer::kJoliet ? jolietRootRockRidge : isoRootRockRidge;
}

// Needs finished directory sectors, as the length comes from the root's "." record at their start.
// The bare record is 33 fixed bytes and a one-byte name, the 34 bytes that a volume descriptor has
// for it.
void CISOTransferItem::CreateRootRecord(VolumeDescriptor& descriptor, std::int32_t extent,
                                        const SectorList& directories) {
    DirRcd record;
    CreateDirRcd(record, {.name = &kSelfIdentifier,
                          .date = isoInfo.creationDate,
                          .extent = extent,
                          .length = FirstSectorAs<DirRcd>(directories).dataLength,
                          .bare = true});
    std::copy_n(record.Bytes(), sizeof descriptor.rootRecord, descriptor.rootRecord);
}

}  // namespace vesk
