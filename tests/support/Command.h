#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vesk::test {

struct CommandResult {
    int status = -1;  // The exit status, or 128 + the signal; 127 if there is no such program.
    std::string out;
    std::string err;
};

// Runs a program of the PATH to its end, without a shell and with an empty input. To set variables
// or the directory, go through `env`.
CommandResult RunCommand(const std::vector<std::string>& arguments);

// The same for a command that has to succeed: gives its output, and throws what it said if not.
std::string OutputOf(const std::vector<std::string>& arguments);

// A file of this build, such as "lib/libfatfs.so".
std::filesystem::path BuiltFile(const std::string& name);

// The command line that runs a program of this build, under the emulator if it needs one.
std::vector<std::string> BuiltProgram(const std::string& name,
                                      const std::vector<std::string>& arguments);

// The same, with the shared library loaded into the program before any other.
std::vector<std::string> BuiltProgramPreloading(const std::filesystem::path& library,
                                                const std::string& name,
                                                const std::vector<std::string>& arguments);

}  // namespace vesk::test
