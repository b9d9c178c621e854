// The sectors from 16 on, which describe a volume.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/Endian.h"
#include "isofs/DescriptorFields.h"
#include "vesk/TrackInfo.h"

namespace vesk {

// ECMA-119, 8.1.
struct DescriptorHeader {
    enum Type : std::uint8_t {
        kBootRecord = 0,
        kPrimary = 1,
        kSupplementary = 2,
        kTerminator = 255,
    };

    Type type;
    char standardIdentifier[5] = {'C', 'D', '0', '0', '1'};
    std::uint8_t version = 1;
};

// ECMA-119, 8.4 and 8.5. In the Joliet descriptor the identifiers hold 16-bit units.
struct VolumeDescriptor {
    DescriptorHeader header;
    std::uint8_t volumeFlags;
    char systemIdentifier[32];
    char volumeIdentifier[32];
    std::uint8_t unused[8];
    DoubleEndian<std::uint32_t> volumeSpaceSize;
    char escapeSequences[32];
    DoubleEndian<std::uint16_t> volumeSetSize;
    DoubleEndian<std::uint16_t> volumeSequenceNumber;
    DoubleEndian<std::uint16_t> logicalBlockSize;
    DoubleEndian<std::uint32_t> pathTableSize;
    LittleEndian<std::uint32_t> lPathTable;
    LittleEndian<std::uint32_t> optionalLPathTable;
    BigEndian<std::uint32_t> mPathTable;
    BigEndian<std::uint32_t> optionalMPathTable;
    unsigned char rootRecord[34];
    char volumeSetIdentifier[128];
    char publisherIdentifier[128];
    char dataPreparerIdentifier[128];
    char applicationIdentifier[128];
    char copyrightFileIdentifier[37];
    char abstractFileIdentifier[37];
    char bibliographicFileIdentifier[37];
    unsigned char creationDate[kPVDTimeSize];
    unsigned char modificationDate[kPVDTimeSize];
    unsigned char expirationDate[kPVDTimeSize];
    unsigned char effectiveDate[kPVDTimeSize];
    std::uint8_t fileStructureVersion;
    std::uint8_t reserved1;
    char applicationUse[141];
    char xaLabel[371];  // The rest of the application use area, where CD-ROM XA signs a volume.
    std::uint8_t reserved2[653];
};
static_assert(sizeof(VolumeDescriptor) == kSectorSize);
static_assert(offsetof(VolumeDescriptor, rootRecord) == 156);
static_assert(offsetof(VolumeDescriptor, xaLabel) == 1024);

// El Torito, 2.0.
struct ElToritoVD {
    void SetStartOfCatalog(LittleEndian<std::uint32_t> sector) { catalogSector = sector; }

    DescriptorHeader header{DescriptorHeader::kBootRecord};
    char bootSystemIdentifier[32] = "EL TORITO SPECIFICATION";
    std::uint8_t unused1[32] = {};
    LittleEndian<std::uint32_t> catalogSector = 0;
    std::uint8_t unused2[1973] = {};
};
static_assert(sizeof(ElToritoVD) == kSectorSize);

// The start of a sector that is kept free for the host.
struct PlaceHolderSector {
    LittleEndian<std::uint32_t> ownNumber;
    char text[19] = "placeholder sector";
};
static_assert(sizeof(PlaceHolderSector) == 23);

}  // namespace vesk
