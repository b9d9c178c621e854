// veskhost's command line. CLI11 is slow to compile, so no other file includes it.

#include <CLI/CLI.hpp>
#include <exception>
#include <functional>

#include "host/Program.h"

namespace vesk {
namespace {

// What the command line asks for. Each subcommand's callback sets it.
using Command = std::function<ExitStatus()>;

ExitStatus Run(int argc, char** argv) {
    CLI::App app("Drives the Vesk disc plug-ins.", "veskhost");
    app.require_subcommand(1);
    Command command;

    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& help) {
        app.exit(help);
        return kDone;
    } catch (const CLI::ParseError& error) {
        PrintError(std::string(error.what()) + " (see --help)");
        return kWrongUsage;
    }
    return command();
}

}  // namespace
}  // namespace vesk

int main(int argc, char** argv) {
    try {
        return vesk::Run(argc, argv);
    } catch (const std::exception& failure) {
        vesk::PrintError(failure.what());
        return vesk::kFailed;
    }
}
