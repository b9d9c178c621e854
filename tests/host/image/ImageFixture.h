#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/Command.h"
#include "support/Files.h"

namespace vesk::test {

using Words = std::vector<std::string>;

inline Words operator+(Words left, const Words& right) {
    left.insert(left.end(), right.begin(), right.end());
    return left;
}

// Root runs it without the privilege to pass over permissions, any other user as it is.
inline Words WithoutPrivilege(const Words& command) {
    const Words mortal{"setpriv", "--inh-caps=-all",
                       "--bounding-set=-dac_override,-dac_read_search"};
    return (geteuid() == 0 ? mortal : Words{}) + command;
}

// The path as one word of a shell command.
inline std::string Quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

// Whether the folder's file system holds files without a name, which veskhost prefers.
inline bool HoldsUnnamedFiles(const std::filesystem::path& folder) {
    const int file = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    return file >= 0 && close(file) == 0;
}

// An empty SOURCE, and a folder of its own for OUTPUT.
class ImageFixture : public testing::Test {
protected:
    ImageFixture() {
        std::filesystem::create_directory(source);
        std::filesystem::create_directory(output.parent_path());
    }

    // `job` is the format and its options.
    Words ImageCommand(const Words& job) const {
        return BuiltProgram("veskhost", Words{"image"} + job + Words{source, output});
    }

    // The same, with the calls that name and sync a file recorded, and those of `refused` refused
    // as a file system may: "unnamed" (files without a name), "fsync-folder", "syncfs", "acl",
    // "chown-group", "chown-owner", "exchange", "noreplace", "link", "chmod" and "chmod-denied",
    // and "chmod-ignored" (a change of mode that succeeds without changing anything). The shell
    // command `atNaming` runs just before the first call that names a file, or at the moment `at`,
    // such as "after link 1" (see CallRecorder.cpp).
    Words ImageCommand(const Words& job, const std::string& refused,
                       const std::string& atNaming = "", const std::string& at = "") const {
        return Words{"env", "VESK_CALLS=" + calls.string(), "VESK_REFUSE=" + refused,
                     "VESK_AT_NAMING=" + atNaming, "VESK_AT=" + at} +
               BuiltProgramPreloading(VESK_CALL_RECORDER, "veskhost",
                                      Words{"image"} + job + Words{source, output});
    }

    // What has been recorded so far, one call to a line, as in "rename ok".
    Words RecordedCalls() const {
        Words lines;
        std::ifstream file(calls);
        for (std::string line; std::getline(file, line);) lines.push_back(line);
        return lines;
    }

    TempFolder folder;
    std::filesystem::path source = folder / "My Source";
    std::filesystem::path output = folder / "out/image";
    std::filesystem::path calls = folder / "calls";
};

}  // namespace vesk::test
