/*
 * Builds a FAT volume from the host's tree as a chain of structures and streams it as one data
 * track. Prepare creates the system structures, walks the tree, checks the limits and announces
 * the track's size; Write then dumps the chain in order, with this object as the sink.
 * m_structures owns everything, while the chain links, the tables and the directories hold plain
 * pointers into it. So all of it must live until the dump is over, and CleanUpFSStructures drops
 * it together.
 */
#include "fatfs/FATTransferItem.h"

#include <string>
#include <utility>

#include "common/Arithmetic.h"
#include "common/Report.h"
#include "common/text/CodePages.h"
#include "fatfs/FATFileItem.h"
#include "pal/DebugOut.h"

namespace vesk {
namespace {

constexpr int kFailed = 1;

constexpr char kSource[] = "../../Fatfs/FATTransferItem";
constexpr ErrorOrigin kLengthUnknown{kSource, 118};
constexpr ErrorOrigin kFileTooLarge{kSource, 121};
constexpr ErrorOrigin kTooManyEntries{kSource, 133};
constexpr ErrorOrigin kNotPrepared{kSource, 204};
constexpr ErrorOrigin kNoRootFolder{kSource, 251};
constexpr ErrorOrigin kVolumeTooLarge{kSource, 297};

// A folder on the way down the host's tree, and its child that is taken over next.
struct OpenFolder {
    OpenFolder(CFSStructureFATDirectory* directory, CFileSystemItem* item)
        : directory(directory), item(item), nextChild(item->getFirstDirEntry()) {
        // The item is read here without a check, so only an existing folder may be opened.
        CDebugOut::DummyOut("Processing directory with %i entries\n", item->getDirEntryCount());
    }

    CFSStructureFATDirectory* directory;
    CFileSystemItem* item;
    CFileSystemItem* nextChild;
};

// Readers show a label's bytes in their own code page, and checkers remove one beyond ASCII. So it
// keeps ASCII alone, with one '_' for each other character, and the cut to 8 never splits one.
CBasicString<char> LabelOf(CISO9660Compilation& compilation) {
    JolietInfoRec info;
    compilation.GetJolietInfo(info);
    return AsciiTextOfJolietName(info.volumeIdentifier, '_');
}

int CheckFileLength(long long length, CItem& file) {
    // A negative length would pass the upper limit below, so it is sorted out first. 4294967295
    // bytes are accepted, one more is not.
    if (length < 0) return ReportFailure("The length of a file is not known", file, kLengthUnknown);
    if (length <= CFSStructureFATFileItem::kLongestFile) return 0;
    return ReportFailure(
        "A file on a FAT volume must be smaller than 4 GiB; split it or leave it out", file,
        kFileTooLarge);
}

int CheckEntryCount(CFSStructureFATDirectory& directory, long long limit, CItem& folder) {
    // The length includes the fixed records and those for long names, so a folder reaches the
    // limit with far fewer children than the number suggests.
    const long long entries = directory.GetFATItemLength() / kDirBlockSize;
    if (entries <= limit) return 0;
    return ReportFailure("A folder needs " + std::to_string(entries) +
                             " directory entries (one for each name and one more for every 13 of "
                             "its characters), but FAT has room for " +
                             std::to_string(limit),
                         folder, kTooManyEntries);
}

}  // namespace

CFATTransferItem::~CFATTransferItem() { CleanUpFSStructures(); }

int CFATTransferItem::Prepare(CProgress& /*progress*/, CCompilation& compilation,
                              const CTransferSettings* /*settings*/,
                              unsigned long /*initialSectors*/) {
    // The kind must be known before the cast below, which does not check it.
    if (!compilation.IsItem(kISO9660CompilationKind)) return kFailed;
    CleanUpFSStructures();
    m_compilation = &static_item_cast<CISO9660Compilation>(compilation);

    CFileSystemItem* root = GetRootDirectory();
    AddSystemStructures();
    // The two calls report success differently, with 1 and with 0. The limits come second because
    // the cluster size is final only when all areas are added. After a failure m_isPrepared is
    // still false, so Write refuses; the structures stay until the next cleanup.
    if (!PopulateDirectory(m_root, root) || CheckVolumeLimits(*root) != 0) return kFailed;
    // Only in this layout do files start on whole 2048-byte sectors, so only then is the number
    // they pass on exact.
    if (m_compilation->IsSectorAlignedLayout()) {
        // A file tells the host its start sector when it is asked for its position.
        for (const auto& structure : m_structures) structure->GetStructurePosition();
    }

    // Comes after the cluster size is settled, as a larger one would change the length of the
    // chain.
    const long long sectors = SectorsFor(SizeOfChain(m_bootSector));
    DescribeDataTrack(TRM_DATA_MODE1, /*pregap=*/0, sectors);
    CDebugOut::DummyOut("Finished preparing FAT filesystem, size is %i bytes\n",
                        sectors * kSectorSize);
    m_isPrepared = true;
    return 0;
}

int CFATTransferItem::Write(CProgress* /*progress*/) {
    if (!m_isPrepared) {
        ReportFailure("The FAT image has not been prepared", kNotPrepared);
        return kFailed;
    }

    long long total = 0;
    int error = 0;
    // The announced size and all cluster numbers assume that each structure emits exactly
    // GetStructureSize bytes, in the order of the chain. The first failure ends the loop.
    for (IFSStructure* at = m_bootSector; at && error == 0; at = at->GetNextStructure()) {
        total += at->GetStructureSize();
        error = at->DumpStructure(*this);
    }
    // The track consists of 2048-byte sectors, the volume of smaller ones: 2560 bytes are filled
    // up with 1536 zeros to 4096.
    const long long padded = RoundUpToMultiple(total, kSectorSize);
    if (DumpZeros(*this, padded - total) != 0) error = kFailed;
    CDebugOut::DummyOut("Wrote %i Bytes of data, result was %s\n", padded,
                        error ? "FAILURE" : "OK");
    return error ? kFailed : 0;
}

int CFATTransferItem::End(CProgress* /*progress*/) {
    CleanUpFSStructures();
    return 0;
}

// Does the same as End, but answers with 1 instead of 0.
int CFATTransferItem::CleanUp() {
    CleanUpFSStructures();
    return 1;
}

int CFATTransferItem::SetIndex0Length(unsigned long sectors) {
    m_trackInfo.indexLength[0] = sectors;
    return 1;
}

int CFATTransferItem::DumpBuffer(const unsigned char* bytes, long long length) {
    // WriteToRead takes a pointer to non-const bytes, hence the cast. Its failures all become
    // kFailed.
    return WriteToRead(const_cast<unsigned char*>(bytes), length) != 0 ? kFailed : 0;
}

void CFATTransferItem::Allocate(std::unique_ptr<CFSStructureFATItem> structure) {
    CFSStructureFATItem* area = structure.get();
    AddFSStructure(std::move(structure));
    // Chain and tables grow together, so the order of the clusters is that of the bytes in the
    // image. An area added to one of them alone would shift the start cluster of all that follow.
    if (m_tables) m_tables->AddManagedArea(area);
}

// Also works when nothing has been built, as on the first Prepare or when End is followed by the
// destructor. The plain pointers lead into m_structures and are reset along with it, and the
// cached positions go too.
void CFATTransferItem::CleanUpFSStructures() {
    CTransferWriteItem::Close();
    m_isPrepared = false;
    m_bootSector = nullptr;
    m_tables = nullptr;
    m_root = nullptr;
    m_structures.clear();
    m_structures.shrink_to_fit();
    InvalidateFrom(0);
}

void CFATTransferItem::AddFSStructure(std::unique_ptr<IFSStructure> structure) {
    // Has to be read before the new structure is appended and becomes the last. The plain pointers
    // survive growth of the vector, since only the owning pointers move.
    IFSStructure* last = m_structures.empty() ? nullptr : m_structures.back().get();
    IFSStructure* added = m_structures.emplace_back(std::move(structure)).get();
    added->SetPrevStructure(last);
    if (last) last->SetNextStructure(added);
}

void CFATTransferItem::AddSystemStructures() {
    // Clusters start out as large as the alignment, so that every one of them keeps it.
    const int alignment = m_compilation->IsSectorAlignedLayout() ? kSectorSize : kFATSectorSize;
    // The tables are made first because the other two take a pointer to them, but the chain below
    // begins with the boot sector. An alignment of 2048 bytes starts with 4 sectors per cluster.
    auto tables =
        std::make_unique<CFSStructureFATTable>(this, kNumFATs, alignment / kFATSectorSize);
    auto root =
        std::make_unique<CFSStructureFATRootDirectory>(this, tables.get(), LabelOf(*m_compilation));
    auto bootSector =
        std::make_unique<CFSStructureBootSector>(this, tables.get(), root.get(), alignment);

    // Taken before the moves, which leave the local pointers null.
    m_bootSector = bootSector.get();
    m_tables = tables.get();
    m_root = root.get();
    AddFSStructure(std::move(bootSector));
    AddFSStructure(std::move(tables));
    AddFSStructure(std::move(root));
}

CFileSystemItem* CFATTransferItem::GetRootDirectory() {
    if (!m_compilation) return nullptr;
    // The second root is used only without sector alignment, and the ordinary one steps in if
    // there is none.
    if (m_compilation->PrefersSecondRoot() && !m_compilation->IsSectorAlignedLayout()) {
        if (CFileSystemItem* second = m_compilation->GetSecondRootItem()) return second;
    }
    return m_compilation->GetRootItem();
}

// Walks the tree depth first with a stack of its own, so deep nesting does not use up the call
// stack. A folder is allocated before its contents, and those before its next sibling: a root with
// folder A, holding x, and file b gives A, x, b.
int CFATTransferItem::PopulateDirectory(CFSStructureFATDirectory* directory,
                                        CFileSystemItem* folder) {
    // A root that carries file data is no folder and is turned down like a missing one.
    if (!folder || folder->getDataRef()) {
        ReportFailure("The compilation has no root folder to make a FAT volume of", kNoRootFolder);
        return 0;
    }

    std::vector<OpenFolder> path{{directory, folder}};
    while (!path.empty()) {
        // A copy, because emplace_back below may move the elements of the vector and leave a
        // reference dangling.
        const OpenFolder parent = path.back();
        CFileSystemItem* child = parent.nextChild;
        if (!child) {
            constexpr long long kLimit = CFSStructureFATDirectory::kMostEntries;
            // Checked only now, when the last child has been added and the count is final.
            if (CheckEntryCount(*parent.directory, kLimit, *parent.item) != 0) return 0;
            path.pop_back();
            continue;
        }
        // Advanced before a subfolder is pushed; afterwards path.back() would be that subfolder.
        path.back().nextChild = parent.item->getNextDirEntry(child);

        std::unique_ptr<CFSStructureFATItem> structure;
        if (child->getDataRef()) {
            structure = std::make_unique<CFSStructureFATFileItem>(this, m_tables, child);
            if (CheckFileLength(structure->GetFATItemLength(), *child) != 0) return 0;
        } else {
            auto below =
                std::make_unique<CFSStructureFATDirectory>(this, m_tables, parent.directory);
            path.emplace_back(below.get(), child);
            structure = std::move(below);
        }
        // Must precede the move below, which empties the pointer; with null, AddDirectoryEntry
        // would return 0 and leave the child out of its folder.
        parent.directory->AddDirectoryEntry(structure.get(), child);
        Allocate(std::move(structure));
    }
    return 1;
}

int CFATTransferItem::CheckVolumeLimits(CFileSystemItem& root) {
    using Tables = CFSStructureFATTable;
    // Settles the cluster size, which the limit for the root below also depends on. The tables
    // stop at the largest cluster, so the area can still be too big.
    const long long dataArea = m_tables->GetManagedAreaSize();
    if (dataArea > Tables::kLargestManagedArea) {
        constexpr long long kKiB = 1024;
        constexpr long long kLargestClusterKiB =
            Tables::kMostSectorsPerCluster * kFATSectorSize / kKiB;
        return ReportFailure(
            "The files and folders need " + std::to_string(dataArea) +
                " bytes, but a FAT volume has room for " +
                std::to_string(Tables::kLargestManagedArea) + ": " +
                std::to_string(Tables::kMostClusters) + " clusters of " +
                std::to_string(kLargestClusterKiB) +
                " KiB, of which each folder and each file that is not empty takes one at least; "
                "use fewer or smaller files, or fewer folders",
            kVolumeTooLarge);
    }
    // The root fills whole clusters, and the boot sector counts all of its entries in 16 bits.
    const long long entriesPerCluster = m_tables->GetClusterSize() / kDirBlockSize;
    // Rounds 65535 down to whole clusters: with 2048-byte clusters of 64 entries the limit is 1023
    // * 64 = 65472. A root of 65473 entries would fill 65536, which 16 bits cannot hold.
    return CheckEntryCount(*m_root, UINT16_MAX / entriesPerCluster * entriesPerCluster, root);
}

}  // namespace vesk
