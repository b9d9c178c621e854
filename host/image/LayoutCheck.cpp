#include "host/image/LayoutCheck.h"

#include <algorithm>
#include <string>
#include <vector>

#include "host/Program.h"
#include "vesk/TrackInfo.h"

namespace vesk {
namespace {

constexpr long long kKiB = 1024;
constexpr long long kMiB = 1024 * kKiB;
constexpr long long kGiB = 1024 * kMiB;

// Beyond both, the blocks rather than the files decide the size, which nobody would guess.
constexpr long long kSurprisingFactor = 4;
constexpr long long kSurprisingSurplus = kGiB;

// Sector 15 of this session tells every later burn where to write, so it must lie behind all of it.
void CheckNextSession(const ImageOptions& options, std::uint32_t sectors) {
    const long long end = static_cast<long long>(options.sessionStart) + sectors;
    if (options.nextWritable == 0 || options.nextWritable >= end) return;
    throw CFailure("--next-writable " + std::to_string(options.nextWritable) +
                   " lies within this session, which ends with sector " + std::to_string(end - 1) +
                   "; the next one can start at " + std::to_string(end) + " at the earliest");
}

// Every file takes whole units for each of its two forks, and its resource fork is always empty, so
// the forks' starts lie at least one unit apart and some two lie exactly one unit apart.
long long UnitOfForks(CSourceTree& tree) {
    std::vector<long long> starts;
    for (CFileItem* file = tree.FirstFile(); file; file = file->nextData()) {
        starts.push_back(*file->dataStartSec());
        starts.push_back(*file->rsrcStartSec());
    }
    std::ranges::sort(starts);
    long long unit = 0;
    for (std::size_t i = 1; i < starts.size(); ++i) {
        const long long distance = starts[i] - starts[i - 1];
        if (distance > 0 && (unit == 0 || distance < unit)) unit = distance;
    }
    return unit * kSectorSize;
}

long long BytesOfFiles(CSourceTree& tree) {
    long long bytes = 0;
    for (CFileItem* file = tree.FirstFile(); file; file = file->nextData()) {
        bytes += file->dataLength();
    }
    return bytes;
}

void WarnOfLargeBlocks(const ImageOptions& options, CFolderCompilation& compilation,
                       std::uint32_t sectors) {
    if (options.format == ImageFormat::kFAT) return;
    const long long image = static_cast<long long>(sectors) * kSectorSize;
    // A boot image lies beside the HFS volume, and however large, it adds only its own bytes.
    const long long boot = compilation.BootImageLength();
    const long long rest = image - boot;
    CSourceTree& tree = compilation.Tree();
    const long long files = BytesOfFiles(tree);
    if (rest < kSurprisingFactor * files || rest - files < kSurprisingSurplus) return;
    const std::string taken = boot == 0 ? InUnits(image)
                                        : InUnits(image) + ": " + InUnits(boot) +
                                              " for the boot image, and " + InUnits(rest);
    const std::size_t count = tree.FileCount();
    const std::string each =
        count == 1 ? "the only file" : "each of the " + std::to_string(count) + " files";
    PrintWarning("the image takes " + taken + " for " + InUnits(files) +
                 " of files, as HFS gives " + each + " two allocation blocks of " +
                 std::to_string(UnitOfForks(tree) / kKiB) + " KiB at least, one for each fork");
}

}  // namespace

void CheckLayout(const ImageOptions& options, CFolderCompilation& compilation,
                 std::uint32_t sectors) {
    CheckNextSession(options, sectors);
    WarnOfLargeBlocks(options, compilation, sectors);
}

}  // namespace vesk
