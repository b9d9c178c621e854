// The records in which the host describes a volume. They cross its boundary byte for byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

#include "vesk/NameBuffer.h"

namespace vesk {

// The date that is not given.
struct UnspecifiedTm_tag : std::tm {
    UnspecifiedTm_tag() : std::tm{} { tm_mon = -1; }
};

inline bool IsUnspecified(const std::tm& time) { return time.tm_mon == -1; }

// Texts end with a zero inside their field.
struct ISOInfoRec {
    std::int32_t startSector = 0;  // Replaced by the item's position on the disc.
    char defaultFileVersion = 0;   // A character, such as '1'.
    std::int8_t gmtOffset = 0;     // Of every date in the volume, in quarters of an hour.
    std::uint8_t unused[2] = {};
    std::tm creationDate = UnspecifiedTm_tag();
    std::tm modificationDate = UnspecifiedTm_tag();
    std::tm expirationDate = UnspecifiedTm_tag();
    std::tm effectiveDate = UnspecifiedTm_tag();
    char standardIdentifier[5] = {};  // "CD001", without a terminator.
    char volumeIdentifier[34] = {};
    char systemIdentifier[32] = {};
    char volumeSetIdentifier[128] = {};
    char publisherIdentifier[128] = {};
    char dataPreparerIdentifier[128] = {};
    char applicationIdentifier[128] = {};
    char copyrightFileIdentifier[37] = {};
    char abstractFileIdentifier[37] = {};
    char bibliographicFileIdentifier[37] = {};
    char applicationUse[10] = {};
};

// The names are in Joliet form and belong to the host. Null stands for an empty one.
struct JolietInfoRec {
    std::int32_t useJoliet = 0;
    std::int32_t useEnhancedDescriptor = 0;  // ISO 9660:1999, in the Joliet descriptor's place.
    const CFileSystemNameBuffer* volumeIdentifier = nullptr;  // Also the label of a FAT volume.
    const CFileSystemNameBuffer* systemIdentifier = nullptr;
    const CFileSystemNameBuffer* volumeSetIdentifier = nullptr;
    const CFileSystemNameBuffer* publisherIdentifier = nullptr;
    const CFileSystemNameBuffer* dataPreparerIdentifier = nullptr;
    const CFileSystemNameBuffer* applicationIdentifier = nullptr;
    const CFileSystemNameBuffer* copyrightFileIdentifier = nullptr;
    const CFileSystemNameBuffer* abstractFileIdentifier = nullptr;
    const CFileSystemNameBuffer* bibliographicFileIdentifier = nullptr;
};

// Dates and pointers are wider in a 64-bit process.
#ifdef __i386__
static_assert(sizeof(ISOInfoRec) == 888 && offsetof(ISOInfoRec, volumeIdentifier) == 189);
static_assert(sizeof(JolietInfoRec) == 44);
#endif

}  // namespace vesk
