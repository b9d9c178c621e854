/*
 * Runs bsdtar, xorriso and isoinfo on an image and turns what they extract or print into values
 * that tests can compare. ReadIso stores a track as a medium, ReadIsoFile extracts that into a
 * scratch folder and reads the tree back, and ExtractIso between them chooses the program. A
 * session that starts beyond sector 0 goes through a patched copy first. The listing functions
 * parse the text output instead, by its columns.
 */
#include "support/IsoReaders.h"

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/Command.h"
#include "vesk/TrackInfo.h"

namespace vesk::test {
namespace {

namespace fs = std::filesystem;
using Arguments = std::vector<std::string>;

// A warning counts as a failure too.
void RunSilent(Arguments arguments) {
    // LC_ALL outranks the other locale variables, so names are taken as UTF-8 whatever the
    // caller's environment. Two words go in front, which leaves the program's own name at index 2
    // for the message.
    arguments.insert(arguments.begin(), {"env", "LC_ALL=C.UTF-8"});
    const CommandResult result = RunCommand(arguments);
    if (result.status != 0 || !result.err.empty()) {
        throw std::runtime_error(arguments[2] + " ended with " + std::to_string(result.status) +
                                 ": " + result.err);
    }
}

// bsdtar knows no sessions, and xorriso takes a file without a volume at its start for a blank
// medium. Both get a copy that has the session's descriptors there too.
fs::path WithDescriptorsAtStart(const fs::path& medium, std::uint32_t sessionStart,
                                const TempFolder& scratch) {
    constexpr std::size_t kFirstDescriptor = 16 * kSectorSize;
    constexpr char kTerminator = '\xFF';
    Bytes bytes = ReadFile(medium);
    const std::size_t session = std::size_t{sessionStart} * kSectorSize;
    // Sector by sector up to and including the terminator, whose first byte is 0xFF. For a session
    // at 1000, sector 1016 is copied to 16, 1017 to 17 and so on. If no terminator comes, substr
    // throws once it is asked for a place beyond the end.
    for (std::size_t at = kFirstDescriptor;; at += kSectorSize) {
        bytes.replace(at, kSectorSize, bytes.substr(session + at, kSectorSize));
        if (bytes.at(at) == kTerminator) break;
    }
    WriteFile(scratch / "medium", bytes);
    // The copy lies in the caller's scratch folder, which therefore has to outlive the reader's
    // run.
    return scratch / "medium";
}

void ExtractWithBsdtar(IsoView view, const fs::path& medium, const fs::path& folder) {
    // Without -P it takes the start of a name such as "a:b" for a drive letter, and drops it.
    Arguments arguments{"bsdtar", "-xpPf", medium, "--no-same-owner", "-C", folder};
    // bsdtar has no option to ask for a tree, so the unwanted ones are switched off: Rock Ridge to
    // get Joliet, both to get the plain names.
    if (view == IsoView::kJoliet) arguments.push_back("--options=iso9660:!rockridge");
    if (view == IsoView::kPlain) {
        arguments.push_back("--options=iso9660:!rockridge,iso9660:!joliet");
    }
    fs::create_directories(folder);
    RunSilent(arguments);
}

void ExtractWithXorriso(IsoView view, const fs::path& medium, const fs::path& folder,
                        std::uint32_t sessionStart) {
    // Indexed by the value of the view, so the order has to follow IsoView.
    const char* const trees[] = {"any", "norock", "ecma119"};
    // OutputOf and not RunSilent, since xorriso writes its ordinary messages to stderr too. The
    // settings come before -indev because they govern how the image is loaded, and auto_chmod_on
    // lets files be put into extracted folders that are read-only.
    OutputOf({"env", "LC_ALL=C.UTF-8", "xorriso", "-no_rc", "-read_fs",
              trees[static_cast<int>(view)], "-osirrox", "on:auto_chmod_on", "-load", "sbsector",
              std::to_string(sessionStart), "-indev", "stdio:" + medium.string(), "-extract", "/",
              folder});
}

}  // namespace

std::ostream& operator<<(std::ostream& out, IsoReader reader) {
    return out << (reader == IsoReader::kBsdtar ? "bsdtar" : "xorriso");
}

std::ostream& operator<<(std::ostream& out, IsoView view) {
    // In the order of IsoView, like the trees above.
    const char* const names[] = {"Rock Ridge", "Joliet", "plain"};
    return out << names[static_cast<int>(view)];
}

void ExtractIso(IsoReader reader, IsoView view, const fs::path& medium, const fs::path& folder,
                std::uint32_t sessionStart) {
    const TempFolder scratch;
    // A session at 0 is read where it is, without a copy.
    const fs::path image =
        sessionStart == 0 ? medium : WithDescriptorsAtStart(medium, sessionStart, scratch);
    if (reader == IsoReader::kBsdtar) {
        ExtractWithBsdtar(view, image, folder);
    } else {
        ExtractWithXorriso(view, image, folder, sessionStart);
    }
}

Contents ReadIsoFile(IsoReader reader, IsoView view, const fs::path& medium,
                     std::uint32_t sessionStart) {
    const TempFolder scratch;
    ExtractIso(reader, view, medium, scratch / "tree", sessionStart);
    return ReadFolder(scratch / "tree");
}

Contents ReadIso(IsoReader reader, IsoView view, std::string_view track,
                 std::uint32_t sessionStart) {
    const TempFolder scratch;
    // Zeros stand in for all that precedes the session, so that the sector addresses in the track
    // match places in the file: a start of 100 puts 204800 bytes in front.
    WriteFile(scratch / "medium",
              Bytes(std::size_t{sessionStart} * kSectorSize, '\0').append(track));
    return ReadIsoFile(reader, view, scratch / "medium", sessionStart);
}

std::map<std::string, ShownFolder> DotsShownByIsoinfo(const fs::path& medium) {
    constexpr std::string_view kFolderStart = "Directory listing of ";
    std::map<std::string, ShownFolder> shown;
    std::istringstream lines(OutputOf({"isoinfo", "-R", "-l", "-i", medium}));
    std::string folder;
    for (std::string line; std::getline(lines, line);) {
        // A heading holds for the records after it, up to the next heading.
        if (line.starts_with(kFolderStart)) folder = line.substr(kFolderStart.size());
        // The name follows the extent in brackets, and a space follows the name.
        const std::size_t name = line.find("]  ");
        // Headings and blank lines have no bracket and end here.
        if (name == std::string::npos) continue;
        // The name begins 3 after the bracket and ends at the last character that is not a space.
        // With the bracket at 60 and that character at 64, it is the 2 characters from 63 on.
        const std::string dots = line.substr(name + 3, line.find_last_not_of(' ') - name - 2);
        if (dots != "." && dots != "..") continue;
        std::istringstream fields(line);
        std::string mode;
        int links = 0;
        std::string user;
        std::string group;
        // The link count is read only to get past it. An owner shown as 62 becomes 50 below.
        fields >> mode >> links >> user >> group;
        // It gives the numbers in octal.
        shown[folder + dots] = mode + " " + std::to_string(std::stoul(user, nullptr, 8)) + " " +
                               std::to_string(std::stoul(group, nullptr, 8));
    }
    return shown;
}

ShownFolder RootShownByXorriso(const fs::path& medium) {
    // -lsdl describes the folder itself rather than what is in it, so the first line is the
    // root's.
    std::istringstream fields(OutputOf({"env", "LC_ALL=C.UTF-8", "xorriso", "-no_rc", "-indev",
                                        "stdio:" + medium.string(), "-lsdl", "/", "--"}));
    std::string mode;
    int links = 0;
    std::string user;
    std::string group;
    fields >> mode >> links >> user >> group;
    return mode + " " + user + " " + group;
}

Bytes UserDataOf(std::string_view xaTrack) {
    const std::size_t offset = CTrackModeInfos::Get(TRM_DATA_MODE2_2336).userDataOffset;
    // A partial block would make the last substr short or throw, so the length is checked first.
    // Five blocks, 11680 bytes, give 10240 of user data.
    if (xaTrack.size() % kMode2BlockSize != 0) throw std::runtime_error("no whole CD-XA blocks");
    Bytes userData;
    for (std::size_t block = 0; block < xaTrack.size(); block += kMode2BlockSize) {
        userData += xaTrack.substr(block + offset, kSectorSize);
    }
    return userData;
}

}  // namespace vesk::test
