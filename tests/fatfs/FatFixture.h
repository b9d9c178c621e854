/*
 * Shared base of the FAT tests: FatFixture makes an image of a tree in memory with the fatfs
 * plugin, and Geometry and RootEntriesOf pick out its boot sector values and root entries.
 */
#pragma once

#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "support/Errors.h"
#include "support/FatReader.h"
#include "support/Host.h"
#include "support/MemoryCompilation.h"

namespace vesk::test {

// What a boot sector says, taken as a reader does.
struct Geometry {
    explicit Geometry(std::string_view image)
        : sectorsPerCluster(LittleEndianAt(image, 13, 1)),
          reservedSectors(LittleEndianAt(image, 14, 2)),
          rootEntries(LittleEndianAt(image, 17, 2)),
          sectorsPerFAT(LittleEndianAt(image, 22, 2)),
          totalSectors(LittleEndianAt(image, 19, 2) + LittleEndianAt(image, 32, 4)),
          type(image.substr(54, 5)) {}

    int RootOffset() const { return (reservedSectors + 2 * sectorsPerFAT) * 512; }
    int Clusters() const {
        // A 512-byte sector holds 16 root entries, and clusters begin behind the root.
        return (totalSectors - RootOffset() / 512 - rootEntries / 16) / sectorsPerCluster;
    }

    int sectorsPerCluster;
    int reservedSectors;
    int rootEntries;
    int sectorsPerFAT;
    int totalSectors;
    std::string type;
};

// The 32-byte entries of the root up to its end mark, the label first.
inline std::vector<Bytes> RootEntriesOf(const Bytes& image) {
    std::vector<Bytes> entries;
    // Without an end mark, at() throws once it passes the image's end.
    for (int at = Geometry(image).RootOffset(); image.at(at) != 0; at += 32) {
        entries.push_back(image.substr(at, 32));
    }
    return entries;
}

class FatFixture : public testing::Test {
protected:
    Bytes Image() { return MakeImage(*generator, compilation); }

    // Must come before the generator, which is then destroyed first.
    Plugin plugin{"fatfs"};
    MemoryCompilation compilation;
    MemoryItem& root = compilation.root;
    std::unique_ptr<CGenerator> generator = plugin.OpenGenerator();
};

}  // namespace vesk::test
