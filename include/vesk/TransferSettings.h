#pragma once

#include <cstdint>

#include "vesk/DynArray.h"

namespace vesk {

// The host's medium types, as far as generators tell them apart.
enum DISC_MEDIA_TYPE : std::uint32_t {
    kMediumNotYetKnown = 0x3000,
    // On these two, an image in UDF mode 2 is laid out from sector 0 wherever its track lies.
    kMediumRewrittenInPlaceA = 0x10,
    kMediumRewrittenInPlaceB = 0x40000,
    // A bit: sessions on this medium start at multiples of 32 sectors.
    kMediumAlignsSessions = 0x400000,
};

// One of the host's recorders.
class CRecorder {
public:
    virtual ~CRecorder() = default;

    // Stores the type of the inserted medium, or leaves `type` alone if it is not known.
    // Generators pass 0 for the other arguments and ignore the result.
    virtual int GetMediumType(int flags, DISC_MEDIA_TYPE& type, int reserved) = 0;
    // The bytes that the recorder writes as one unit; a volume is rounded up to the largest unit.
    // Generators pass (188, 2048, 0).
    virtual std::uint32_t GetWriteUnitBytes(int property, int blockSize, int reserved) = 0;
};

struct CRecorderOptions {
    CRecorder* recorder = nullptr;  // Not owned.
};

// The recorders that will burn the image. It must outlive the preparation it was given to, because
// an item that is moved on the disc prepares itself again.
class CTransferSettings : public CDynArray<CRecorderOptions> {};

// The host's running job and its choice of recorders. Generators only pass them on.
class CAbstractTransfer {
public:
    virtual ~CAbstractTransfer() = default;
};

class CRecorderSelection {
public:
    virtual ~CRecorderSelection() = default;
};

}  // namespace vesk
