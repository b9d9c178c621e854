// Booting images on an emulated PC, and boot sectors to put into them.
#pragma once

#include <string>

#include "support/Bytes.h"

namespace vesk::test {

// Assembled from BootSectors.s.
extern const unsigned char kTestBootSectors[1024];

// A boot sector that shows the text and ends the run.
Bytes GreetingSector(const std::string& greeting);

// A volume that calls itself FAT12 and has the geometry of a 1.44 MB floppy. Its boot sector shows
// the greeting, finds the volume's last sector by the geometry and the hidden sectors that it then
// holds, shows the farewell from there, and ends the run.
Bytes GreetingVolume(int sectors, const std::string& greeting, const std::string& farewell);

struct BootResult {
    // The lines that are not blank, each with its '\n', in code page 437. The BIOS's come first.
    std::string screen;
    // What the greeting sector was started with: DL, and the 16 bytes at DS:SI.
    int drive = 0;
    Bytes partitionEntry;
};

// All three throw if the run is not ended as described.

BootResult BootCd(const Bytes& image);
// The geometry is taken from the end of the first partition, as for a disk emulated from a CD.
BootResult BootHardDisk(const Bytes& image);
// The same on a troubled machine, where the run also ends when the boot code halts. The disk
// cannot be read until it has been reset so often, and interrupt 18h shows "No bootable disk" and
// returns.
BootResult BootTroubledHardDisk(const Bytes& image, int resetsNeeded);

}  // namespace vesk::test
