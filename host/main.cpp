// veskhost's command line. CLI11 is slow to compile, so no other file includes it.

#include <CLI/CLI.hpp>
#include <charconv>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/Program.h"
#include "host/StandardOutput.h"
#include "host/image/ImageCommand.h"
#include "host/robot/RobotCommands.h"

namespace vesk {
namespace {

// What the command line asks for. Each subcommand's callback sets it.
using Command = std::function<ExitStatus()>;

// How a message shows the value that the user gave, which may be no text at all.
std::string Shown(const std::string& value) { return value.empty() ? "an empty value" : value; }

// An option whose value is one of a few words.
template <typename Value>
CLI::Option* AddChoice(CLI::App& app, const std::string& name, Value& value,
                       const std::vector<std::pair<std::string, Value>>& choices,
                       const std::string& help) {
    std::string words;
    for (const auto& choice : choices) words += (words.empty() ? "" : "|") + choice.first;
    const auto choose = [=, &value](const std::string& word) {
        for (const auto& choice : choices) {
            if (choice.first != word) continue;
            value = choice.second;
            return;
        }
        throw CLI::ValidationError(name, Shown(word) + " is not one of " + words);
    };
    return app.add_option_function<std::string>(name, choose, help)->type_name(words);
}

// Always decimal: CLI11 would read a leading 0 as octal. `what` completes "... is not".
CLI::Option* AddNumber(CLI::App& app, const std::string& name, std::uint32_t& number,
                       std::uint32_t least, std::uint32_t most, const std::string& what,
                       const std::string& help) {
    const auto parse = [=, &number](const std::string& text) {
        const char* end = text.data() + text.size();
        const std::from_chars_result result = std::from_chars(text.data(), end, number);
        if (result.ec != std::errc() || result.ptr != end || number < least || number > most) {
            throw CLI::ValidationError(name, Shown(text) + " is not " + what);
        }
    };
    return app.add_option_function<std::string>(name, parse, help);
}

CLI::Option* AddSector(CLI::App& app, const std::string& name, std::uint32_t& sector,
                       const std::string& help) {
    return AddNumber(app, name, sector, 0, INT32_MAX,
                     "a sector number from 0 to " + std::to_string(INT32_MAX), help)
        ->type_name("SECTOR");
}

void AddHybridOptions(CLI::App& app, ImageOptions& options) {
    app.add_flag("--no-joliet", options.noJoliet, "Leave out the long names for Windows");
    app.add_flag("--no-rock-ridge", options.noRockRidge, "Leave out POSIX names, modes and links");
    app.add_flag("--iso1999", options.iso1999, "ISO 9660:1999 names, in place of Joliet");
    app.add_flag("--xa", options.xa, "CD-XA: OUTPUT holds 2336 bytes for each sector");
    app.add_flag("--cache", options.cache, "Run the caching pass first");
    app.add_option("--boot", options.bootFile, "El Torito boot image")->type_name("FILE");
    // Its need of --boot is checked with the other combinations: CLI11 would print it in the help
    // on the line of the option's name.
    AddChoice(
        app, "--boot-media", options.bootMedia,
        {{"none", BootMedia::kNone}, {"floppy", BootMedia::kFloppy}, {"disk", BootMedia::kDisk}},
        "What the BIOS emulates, with --boot (default: none)");
    app.add_option("--boot-message", options.bootMessage, "Shown by the emulated disk");
    AddSector(app, "--session-start", options.sessionStart, "Where the session begins");
    AddSector(app, "--next-writable", options.nextWritable,
              "Where the next one will; copies the descriptors to the start of OUTPUT");
}

// What is wrong only in combination.
void CheckImageOptions(const ImageOptions& options) {
    // The rewritten descriptors end before this sector.
    constexpr std::uint32_t kFirstFreeSector = 20;
    if (options.bootMessage && options.bootMedia != BootMedia::kDisk) {
        throw CLI::RequiresError("--boot-message", "--boot-media disk");
    }
    if (options.nextWritable != 0 && options.sessionStart != 0 &&
        options.sessionStart < kFirstFreeSector) {
        throw CLI::RequiresError("--next-writable",
                                 "a session that starts at 0, or at 20 or later");
    }
    if (options.nextWritable != 0 && options.nextWritable < options.sessionStart) {
        throw CLI::ValidationError("--next-writable", std::to_string(options.nextWritable) +
                                                          " lies before --session-start " +
                                                          std::to_string(options.sessionStart));
    }
}

void AddImageCommand(CLI::App& app, Command& command) {
    const auto options = std::make_shared<ImageOptions>();
    CLI::App& image = *app.add_subcommand("image", "Make a disc image of a folder");
    AddChoice(
        image, "FORMAT", options->format,
        {{"hybrid", ImageFormat::kHybrid}, {"hfs", ImageFormat::kHFS}, {"fat", ImageFormat::kFAT}},
        "A hybrid is ISO 9660 and HFS in one")
        ->required();
    image.add_option("SOURCE", options->source, "The folder")->type_name("")->required();
    image.add_option("OUTPUT", options->output, "The image file")->type_name("")->required();

    image.option_defaults()->group("hybrid and fat");
    image.add_option("--label", options->label, "The volume's name (default: SOURCE's)");
    image.option_defaults()->group("fat");
    image.add_flag("--sector-aligned", options->sectorAligned,
                   "Start each file on a 2048-byte sector");
    image.option_defaults()->group("hybrid");
    AddHybridOptions(image, *options);

    image.callback([&image, &command, options] {
        // An option's group names the formats that read it.
        const std::string format = image.get_option("FORMAT")->results().front();
        for (const CLI::Option* option : image.parse_order()) {
            if (option->nonpositional() && option->get_group().find(format) == format.npos) {
                throw CLI::ValidationError(option->get_name() + " is only for " +
                                           option->get_group());
            }
        }
        if (image.count("--boot-media") != 0 && !options->bootFile) {
            throw CLI::RequiresError("--boot-media", "--boot");
        }
        CheckImageOptions(*options);
        command = [options] { return MakeImage(*options); };
    });
}

void AddRobotCommand(CLI::App& app, Command& command) {
    constexpr std::uint32_t kMostDiscs = 100000;
    const auto options = std::make_shared<RobotOptions>();
    CLI::App& robot = *app.add_subcommand("robot", "Drive a disc robot")->require_subcommand(1);
    const auto add = [&](const char* name, const char* help, const Command& action) {
        return robot.add_subcommand(name, help)->callback([&command, action] { command = action; });
    };

    add("list", "List the drivers", ListRobotDrivers);
    CLI::App* firmware = add("firmware", "Show the robot's firmware, and whether it is known",
                             [options] { return ShowRobotFirmware(*options); });
    CLI::App* run = add("run", "Take discs through the cycle; nothing is burned or printed",
                        [options] { return RunRobot(*options); });

    AddNumber(*run, "--discs", options->discs, 1, kMostDiscs,
              "a number from 1 to " + std::to_string(kMostDiscs), "How many (default: 1)")
        ->type_name("N");
    AddChoice(*run, "--print", options->labels,
              {{"before", LabelTime::kBeforeBurning}, {"after", LabelTime::kAfterBurning}},
              "When a disc gets its label (default: it gets none)");
    for (CLI::App* user : {firmware, run}) {
        user->add_option("--port", options->port, "The serial line (default: a simulated robot)")
            ->type_name("DEVICE");
    }
}

// "veskhost robot run", say.
std::string CommandOf(const CLI::App& app) {
    const CLI::App* parent = app.get_parent();
    return parent ? CommandOf(*parent) + " " + app.get_name() : app.get_name();
}

// What names the first word that no option, argument or subcommand took, or is empty. CLI11 looks
// for such words only once all that is required is there, and would name what is missing instead.
std::string UnexpectedWord(const CLI::App& app) {
    for (const CLI::App* sub : app.get_subcommands()) {
        if (std::string text = UnexpectedWord(*sub); !text.empty()) return text;
    }
    std::vector<std::string> words = app.remaining();
    std::erase(words, "--");
    if (words.empty()) return {};
    const std::string& word = words.front();
    if (word.starts_with("-")) return word + " is not an option of " + CommandOf(app);
    if (!app.get_subcommands({}).empty()) return word + " is not a subcommand of " + CommandOf(app);
    return word + " is one argument too many for " + CommandOf(app);
}

ExitStatus Run(int argc, char** argv) {
    CLI::App app("Drives the Vesk disc plug-ins.", "veskhost");
    app.require_subcommand(1);
    Command command;
    AddImageCommand(app, command);
    AddRobotCommand(app, command);

    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& help) {
        app.exit(help);
        return FinishOutput();
    } catch (const CLI::ParseError& error) {
        const std::string unexpected = UnexpectedWord(app);
        PrintError((unexpected.empty() ? error.what() : unexpected) + " (see --help)");
        return kWrongUsage;
    }
    return command();
}

}  // namespace
}  // namespace vesk

int main(int argc, char** argv) {
    vesk::KeepReasonOfOutputFailure();
    try {
        return vesk::Run(argc, argv);
    } catch (const std::exception& failure) {
        vesk::PrintError(failure.what());
        return vesk::kFailed;
    }
}
