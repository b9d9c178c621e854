#pragma once

#include <gmock/gmock.h>

#include <cstring>
#include <functional>

#include "common/ISO9660Generator.h"
#include "isofs/ISOTransferItem.h"
#include "isofs/Volume.h"
#include "support/Errors.h"
#include "support/Host.h"
#include "support/MemoryCompilation.h"

namespace vesk::test {

using namespace std::string_literals;
using testing::AllOf;
using testing::Contains;
using testing::ElementsAre;
using testing::Field;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

using IsoGenerator = CISO9660Generator<CISOTransferItem>;

inline testing::Matcher<FiledError> IsError(int code, const std::string& text = "") {
    return AllOf(Field(&FiledError::code, code), Field(&FiledError::text, HasSubstr(text)));
}

inline void Fix(MemoryFork& fork, FixedSECNOType kind, std::int32_t sector) {
    fork.placement = kind;
    fork.fixedStart = sector;
}

// Gives the compilation that boot image and a catalog for a PC.
inline void MakeBootable(MemoryCompilation& compilation, Bytes image, char mediaType = 0) {
    compilation.bootCatalog = Hex("01") + Bytes(27, '\0') + Hex("aa 55 55 aa") + Hex("88") +
                              mediaType + Hex("00 00 00 00 01 00");
    compilation.bootCatalog.resize(kSectorSize);
    compilation.bootImage = std::make_unique<MemoryFile>(std::move(image));
}

// A compilation and the generator of plain ISO 9660 images.
class IsoTest : public testing::Test {
protected:
    IsoTest() { TakeErrors(); }

    // Throws unless the compilation can be prepared.
    CTransferItem& PreparedItem(const CTransferSettings* settings = nullptr) {
        if (generator.Prepare(progress, compilation, nullptr, settings) != 0) {
            throw std::runtime_error(testing::PrintToString(TakeFatalErrors()));
        }
        return *generator.FirstTransferItem(0);
    }

    // The track, moved to that sector as a host moves it. The generator stays prepared.
    Bytes Image(std::uint32_t sessionStart = 0) {
        PreparedItem().SetCDPos(sessionStart);
        return ReadImage(generator);
    }

    void UsePlainNamesOnly() {
        compilation.rockRidge = false;
        compilation.jolietInfo.useJoliet = 0;
    }

    MemoryCompilation compilation;
    MemoryItem& root = compilation.root;
    PhaseRecorder progress;
    IsoGenerator generator;
};

}  // namespace vesk::test
