#include "support/Command.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

#include "support/Files.h"

namespace vesk::test {

CommandResult RunCommand(const std::vector<std::string>& arguments) {
    const TempFolder folder;
    const std::filesystem::path out = folder / "out";
    const std::filesystem::path err = folder / "err";

    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT, 0600);
    posix_spawn_file_actions_addopen(&files, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT, 0600);
    pid_t child = 0;
    const int failure = posix_spawnp(&child, argv[0], &files, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    if (failure) return {127, "", "cannot run " + arguments[0]};

    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), ReadFile(out),
            ReadFile(err)};
}

std::string OutputOf(const std::vector<std::string>& arguments) {
    const CommandResult result = RunCommand(arguments);
    if (result.status == 0) return result.out;

    std::string message;
    for (const std::string& argument : arguments) message += argument + " ";
    throw std::runtime_error(message.substr(0, 1000) + "ended with " +
                             std::to_string(result.status) + ":\n" + result.err +
                             result.out.substr(0, 4000));
}

std::filesystem::path BuiltFile(const std::string& name) {
    return std::filesystem::path(VESK_BUILD_DIR) / name;
}

std::vector<std::string> BuiltProgram(const std::string& name,
                                      const std::vector<std::string>& arguments) {
    std::vector<std::string> command{VESK_EMULATOR, BuiltFile("bin/" + name)};
    if (command.front().empty()) command.erase(command.begin());
    command.insert(command.end(), arguments.begin(), arguments.end());
    return command;
}

std::vector<std::string> BuiltProgramPreloading(const std::filesystem::path& library,
                                                const std::string& name,
                                                const std::vector<std::string>& arguments) {
    const std::string preload = "LD_PRELOAD=" + library.string();
    std::vector<std::string> command{"env"};
#ifdef __SANITIZE_ADDRESS__
    // The sanitizer's runtime would refuse to come second.
    const char* options = std::getenv("ASAN_OPTIONS");
    command.push_back("ASAN_OPTIONS=" + (options ? options + std::string(":") : std::string()) +
                      "verify_asan_link_order=0");
#endif
    // The emulator, a program of this machine, cannot load the library; what it runs can.
    if (std::string_view(VESK_EMULATOR).empty()) {
        command.push_back(preload);
    } else {
        command.insert(command.end(), {VESK_EMULATOR, "-E", preload});
    }
    command.push_back(BuiltFile("bin/" + name));
    command.insert(command.end(), arguments.begin(), arguments.end());
    return command;
}

}  // namespace vesk::test
