#include "support/FatReader.h"

#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/Command.h"
#include "vesk/TrackInfo.h"

namespace vesk::test {
namespace {

namespace fs = std::filesystem;

bool IsAboutTheBootSectorsLabel(std::string_view line) {
    return line.find("and label 'BOOT' stored in boot sector") != line.npos ||
           line == "  Auto-copying volume label from root directory to boot sector.";
}

bool IsNoRemark(std::string_view line) {
    return line.empty() || line.starts_with("fsck.fat ") || line == "Leaving filesystem unchanged.";
}

[[noreturn]] void Fail(const std::string& reader, const CommandResult& result) {
    throw std::runtime_error(reader + " ended with " + std::to_string(result.status) + ":\n" +
                             (result.err + result.out).substr(0, 4000));
}

// 7-Zip describes the volume and then each entry in lines "Key = value". Any other line below its
// banner is a remark.
struct Listing {
    using Record = std::map<std::string, std::string>;

    explicit Listing(const std::string& text) {
        std::istringstream lines(text);
        std::string line;
        while (std::getline(lines, line) && line != "--") {
        }
        Record* record = &volume;
        while (std::getline(lines, line)) {
            const std::size_t equals = line.find(" = ");
            if (equals != line.npos) {
                const std::string key = line.substr(0, equals);
                if (key == "Path" && record->contains(key)) record = &entries.emplace_back();
                (*record)[key] = line.substr(equals + 3);
            } else if (!line.empty() && line != "----------") {
                remarks.push_back(line);
            }
        }
    }

    Record volume;
    std::vector<Record> entries;
    std::vector<std::string> remarks;
};

// The zeros that make the track a whole number of sectors lie behind the volume.
bool IsOnlyAboutThePadding(const Listing& listing) {
    const auto tail = listing.volume.find("Tail Size");
    const std::vector<std::string> remarks = {
        "WARNINGS:", "There are data after the end of archive", "Warnings: 1"};
    return tail != listing.volume.end() && std::stoll(tail->second) < kSectorSize &&
           listing.remarks == remarks;
}

}  // namespace

void CheckFatFile(const fs::path& medium) {
    const CommandResult result = RunCommand({"env", "LC_ALL=C.UTF-8", "fsck.fat", "-n", medium});
    std::istringstream lines(result.out);
    bool hasSummary = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with(medium.string() + ": ") && line.ends_with(" clusters")) {
            hasSummary = true;
        } else if (!IsNoRemark(line) && !IsAboutTheBootSectorsLabel(line)) {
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

std::set<std::string> ListFatWith7Zip(std::string_view image) {
    const TempFolder scratch;
    WriteFile(scratch / "medium", image);
    const CommandResult result =
        RunCommand({"env", "LC_ALL=C.UTF-8", "7zz", "l", "-slt", "-tFAT", scratch / "medium"});
    if (result.status != 0 || !result.err.empty()) Fail("7zz", result);

    const Listing listing(result.out);
    if (!listing.remarks.empty() && !IsOnlyAboutThePadding(listing)) Fail("7zz", result);

    std::set<std::string> paths;
    for (const auto& entry : listing.entries) {
        paths.insert(entry.at("Path") + (entry.at("Folder") == "+" ? "/" : ""));
    }
    return paths;
}

}  // namespace vesk::test
