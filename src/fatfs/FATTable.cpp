/*
 * Settles the cluster size of the volume and writes the allocation tables that follow from it. The
 * size of a cluster and the size of the data area depend on each other, so GetManagedAreaSize
 * repeats the measurement until both agree and keeps the result. The FAT type, the size of a copy
 * and the entries are all derived from that settled number. Areas take their clusters in the order
 * in which they were added, which must also be their order in the image.
 */
#include "fatfs/FATTable.h"

#include "common/Arithmetic.h"
#include "fatfs/FATFactory.h"
#include "fatfs/FATItem.h"
#include "pal/DebugOut.h"

namespace vesk {
namespace {

// Readers tell the two types apart by this count alone, whatever the boot sector says.
constexpr long long kFewestFAT16Clusters = 4085;

// Small clusters are for small volumes only.
constexpr long long kSectorsOfLargeCluster = 8;
// Below kFewestFAT16Clusters, so a volume that keeps small clusters is FAT12.
constexpr long long kMostSmallClusters = 4078;

// Each is cut to the width of an entry.
constexpr unsigned long kEndOfChain = 0xFFFFFFFF;
constexpr unsigned long kMediaEntry = 0xFFFFFF00 | kFixedDiskMedia;

bool NeedsLargerClusters(long long sectors, long long sectorsPerCluster) {
    // Growth ends here even if the area still does not fit; the caller has to compare it with
    // kLargestManagedArea.
    if (sectorsPerCluster >= CFSStructureFATTable::kMostSectorsPerCluster) return false;
    const bool isSmall = sectorsPerCluster < kSectorsOfLargeCluster;
    // Starting from 1, 20000 sectors make 20000, 10000 and 5000 clusters, all above 4078; at 8
    // sectors the other limit applies and 2500 clusters pass.
    return sectors / sectorsPerCluster >
           (isSmall ? kMostSmallClusters : CFSStructureFATTable::kMostClusters);
}

// Each entry holds the number of the next cluster: 3 clusters from 5 on give 6, 7 and the end
// mark. At least that mark is written, so a count of 0 must not get here.
int AddChain(CFATFactory& copy, unsigned long first, unsigned long clusters) {
    for (unsigned long next = first + 1; next < first + clusters; ++next) {
        if (int result = copy.Add(next)) return result;
    }
    return copy.Add(kEndOfChain);
}

}  // namespace

void CFSStructureFATTable::AddManagedArea(CFSStructureFATItem* area) {
    m_managedAreas.push_back(area);
    m_settledAreaSize.reset();
    Invalidate();
}

// Each pass measures the areas with the current cluster size and ends the loop if that size may
// stay. It terminates because the size only doubles and has an upper limit.
long long CFSStructureFATTable::GetManagedAreaSize() {
    // Larger clusters round every area up further, which may call for larger ones again.
    while (!m_settledAreaSize) {
        long long size = 0;
        for (CFSStructureFATItem* area : m_managedAreas) size += area->GetStructureSize();
        if (!AdaptNumSectorsPerCluster(size)) m_settledAreaSize = size;
    }
    return *m_settledAreaSize;
}

bool CFSStructureFATTable::AdaptNumSectorsPerCluster(long long areaSize) {
    const long long sectors = areaSize / kFATSectorSize;
    if (!NeedsLargerClusters(sectors, m_sectorsPerCluster)) return false;

    while (NeedsLargerClusters(sectors, m_sectorsPerCluster)) m_sectorsPerCluster *= 2;
    CDebugOut::DummyOut("Adapted No. sectors per cluster to %i, invalidated location cache\n",
                        m_sectorsPerCluster);
    // Sizes and positions found so far were rounded to the old clusters.
    m_settledAreaSize.reset();
    Invalidate();
    return true;
}

long long CFSStructureFATTable::GetNumManagedClusters(long long areaSize) const {
    const long long clusters = areaSize / GetClusterSize();
    CDebugOut::DummyOut("number of managed clusters is %i\n", clusters);
    return clusters;
}

long long CFSStructureFATTable::GetStartOfFATManagedArea() {
    return m_managedAreas.empty() ? 0 : m_managedAreas.front()->GetStructurePosition();
}

CFSStructureFATTable::FATType CFSStructureFATTable::GetApplicableFATType(long long clusters) {
    return clusters >= kFewestFAT16Clusters ? kFAT16 : kFAT12;
}

CFSStructureFATTable::FATType CFSStructureFATTable::GetFATType() {
    return GetApplicableFATType(GetNumManagedClusters(GetManagedAreaSize()));
}

long long CFSStructureFATTable::GetStructureSizeFromNumManagedClusters(long long clusters) {
    const bool isFAT16 = GetApplicableFATType(clusters) == kFAT16;
    CDebugOut::DummyOut(isFAT16 ? "Using FAT16 file allocation table\n"
                                : "Using FAT12 file allocation table\n");
    // The entries in front of the first cluster count too. With 3000 clusters, 3002 entries of 12
    // bits take 4503 bytes, which fill 4608 bytes of 512-byte sectors.
    const long long bits = (clusters + kFirstCluster) * (isFAT16 ? 16 : 12);
    const long long size = RoundUpToMultiple(DivideRoundingUp(bits, 8), kFATSectorSize);
    CDebugOut::DummyOut("Calculated object size for single FAT table is %i Bytes\n", size);
    return size;
}

long long CFSStructureFATTable::GetStructureSize() {
    const long long clusters = GetNumManagedClusters(GetManagedAreaSize());
    const long long size = m_copies * GetStructureSizeFromNumManagedClusters(clusters);
    CDebugOut::DummyOut("Calculated object size for FAT table(s) is %i Bytes\n", size);
    return CommitStructureSize(size);
}

int CFSStructureFATTable::DumpStructure(IFSDumpInterface& sink) {
    // Size and type of a copy must come from the same count, or the entries would not match the
    // space laid out for them.
    const long long clusters = GetNumManagedClusters(GetManagedAreaSize());
    const long long size = GetStructureSizeFromNumManagedClusters(clusters);
    for (int i = 0; i < m_copies; ++i) {
        // Queue and byte count belong to one copy, so each starts with a new factory.
        CFATFactory copy(GetApplicableFATType(clusters), sink, size);
        if (int result = DumpCopy(copy)) return result;
    }
    return 0;
}

int CFSStructureFATTable::DumpCopy(CFATFactory& copy) {
    // These two entries stand for the numbers 0 and 1, which belong to no cluster; the entry for
    // kFirstCluster comes next.
    if (int result = copy.Add(kMediaEntry)) return result;
    if (int result = copy.Add(kEndOfChain)) return result;

    unsigned long first = kFirstCluster;
    for (CFSStructureFATItem* area : m_managedAreas) {
        const long long clusters = area->GetStructureSize() / GetClusterSize();
        if (clusters <= 0) {
            CDebugOut::DummyOut("Ignoring zero-sized object in FAT area\n");
        } else if (unsigned long mark = 0; area->GetSpecialClusterNumber(mark)) {
            for (long long i = 0; i < clusters; ++i) {
                if (int result = copy.Add(mark)) return result;
            }
        } else if (int result = AddChain(copy, first, clusters)) {
            return result;
        }
        // Marked areas advance the number as well, since their clusters lie between those of their
        // neighbours; an empty area adds 0.
        first += clusters;
    }
    return copy.Finish();
}

}  // namespace vesk
