/*
 * Sizes and emits the opening of the root directory, where a single label entry of 32 bytes
 * replaces two link entries.
 */
#include "fatfs/RootDirectory.h"

#include "pal/DebugOut.h"

namespace vesk {

long long CFSStructureFATRootDirectory::GetFATItemLength() {
    return CFSStructureFATDirectory::GetFATItemLength() - kDirBlockSize;
}

int CFSStructureFATRootDirectory::CreateBackAndSelfLinks(IFSDumpInterface& sink) {
    ShortName label = GetShortFileName(m_label);
    // Only the base is kept: "DISK.ONE" becomes "DISK" and seven spaces.
    label.extension.fill(' ');
    CDebugOut::DummyOut("Resulting volume name is '%s'\n", label.base);
    return DumpRecord(
        sink, CreateDirBlock(label, kVolumeLabelAttribute, CPortableTime::GetCurrentTime()));
}

}  // namespace vesk
