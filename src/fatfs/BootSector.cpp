#include "fatfs/BootSector.h"

#include <cstdint>

#include "common/Arithmetic.h"
#include "pal/DebugOut.h"

namespace vesk {
namespace {

// What is the same on every volume.
BootBlockContentEx<FAT1xEbr> FixedFields() {
    BootBlockContentEx<FAT1xEbr> block{};
    block.jump = {0xEB, 0xFE, 0x90};  // To itself: the volume does not boot.
    block.oemName = SpacePadded<8>("TOLVO");
    block.bytesPerSector = kFATSectorSize;
    block.numFATs = kNumFATs;
    block.media = kFixedDiskMedia;
    block.sectorsPerTrack = 12;
    block.heads = 2;
    block.ebr.signature = 0x29;
    block.ebr.serialNumber = 0xDEADBEEF;
    block.ebr.label = SpacePadded<11>("BOOT");
    block.signature = {0x55, 0xAA};
    return block;
}

}  // namespace

long long CFSStructureBootSector::GetNumPaddingBytes() {
    if (!m_tables) return 0;
    const long long end = kFATSectorSize + m_tables->GetStructureSize();
    return RoundUpToMultiple(end, m_alignment) - end;
}

long long CFSStructureBootSector::GetStructureSize() {
    return CommitStructureSize(kFATSectorSize + GetNumPaddingBytes());
}

int CFSStructureBootSector::DumpStructure(IFSDumpInterface& sink) {
    CDebugOut::DummyOut("Creating boot block\n=======================\n");
    if (!m_tables || !m_root) return kIncomplete;

    BootBlock block = FixedFields();
    DescribeTables(block);
    DescribeSizes(block);
    if (int result = DumpRecord(sink, block)) return result;
    const long long padding = GetNumPaddingBytes();
    return padding > 0 ? InsertPaddingBytes(sink, padding) : 0;
}

void CFSStructureBootSector::DescribeTables(BootBlock& block) {
    block.reservedSectors = GetStructureSize() / kFATSectorSize;
    block.sectorsPerFAT = m_tables->GetStructureSize() / kNumFATs / kFATSectorSize;
    block.sectorsPerCluster = m_tables->GetNumSectorsPerCluster();
    const bool isFAT16 = m_tables->GetFATType() == CFSStructureFATTable::kFAT16;
    block.ebr.fileSystemType = SpacePadded<8>(isFAT16 ? "FAT16" : "FAT12");
    CDebugOut::DummyOut("Sectors per FAT: %i\n", block.sectorsPerFAT);
    CDebugOut::DummyOut("Sectors per cluster: %i\n", block.sectorsPerCluster);
}

void CFSStructureBootSector::DescribeSizes(BootBlock& block) {
    block.rootEntries = m_root->GetStructureSize() / kDirBlockSize;
    CDebugOut::DummyOut("Number of root dir entries: %i\n", block.rootEntries);

    const long long sectors = SizeOfChain(this) / kFATSectorSize;
    CDebugOut::DummyOut("Total number of filesystem sectors is %i\n\n", sectors);
    if (sectors <= UINT16_MAX) {
        block.totalSectors16 = sectors;
    } else {
        block.ebr.totalSectors32 = sectors;
    }
}

}  // namespace vesk
