#include "support/Qemu.h"

#include <stdexcept>
#include <vector>

#include "support/Command.h"
#include "support/Files.h"

namespace vesk::test {
namespace {

// These agree with BootSectors.s.
enum BootSector { kGreeter, kSaboteur };
constexpr std::size_t kParameterOffset = 384;
constexpr int kEndedByBootSector = 42 << 1 | 1;
constexpr std::size_t kEntrySize = 16;
constexpr std::size_t kColumns = 80;

constexpr std::size_t kDiskSector = 512;

Bytes SectorWith(BootSector which, const Bytes& parameter) {
    Bytes sector = BytesOf(kTestBootSectors).substr(which * kDiskSector, kDiskSector);
    return sector.replace(kParameterOffset, parameter.size(), parameter);
}

Bytes Word(int value) { return {static_cast<char>(value), static_cast<char>(value >> 8)}; }

std::string LinesOf(const Bytes& screen) {
    std::string lines;
    for (std::size_t start = 0; start < screen.size(); start += kColumns) {
        std::string line = screen.substr(start, kColumns);
        line.erase(line.find_last_not_of(' ') + 1);
        if (!line.empty()) lines += line + '\n';
    }
    return lines;
}

struct Drive {
    Bytes image;
    std::string device;
};

Drive HardDisk(const Bytes& image) {
    const std::uint64_t lastHead = LittleEndianAt(image, 451, 1);
    const std::uint64_t lastSector = LittleEndianAt(image, 452, 1) & 0x3F;
    const std::uint64_t cylinders = image.size() / kDiskSector / (lastHead + 1) / lastSector;
    return {image, "ide-hd,lcyls=" + std::to_string(cylinders) + ",lheads=" +
                       std::to_string(lastHead + 1) + ",lsecs=" + std::to_string(lastSector)};
}

// A BIOS that finds nothing to boot restarts at once, which ends QEMU.
BootResult Boot(const std::vector<Drive>& drives, const std::string& bootLetter) {
    const TempFolder folder;
    std::vector<std::string> command{"timeout", "60", "qemu-system-x86_64", "-nodefaults",
                                     "-no-reboot"};
    const auto option = [&](const char* name, const std::string& value) {
        command.insert(command.end(), {name, value});
    };
    option("-accel", "tcg");
    option("-m", "16");
    option("-vga", "std");
    option("-display", "none");
    option("-boot", "reboot-timeout=0,order=" + bootLetter);
    option("-debugcon", "file:" + (folder / "console").string());
    option("-device", "isa-debug-exit,iobase=0xf4");
    for (std::size_t i = 0; i < drives.size(); ++i) {
        const std::string name = "drive" + std::to_string(i);
        WriteFile(folder / name, drives[i].image);
        option("-drive", "if=none,format=raw,id=" + name + ",file=" + (folder / name).string());
        option("-device", drives[i].device + ",drive=" + name);
    }

    const CommandResult result = RunCommand(command);
    if (result.status != kEndedByBootSector) {
        throw std::runtime_error("The image did not boot: QEMU ended with " +
                                 std::to_string(result.status) + "\n" + result.err);
    }
    const Bytes console = ReadFile(folder / "console");
    return {LinesOf(console.substr(1 + kEntrySize)), static_cast<unsigned char>(console[0]),
            console.substr(1, kEntrySize)};
}

}  // namespace

Bytes GreetingSector(const std::string& greeting) {
    return SectorWith(kGreeter, greeting + "\r\n");
}

Bytes GreetingVolume(int sectors, const std::string& greeting, const std::string& farewell) {
    Bytes volume = GreetingSector(greeting);
    volume.replace(11, 2, Word(kDiskSector));
    volume.replace(19, 2, Word(sectors));
    volume.replace(24, 4, Word(18) + Word(2));  // Sectors to a track, and heads.
    volume.replace(54, 8, "FAT12   ");
    volume.resize((sectors - 1) * kDiskSector);
    volume += farewell;
    volume.resize(sectors * kDiskSector);
    return volume;
}

BootResult BootCd(const Bytes& image) { return Boot({{image, "ide-cd"}}, "d"); }

BootResult BootHardDisk(const Bytes& image) { return Boot({HardDisk(image)}, "c"); }

BootResult BootTroubledHardDisk(const Bytes& image, int resetsNeeded) {
    Bytes floppy = SectorWith(kSaboteur, Word(resetsNeeded));
    floppy.resize(2880 * kDiskSector);
    return Boot({{floppy, "floppy"}, HardDisk(image)}, "a");
}

}  // namespace vesk::test
