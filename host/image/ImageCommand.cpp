#include "host/image/ImageCommand.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

#include "host/Interrupts.h"
#include "host/image/Errors.h"
#include "host/image/FolderCompilation.h"
#include "host/image/LayoutCheck.h"
#include "host/image/OutputFile.h"
#include "host/image/Recording.h"
#include "pal/Posix.h"

namespace vesk {
namespace {

struct FormatFacts {
    const char* name;
    const char* plugin;
};

FormatFacts FactsOf(ImageFormat format) {
    if (format == ImageFormat::kHybrid) return {"hybrid", "libdualfs.so"};
    if (format == ImageFormat::kHFS) return {"HFS", "libmacfs.so"};
    return {"FAT", "libfatfs.so"};
}

// Items give their dates in local time. An ISO 9660 volume has one offset for all of them and HFS
// turns them back into seconds, so both are exact only in a zone without daylight saving. FAT keeps
// the wall clock; naming the system's zone spares a look at its file for each date.
void ChooseTimeZone(ImageFormat format) {
    if (format == ImageFormat::kFAT) {
        setenv("TZ", ":/etc/localtime", /*overwrite=*/0);
    } else {
        setenv("TZ", "UTC0", /*overwrite=*/1);
    }
    tzset();
}

struct stat StatusOfSource(const std::string& source) {
    struct stat status = {};
    if (stat(source.c_str(), &status) != 0) throw CFailure(source, errno);
    if (!S_ISDIR(status.st_mode)) throw CFailure(source, ENOTDIR);
    return status;
}

bool IsSameFile(const struct stat& one, const struct stat& other) {
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

void RefuseOutputInside(const std::string& output) {
    throw CFailure(output + ": OUTPUT must not lie inside SOURCE");
}

// Writing there would change the tree while it is being read. Checked before anything is made, from
// OUTPUT's folder itself up, so that no link on its path can lead elsewhere. A folder whose parent
// cannot be looked up ends the walk; the check of SOURCE's own folders after the scan still tells.
void CheckOutputIsOutside(const struct stat& source, int folder, const std::string& output) {
    struct stat status = {};
    if (fstat(folder, &status) != 0) throw CFailure(output, errno);
    CDescriptor parent;
    for (int current = folder;; current = parent) {
        if (IsSameFile(status, source)) RefuseOutputInside(output);
        CDescriptor above(openat(current, "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
        struct stat aboveStatus = {};
        if (!above.IsOpen() || fstat(above, &aboveStatus) != 0 || IsSameFile(aboveStatus, status)) {
            return;
        }
        parent.Reset(above.Release());
        status = aboveStatus;
    }
}

// A folder of SOURCE can also be reached by a path that does not pass through it, as that of a
// bind mount does. Only the folders themselves tell.
void CheckOutputIsOutside(const CSourceTree& tree, const COutputFile& file,
                          const std::string& output) {
    struct stat folder = {};
    if (fstat(file.Folder(), &folder) != 0) throw CFailure(output, errno);
    if (tree.HasFolder(folder)) RefuseOutputInside(output);
}

std::string Counted(std::size_t count, const std::string& noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

// "N sectors (x.y MiB)", or GiB or TiB.
std::string SizeOf(std::uint64_t sectors, const Recording& recording) {
    const long long bytes = static_cast<long long>(sectors) * recording.blockSize;
    return Counted(sectors, "sector") + " (" + InUnits(bytes) + ")";
}

// A later session is small, but OUTPUT stands for the medium up to its end.
void PrintSummary(const ImageOptions& options, std::size_t files, const Recording& recording) {
    std::printf("%s: %s image of %s", OnOneLine(options.output).c_str(),
                FactsOf(options.format).name, Counted(files, "file").c_str());
    if (options.sessionStart == 0) {
        std::printf(", %s\n", SizeOf(recording.sectors, recording).c_str());
    } else {
        std::printf(
            " in a session of %s from sector %u; the file holds %s\n",
            SizeOf(recording.sectors, recording).c_str(), options.sessionStart,
            SizeOf(options.sessionStart + std::uint64_t{recording.sectors}, recording).c_str());
    }
}

}  // namespace

ExitStatus MakeImage(const ImageOptions& options) {
    CheckIsGiven(options.source, "SOURCE", "folder");
    CheckIsGiven(options.output, "OUTPUT", "file");
    if (options.bootFile) CheckIsGiven(*options.bootFile, "--boot", "file");
    CatchInterrupts("interrupted; no image was written");
    ChooseTimeZone(options.format);
    const struct stat source = StatusOfSource(options.source);

    const CLoadedPlugin plugin(FactsOf(options.format).plugin);
    COutputFile output(options.output,
                       [&](int folder) { CheckOutputIsOutside(source, folder, options.output); });
    CFolderCompilation compilation(options);
    if (!PrintFiledErrors()) return kFailed;
    CheckOutputIsOutside(compilation.Tree(), output, options.output);

    const auto check = [&](std::uint32_t sectors) { CheckLayout(options, compilation, sectors); };
    const std::optional<Recording> recording = Record(plugin, compilation, options, check, output);
    if (!recording) return kFailed;
    compilation.Tree().CheckAllWasRead();
    if (!PrintFiledErrors()) return kFailed;

    output.Commit();
    PrintSummary(options, compilation.Tree().FileCount(), *recording);
    return FinishOutput(options.output + ": the image is complete");
}

}  // namespace vesk
