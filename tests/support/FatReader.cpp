#include "support/FatReader.h"

#include <algorithm>
#include <sstream>
#include <stdexcept>
#include <string>

#include "support/Command.h"

namespace vesk::test {
namespace {

namespace fs = std::filesystem;

bool IsAboutTheLabel(std::string_view line) {
    const bool isBeyondAscii = std::ranges::any_of(line, [](char c) { return (c & 0x80) != 0; });
    return line.find("and label 'BOOT' stored in boot sector") != line.npos ||
           (line.starts_with("Volume label") && line.ends_with("is not valid.") && isBeyondAscii) ||
           line == "  Auto-copying volume label from root directory to boot sector." ||
           line == "  Auto-removing label.";
}

bool IsNoRemark(std::string_view line) {
    return line.empty() || line.starts_with("fsck.fat ") || line == "Leaving filesystem unchanged.";
}

[[noreturn]] void Fail(const std::string& reader, const CommandResult& result) {
    throw std::runtime_error(reader + " ended with " + std::to_string(result.status) + ":\n" +
                             (result.err + result.out).substr(0, 4000));
}

}  // namespace

void CheckFatFile(const fs::path& medium) {
    const CommandResult result = RunCommand({"env", "LC_ALL=C.UTF-8", "fsck.fat", "-n", medium});
    std::istringstream lines(result.out);
    bool hasSummary = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with(medium.string() + ": ") && line.ends_with(" clusters")) {
            hasSummary = true;
        } else if (!IsNoRemark(line) && !IsAboutTheLabel(line)) {
            Fail("fsck.fat", result);
        }
    }
    if (!hasSummary || !result.err.empty() || result.status > 1) Fail("fsck.fat", result);
}

void CheckFat(std::string_view image) {
    const TempFolder scratch;
    WriteFile(scratch / "medium", image);
    CheckFatFile(scratch / "medium");
}

// mtools would otherwise insist on a whole number of tracks.
void ExtractFat(const fs::path& medium, const fs::path& folder) {
    fs::create_directories(folder);
    const CommandResult result = RunCommand({"env", "LC_ALL=C.UTF-8", "MTOOLS_SKIP_CHECK=1",
                                             "mcopy", "-smn", "-i", medium, "::", folder});
    if (result.status != 0 || !result.err.empty()) Fail("mcopy", result);
}

Contents ReadFatFile(const fs::path& medium) {
    CheckFatFile(medium);
    const TempFolder folder;
    ExtractFat(medium, folder.Path());
    return ReadFolder(folder.Path());
}

Contents ReadFat(std::string_view image) {
    const TempFolder scratch;
    WriteFile(scratch / "medium", image);
    return ReadFatFile(scratch / "medium");
}

}  // namespace vesk::test
