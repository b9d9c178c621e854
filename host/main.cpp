// veskhost's command line. CLI11 is slow to compile, so no other file includes it.

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <exception>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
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

// CLI11 reads "--name=" as "--name", and takes the next word for its value. So such a word gets a
// NUL, which no word of a command line can hold, for the empty value that follows the '=', and the
// NUL is taken off again from each word that CLI11 hands on.
constexpr char kEmptyValue = '\0';

std::string Marked(const std::string& word) {
    const bool endsInEmptyValue = word.starts_with("--") && word.find('=') + 1 == word.size();
    return endsInEmptyValue ? word + kEmptyValue : word;
}

std::string Unmarked(std::string word) {
    if (word.ends_with(kEmptyValue)) word.pop_back();
    return word;
}

// For the command and each below it: each value loses its mark, and the help flag, which CLI11
// makes without the defaults of the other options, takes no value either.
void SettleOptions(CLI::App& app) {
    const CLI::Validator unmark(
        [](std::string& word) {
            word = Unmarked(word);
            return std::string();
        },
        "");
    for (CLI::Option* option : app.get_options({})) option->transform(unmark);
    if (CLI::Option* help = app.get_help_ptr()) help->disable_flag_override();
    for (CLI::App* sub : app.get_subcommands({})) SettleOptions(*sub);
}

// How a message shows a word that the user gave, which may be no text at all.
std::string Shown(const std::string& word) { return word.empty() ? "''" : Unmarked(word); }

// The name of the argument that takes every word that none of a command's own arguments takes.
// CLI11 hands the words after "--" to the command above when the command has no argument left,
// which would have them named for the wrong command.
constexpr const char* kLeftOverWords = "LEFT_OVER";

// The words of a command that nothing takes become its arguments, to be named as too many. Added
// last, so that a wrong value of an option is named before them.
void TakeLeftOverWords(CLI::App& app) {
    const auto refuse = [](const std::vector<std::string>& words) {
        throw CLI::ExtrasError(words);
    };
    app.add_option_function<std::vector<std::string>>(kLeftOverWords, refuse)
        ->expected(-1)
        ->group("");
}

// CLI11 shows the argument of the left-over words in the usage line, hidden as it is, as "[...]".
class CHelpFormatter : public CLI::Formatter {
public:
    std::string make_usage(const CLI::App* app, std::string name) const override {
        constexpr std::string_view kHidden = " [...]";
        std::string usage = CLI::Formatter::make_usage(app, std::move(name));
        if (const std::size_t at = usage.find(kHidden); at != usage.npos) {
            usage.erase(at, kHidden.size());
        }
        return usage;
    }
};

// An empty path names nothing, though some calls would take it for the current folder.
template <typename Path>
CLI::Option* AddPath(CLI::App& app, const std::string& name, Path& path, const std::string& what,
                     const std::string& help) {
    const auto take = [=, &path](const std::string& text) {
        if (text.empty()) {
            throw CLI::ValidationError(name + " is an empty path, which names no " + what);
        }
        path = text;
    };
    return app.add_option_function<std::string>(name, take, help);
}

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

// CLI11 lets a flag be given more than once, where it takes any other option only once.
CLI::Option* AddFlag(CLI::App& app, const std::string& name, bool& flag, const std::string& help) {
    return app.add_flag(name, flag, help)->multi_option_policy(CLI::MultiOptionPolicy::Throw);
}

void AddHybridOptions(CLI::App& app, ImageOptions& options) {
    AddFlag(app, "--no-joliet", options.noJoliet, "Leave out the long names for Windows");
    AddFlag(app, "--no-rock-ridge", options.noRockRidge, "Leave out POSIX names, modes and links");
    AddFlag(app, "--iso1999", options.iso1999, "ISO 9660:1999 names, in place of Joliet");
    AddFlag(app, "--xa", options.xa, "CD-XA: OUTPUT holds 2336 bytes for each sector");
    AddFlag(app, "--cache", options.cache, "Run the caching pass first");
    AddPath(app, "--boot", options.bootFile, "file", "El Torito boot image")->type_name("FILE");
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
    AddPath(image, "SOURCE", options->source, "folder", "The folder")->type_name("")->required();
    AddPath(image, "OUTPUT", options->output, "file", "The image file")->type_name("")->required();

    image.option_defaults()->group("hybrid and fat");
    const auto label = [options](const std::string& text) {
        if (text.empty()) {
            throw CLI::ValidationError("--label", "'' is no name; leave --label out for SOURCE's");
        }
        options->label = text;
    };
    image.add_option_function<std::string>("--label", label,
                                           "The volume's name (default: SOURCE's)");
    image.option_defaults()->group("fat");
    AddFlag(image, "--sector-aligned", options->sectorAligned,
            "Start each file on a 2048-byte sector");
    image.option_defaults()->group("hybrid");
    AddHybridOptions(image, *options);
    TakeLeftOverWords(image);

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
    TakeLeftOverWords(robot);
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
        AddPath(*user, "--port", options->port, "device",
                "The serial line (default: a simulated robot)")
            ->type_name("DEVICE");
    }
    for (CLI::App* sub : robot.get_subcommands({})) TakeLeftOverWords(*sub);
}

// "veskhost robot run", say.
std::string CommandOf(const CLI::App& app) {
    const CLI::App* parent = app.get_parent();
    return parent ? CommandOf(*parent) + " " + app.get_name() : app.get_name();
}

// The commands that the line has named, the innermost first: each takes one subcommand at most.
std::vector<const CLI::App*> CommandsOf(const CLI::App& app) {
    std::vector<const CLI::App*> commands{&app};
    while (!commands.front()->get_subcommands().empty()) {
        commands.insert(commands.begin(), commands.front()->get_subcommands().front());
    }
    return commands;
}

// "A, B and C", with "or" in place of "and" if asked.
std::string Listed(const std::vector<std::string>& names, const std::string& last = "and") {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        text += (i == 0 ? "" : i + 1 == names.size() ? " " + last + " " : ", ") + names[i];
    }
    return text;
}

// CLI11 says what it was doing when it stopped. These name the word that stopped it instead, or
// give an empty text where the line is not wrong in their way.

// The commands from `app` down that have the option.
void AddCommandsWithOption(const CLI::App& app, const std::string& name,
                           std::vector<std::string>& commands) {
    if (app.get_option_no_throw(name)) commands.push_back(CommandOf(app));
    for (const CLI::App* sub : app.get_subcommands({})) {
        AddCommandsWithOption(*sub, name, commands);
    }
}

// `word` is one that the command does not take, and looks like an option.
std::string NotAnOption(const std::vector<const CLI::App*>& commands, const CLI::App& app,
                        const std::string& word) {
    const std::string name = word.substr(0, word.find('='));
    std::vector<std::string> having;
    AddCommandsWithOption(*commands.back(), name, having);
    if (having.empty()) return word + " is not an option of " + CommandOf(app);
    return name + " is an option of " + Listed(having);
}

// The first word that no option, argument or subcommand took, the innermost command's first. CLI11
// looks for such words only once all that is required is there, and would name what is missing.
std::string UnexpectedWord(const std::vector<const CLI::App*>& commands) {
    for (const CLI::App* command : commands) {
        const CLI::App& app = *command;
        std::vector<std::string> words = app.remaining();
        std::erase(words, "--");
        if (!words.empty() && words.front().starts_with("-")) {
            return NotAnOption(commands, app, Unmarked(words.front()));
        }
        // After "--", a word that looks like an option is an argument too.
        if (const CLI::Option* leftOver = app.get_option_no_throw(kLeftOverWords)) {
            words.insert(words.end(), leftOver->results().begin(), leftOver->results().end());
        }
        if (words.empty()) continue;
        const std::string word = Shown(words.front());
        if (!app.get_subcommands({}).empty()) {
            return word + " is not a subcommand of " + CommandOf(app);
        }
        return word + " is one argument too many for " + CommandOf(app);
    }
    return {};
}

std::string RepeatedOption(const std::vector<const CLI::App*>& commands) {
    for (const CLI::App* app : commands) {
        for (const CLI::Option* option : app->get_options()) {
            const std::size_t count = option->count();
            if (option->get_positional() || option->get_items_expected_max() > 1 || count < 2) {
                continue;
            }
            const std::string times = count == 2 ? "twice" : std::to_string(count) + " times";
            return option->get_name() + " is given " + times + "; give it once";
        }
    }
    return {};
}

// CLI11 stops at once at an option that comes last but needs a value, and at a flag that is given
// one. `word` is the word that it read last.
std::string OptionThatStopped(const std::vector<const CLI::App*>& commands,
                              const std::string& word) {
    const std::string name = word.substr(0, word.find('='));
    if (!name.starts_with("-")) return {};
    const CLI::Option* option = nullptr;
    for (const CLI::App* command : commands) {
        if ((option = command->get_option_no_throw(name))) break;
    }
    if (!option) return {};
    if (option->get_items_expected_max() == 0) return word + ": " + name + " takes no value";
    return name + " needs a value, as in " + name + " " + option->get_type_name();
}

std::string MissingArgument(const std::vector<const CLI::App*>& commands) {
    const CLI::App& app = *commands.front();
    std::vector<std::string> missing;
    for (const CLI::Option* option : app.get_options()) {
        if (option->get_positional() && option->get_required() && option->count() == 0) {
            missing.push_back(option->get_name());
        }
    }
    if (!missing.empty()) return CommandOf(app) + " needs " + Listed(missing);
    if (app.get_require_subcommand_min() == 0) return {};
    for (const CLI::App* sub : app.get_subcommands({})) missing.push_back(sub->get_name());
    return CommandOf(app) + " needs a subcommand: " + Listed(missing, "or");
}

// The line for a command line that CLI11 has refused. `lastRead` is the word that it read last.
std::string WhatIsWrong(const CLI::App& app, const CLI::ParseError& error,
                        const std::string& lastRead) {
    // Only our own checks throw these, with our own words.
    if (dynamic_cast<const CLI::ValidationError*>(&error) ||
        dynamic_cast<const CLI::RequiresError*>(&error)) {
        return error.what();
    }
    const std::vector<const CLI::App*> commands = CommandsOf(app);
    if (std::string text = UnexpectedWord(commands); !text.empty()) return text;
    if (std::string text = RepeatedOption(commands); !text.empty()) return text;
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&error)) {
        if (std::string text = OptionThatStopped(commands, lastRead); !text.empty()) return text;
    }
    if (std::string text = MissingArgument(commands); !text.empty()) return text;
    return error.what();
}

ExitStatus Run(int argc, char** argv) {
    CLI::App app("Drives the Vesk disc plug-ins.", "veskhost");
    app.require_subcommand(1);
    app.option_defaults()->disable_flag_override();
    app.formatter(std::make_shared<CHelpFormatter>());
    Command command;
    AddImageCommand(app, command);
    AddRobotCommand(app, command);
    SettleOptions(app);

    // CLI11 takes the words from the back, so what is left tells how far it has read.
    const std::vector<std::string> words(argv + 1, argv + argc);
    std::vector<std::string> unread;
    std::transform(words.rbegin(), words.rend(), std::back_inserter(unread), Marked);
    try {
        app.parse(unread);
    } catch (const CLI::Success& help) {
        app.exit(help);
        return FinishOutput();
    } catch (const CLI::ParseError& error) {
        const std::size_t read = words.size() - std::min(unread.size(), words.size());
        const std::string lastRead = read > 0 ? words[read - 1] : "";
        PrintError(WhatIsWrong(app, error, lastRead) + " (see --help)");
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
