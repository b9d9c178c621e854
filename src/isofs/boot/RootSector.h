#pragma once

#include <cstdint>

#include "isofs/boot/PartitionEntry.h"

namespace vesk {

// Assembled from BootCode.s.
extern const unsigned char kBootCode[446];

// A master boot record. Its code shows a banner or a message, and starts the first partition.
class CRootSector {
public:
    // With the banner and an empty partition table.
    CRootSector();

    CPartitionEntry& operator[](int index) { return m_partitions[index]; }
    int NumPartitionEntries() const { return kPartitionCount; }

    // Shows the first 80 characters of this text, in ISO 8859-1, in place of the banner. Null is
    // the empty text. Each call complements the flag that chooses, so a second one shows the
    // banner again. Returns the message as it is stored.
    char* SetBootMessage(const char* message);
    // Turns the common letters and signs of ISO 8859-1 into those of code page 437, in place, and
    // leaves the others as they are. Returns the text.
    static char* ConvertStringToBIOSChar(char* text);

private:
    static constexpr int kPartitionCount = 4;

    struct BootCode {
        std::uint8_t instructionsAndTexts[263];
        std::uint8_t messageFlag;
        char message[182];
    };
    static_assert(sizeof(BootCode) == sizeof kBootCode);

    BootCode m_code;
    CPartitionEntry m_partitions[kPartitionCount]{};
    LittleEndian<std::uint16_t> m_signature = 0xAA55;
};
static_assert(sizeof(CRootSector) == kDiskSectorSize);

}  // namespace vesk
