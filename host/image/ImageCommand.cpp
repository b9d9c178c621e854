#include "host/image/ImageCommand.h"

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
#include "pal/PortableFile.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;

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

// An empty path names nothing, though some calls take it for the current folder.
void CheckIsGiven(const std::string& path, const std::string& argument, const std::string& what) {
    if (path.empty()) throw CFailure(argument + " is an empty path, which names no " + what);
}

struct stat StatusOfSource(const std::string& source) {
    struct stat status = {};
    if (stat(source.c_str(), &status) != 0) throw CFailure(source, errno);
    if (!S_ISDIR(status.st_mode)) throw CFailure(source, ENOTDIR);
    return status;
}

bool IsSameFile(const fs::path& path, const struct stat& other) {
    struct stat status = {};
    return stat(path.c_str(), &status) == 0 && status.st_dev == other.st_dev &&
           status.st_ino == other.st_ino;
}

void RefuseOutputInside(const std::string& output) {
    throw CFailure(output + ": OUTPUT must not lie inside SOURCE");
}

// Writing there would change the tree while it is being read. Checked before anything is made.
void CheckOutputIsOutside(const struct stat& source, const std::string& output) {
    // Empty if its folder is missing, which creating the file will report.
    fs::path path = static_cast<const char*>(CPortableFile::MakeAbsolute(output.c_str()));
    while (path.has_relative_path()) {
        path = path.parent_path();
        if (IsSameFile(path, source)) RefuseOutputInside(output);
    }
}

// A folder of SOURCE can also be reached by a path that does not pass through SOURCE, as that of a
// bind mount does. Only the folders themselves tell.
void CheckOutputIsOutside(const CSourceTree& tree, const std::string& output) {
    struct stat folder = {};
    const fs::path folderPath = fs::path(output).parent_path();
    if (stat(folderPath.empty() ? "." : folderPath.c_str(), &folder) == 0 &&
        tree.HasFolder(folder)) {
        RefuseOutputInside(output);
    }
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
    CatchInterrupts("interrupted; no image was written");
    ChooseTimeZone(options.format);
    CheckOutputIsOutside(StatusOfSource(options.source), options.output);

    const CLoadedPlugin plugin(FactsOf(options.format).plugin);
    COutputFile output(options.output);
    CFolderCompilation compilation(options);
    if (!PrintFiledErrors()) return kFailed;
    CheckOutputIsOutside(compilation.Tree(), options.output);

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
