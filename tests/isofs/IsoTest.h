#pragma once

#include <gmock/gmock.h>

#include "common/ISO9660Generator.h"
#include "isofs/ISOTransferItem.h"
#include "support/Errors.h"
#include "support/Host.h"
#include "support/MemoryCompilation.h"

namespace vesk::test {

// A compilation and the generator of plain ISO 9660 images.
class IsoTest : public testing::Test {
protected:
    IsoTest() { TakeErrors(); }

    // Throws unless the compilation can be prepared.
    CTransferItem& PreparedItem() {
        if (Prepare(generator, compilation) != 0) {
            throw std::runtime_error(testing::PrintToString(TakeFatalErrors()));
        }
        return *generator.FirstTransferItem(0);
    }

    // The track, moved to that sector as a host moves it. The generator stays prepared.
    Bytes Image(std::uint32_t sessionStart = 0) {
        PreparedItem().SetCDPos(sessionStart);
        return ReadImage(generator);
    }

    MemoryCompilation compilation;
    MemoryItem& root = compilation.root;
    CISO9660Generator<CISOTransferItem> generator;
};

}  // namespace vesk::test
