#include "common/ISO9660Generator.h"
#include "dualfs/HybridTransferItem.h"

namespace vesk {

CGenerator* OpenGenerator() {
    CDebugOut::DummyOut("Dualfs: OpenGenerator\n");
    return new CISO9660Generator<CHybridTransferItem>;
}

}  // namespace vesk
