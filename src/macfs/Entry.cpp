/*
 * Returns a new ISO 9660 generator built on CHFSTransferItem; the caller owns it.
 */
#include "common/ISO9660Generator.h"
#include "macfs/HFSTransferItem.h"

namespace vesk {

CGenerator* OpenGenerator() {
    CDebugOut::DummyOut("Macfs: OpenGenerator\n");
    return new CISO9660Generator<CHFSTransferItem>;
}

}  // namespace vesk
