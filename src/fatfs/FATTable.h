#pragma once

#include <optional>
#include <vector>

#include "fatfs/Records.h"
#include "fatfs/Structure.h"

namespace vesk {

class CFATFactory;
class CFSStructureFATItem;

// The copies of the allocation table. They decide the volume's geometry: the size of a cluster, the
// type of FAT, and the clusters of each directory and file, which follow each other without a gap.
class CFSStructureFATTable : public CFSStructureImpl {
public:
    enum FATType : int { kFAT12 = 0, kFAT16 = 1 };

    static constexpr long long kMostSectorsPerCluster = 128;
    static constexpr long long kMostClusters = 65518;
    // In bytes. The tables of a larger data area must not be written.
    static constexpr long long kLargestManagedArea =
        kMostClusters * kMostSectorsPerCluster * kFATSectorSize;

    CFSStructureFATTable(CFSStructurePositionCache* cache, int copies, long long sectorsPerCluster)
        : CFSStructureImpl(cache), m_copies(copies), m_sectorsPerCluster(sectorsPerCluster) {}

    // The area, which is not owned, gets the next clusters. Only this call makes the tables measure
    // their areas again, so none of them may grow once the last has been added.
    void AddManagedArea(CFSStructureFATItem* area);

    // Final once GetManagedAreaSize has been asked with all areas added.
    long long GetNumSectorsPerCluster() const { return m_sectorsPerCluster; }
    long long GetClusterSize() const { return m_sectorsPerCluster * kFATSectorSize; }
    // The bytes of the data area. Settles the size of a cluster first.
    long long GetManagedAreaSize();
    // Doubles the size of a cluster until so many bytes fit. True if it has changed.
    bool AdaptNumSectorsPerCluster(long long areaSize);
    long long GetNumManagedClusters(long long areaSize) const;
    // Where the first cluster begins; 0 if there is no area.
    long long GetStartOfFATManagedArea();

    static FATType GetApplicableFATType(long long clusters);
    FATType GetFATType();
    // The bytes of one copy.
    static long long GetStructureSizeFromNumManagedClusters(long long clusters);

    long long GetStructureSize() override;
    int DumpStructure(IFSDumpInterface& sink) override;

private:
    int DumpCopy(CFATFactory& copy);

    int m_copies;
    std::vector<CFSStructureFATItem*> m_managedAreas;
    long long m_sectorsPerCluster;
    std::optional<long long> m_settledAreaSize;
};

}  // namespace vesk
