/*
 * Creates the generator that builds FAT images through CFATTransferItem, as a raw pointer.
 */
#include "common/ISO9660Generator.h"
#include "fatfs/FATTransferItem.h"
#include "pal/DebugOut.h"

namespace vesk {

CGenerator* OpenGenerator() {
    CDebugOut::DummyOut("Fatfs: OpenGenerator\n");
    return new CISO9660Generator<CFATTransferItem>;
}

}  // namespace vesk
