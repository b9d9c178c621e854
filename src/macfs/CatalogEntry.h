#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "vesk/FileItem.h"

namespace vesk {

// The order in which the forks of a file lie in the volume.
inline constexpr ForkType kForksInOrder[] = {kDataFork, kResourceFork};

// All that one record of a catalog says, in neither format's form.
struct CatalogEntry {
    // A thread leads from an ID back to a name. Its entry follows that of its folder or file.
    enum Kind : std::uint8_t {
        kFolder = 0xD1,
        kFolderThread = 0xD2,
        kFile = 0x0F,
        kFileThread = 0xF2,
    };

    struct Fork {
        std::uint32_t length = 0;
        std::uint32_t firstSector = 0;  // From the start of the track.
        std::uint32_t firstBlock = 0;
        std::uint32_t blockCount = 0;
    };

    bool IsThread() const { return kind == kFolderThread || kind == kFileThread; }

    Kind kind = kFile;
    bool hasBackupDate = true;
    std::uint16_t finderFlags = 0;
    // The key. A thread has the ID of its folder or file, and no name.
    std::uint32_t parentID = 0;
    std::string name;

    std::uint32_t id = 0;
    std::uint32_t valence = 0;
    std::uint32_t date = 0;
    std::uint32_t type = 0;
    std::uint32_t creator = 0;
    std::array<Fork, 2> forks;  // By ForkType.
    CFileItem* file = nullptr;  // Null unless the entry stands for a file of the host's.
};

}  // namespace vesk
