// What veskhost tells the user when its command line or its standard output lets it down.
#include <gmock/gmock.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "support/Command.h"
#include "support/Files.h"

namespace vesk::test {
namespace {

using Words = std::vector<std::string>;

Words operator+(Words left, const Words& right) {
    left.insert(left.end(), right.begin(), right.end());
    return left;
}

// From a folder that holds SOURCE as "source" and nothing else.
class CommandLine : public testing::Test {
protected:
    CommandLine() { WriteFile(folder / "source/a", "a"); }

    // The command with its standard output sent to `out`.
    CommandResult Run(const Words& arguments, const std::string& out = "/dev/stdout") const {
        const Words shell{"sh", "-c", R"(cd "$0" && out=$1 && shift && exec "$@" >"$out")"};
        return RunCommand(shell + Words{folder.Path(), out} + BuiltProgram("veskhost", arguments));
    }

    TempFolder folder;
};

// A line that names the word, and nothing done.
void ExpectWrongUsage(const CommandResult& result, const std::string& line) {
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "veskhost: " + line + " (see --help)\n");
}

TEST_F(CommandLine, AnEmptyValueIsNamedForItsOption) {
    const Words image{"image", "hybrid", "source", "image"};
    for (const auto& [arguments, line] : std::initializer_list<std::pair<Words, std::string>>{
             {{"image", "fat", "", "image"}, "SOURCE is an empty path, which names no folder"},
             {{"image", "fat", "source", ""}, "OUTPUT is an empty path, which names no file"},
             {image + Words{"--boot", ""}, "--boot is an empty path, which names no file"},
             {image + Words{"--boot", "", "--boot-media", "disk"},
              "--boot is an empty path, which names no file"},
             {{"robot", "firmware", "--port", ""},
              "--port is an empty path, which names no device"},
             {{"robot", "run", "--port", ""}, "--port is an empty path, which names no device"},
             {image + Words{"--label", ""},
              "--label: '' is no name; leave --label out for SOURCE's"},
             {{"image", "fat", "source", "image", "--label", ""},
              "--label: '' is no name; leave --label out for SOURCE's"},
             {image + Words{"--session-start", ""},
              "--session-start: '' is not a sector number from 0 to 2147483647"},
             {image + Words{"--next-writable", ""},
              "--next-writable: '' is not a sector number from 0 to 2147483647"},
             {{"robot", "run", "--discs", ""}, "--discs: '' is not a number from 1 to 100000"},
             {image + Words{"--boot", "x", "--boot-media", ""},
              "--boot-media: '' is not one of none|floppy|disk"},
             {{"robot", "run", "--print", ""}, "--print: '' is not one of before|after"},
             {{"image", "", "source", "image"}, "FORMAT: '' is not one of hybrid|hfs|fat"},
             // Nothing after the '=' is an empty value, and the next word is not taken for one.
             {image + Words{"--label="}, "--label: '' is no name; leave --label out for SOURCE's"},
             {{"image", "fat", "--label=", "source", "image"},
              "--label: '' is no name; leave --label out for SOURCE's"},
             {{"image", "fat", "source", "image", "--label=", "--sector-aligned"},
              "--label: '' is no name; leave --label out for SOURCE's"},
             {image + Words{"--boot=", "--boot-media", "disk"},
              "--boot is an empty path, which names no file"},
             {image + Words{"--boot", "x", "--boot-media=", "disk"},
              "--boot-media: '' is not one of none|floppy|disk"},
             {{"image", "hybrid", "--boot-message=", "source", "image"},
              "--boot-message requires --boot-media disk"},
             {image + Words{"--session-start=", "5"},
              "--session-start: '' is not a sector number from 0 to 2147483647"},
             {image + Words{"--next-writable="},
              "--next-writable: '' is not a sector number from 0 to 2147483647"},
             {{"robot", "firmware", "--port=", "x"},
              "--port is an empty path, which names no device"},
             {{"robot", "run", "--port="}, "--port is an empty path, which names no device"},
             {{"robot", "run", "--discs=", "2"}, "--discs: '' is not a number from 1 to 100000"},
             {{"robot", "run", "--print=", "after"}, "--print: '' is not one of before|after"},
             // A word that only looks like such an option is shown as it is.
             {image + Words{"--boot", "x", "--boot-media", "--label="},
              "--boot-media: --label= is not one of none|floppy|disk"},
             {image + Words{"--", "--label="},
              "--label= is one argument too many for veskhost image"},
         }) {
        SCOPED_TRACE(line);
        ExpectWrongUsage(Run(arguments), line);
        EXPECT_FALSE(std::filesystem::exists(folder / "image"));
    }
    const CommandResult named = Run({"image", "fat", "source", "--", "--label="});
    EXPECT_EQ(named.status, 0);
    EXPECT_EQ(named.out, "--label=: FAT image of 1 file, 2 sectors (0.0 MiB)\n");
}

TEST_F(CommandLine, AWordThatNothingTakesIsNamed) {
    for (const auto& [arguments, line] : std::initializer_list<std::pair<Words, std::string>>{
             {{"--bogus"}, "--bogus is not an option of veskhost"},
             {{"--version"}, "--version is not an option of veskhost"},
             {{"bogus"}, "bogus is not a subcommand of veskhost"},
             {{"image", "--bogus"}, "--bogus is not an option of veskhost image"},
             {{"image", "fat", "--bogus", "source", "image", "--other"},
              "--bogus is not an option of veskhost image"},
             {{"image", "fat", "source", "image", "more"},
              "more is one argument too many for veskhost image"},
             {{"robot", "bogus"}, "bogus is not a subcommand of veskhost robot"},
             {{"robot", "run", "--bogus"}, "--bogus is not an option of veskhost robot run"},
             {{"robot", "firmware", ""}, "'' is one argument too many for veskhost robot firmware"},
             {{"robot", "list", "", "x"}, "'' is one argument too many for veskhost robot list"},
             {{"robot", "", "run"}, "'' is not a subcommand of veskhost robot"},
             // After "--", every word is an argument of the command that it is given to.
             {{"robot", "run", "--", "--print"},
              "--print is one argument too many for veskhost robot run"},
             {{"robot", "firmware", "--", "list"},
              "list is one argument too many for veskhost robot firmware"},
             {{"robot", "--", "x"}, "x is not a subcommand of veskhost robot"},
             {{"image", "fat", "source", "image", "--", "--xa"},
              "--xa is one argument too many for veskhost image"},
             {{"image", "fat", "--", "source", "image", "more"},
              "more is one argument too many for veskhost image"},
         }) {
        SCOPED_TRACE(line);
        ExpectWrongUsage(Run(arguments), line);
        EXPECT_FALSE(std::filesystem::exists(folder / "image"));
    }
}

// CLI11 would say what it was doing when it stopped, as in "At Most 1 required but received 2".
TEST_F(CommandLine, AWrongValueOrCountIsNamed) {
    const Words image{"image", "fat", "source", "image"};
    for (const auto& [arguments, line] : std::initializer_list<std::pair<Words, std::string>>{
             {{"robot", "run", "--print", "NONE", "after"},
              "--print: NONE is not one of before|after"},
             {{"image", "--label", "A", "--label", "B", "fat", "source", "image"},
              "--label is given twice; give it once"},
             {{"robot", "run", "--discs", "1", "--discs", "2", "--discs", "3"},
              "--discs is given 3 times; give it once"},
             {image + Words{"--label"}, "--label needs a value, as in --label TEXT"},
             {{"robot", "run", "--print"}, "--print needs a value, as in --print before|after"},
             {{"robot", "firmware", "--port"}, "--port needs a value, as in --port DEVICE"},
             {image + Words{"--sector-aligned=no"},
              "--sector-aligned=no: --sector-aligned takes no value"},
             {{"image", "hybrid", "--xa=x", "source", "image"}, "--xa=x: --xa takes no value"},
             {{"image", "hybrid", "--xa=", "source", "image"}, "--xa=: --xa takes no value"},
             {{"image", "fat", "source", "image", "--help="}, "--help=: --help takes no value"},
             {{"image", "hybrid", "source", "image", "--xa", "--xa", "--xa"},
              "--xa is given 3 times; give it once"},
             {{}, "veskhost needs a subcommand: image or robot"},
             {{"robot"}, "veskhost robot needs a subcommand: list, firmware or run"},
             {{"image"}, "veskhost image needs FORMAT, SOURCE and OUTPUT"},
             {{"image", "fat", "source"}, "veskhost image needs OUTPUT"},
         }) {
        SCOPED_TRACE(line);
        ExpectWrongUsage(Run(arguments), line);
        EXPECT_FALSE(std::filesystem::exists(folder / "image"));
    }
}

TEST_F(CommandLine, AFlagIsGivenOnce) {
    for (const auto& [format, flag] : std::initializer_list<std::pair<std::string, std::string>>{
             {"fat", "--sector-aligned"},
             {"hybrid", "--no-joliet"},
             {"hybrid", "--no-rock-ridge"},
             {"hybrid", "--iso1999"},
             {"hybrid", "--xa"},
             {"hybrid", "--cache"},
         }) {
        SCOPED_TRACE(flag);
        ExpectWrongUsage(Run({"image", format, "source", "image", flag, flag}),
                         flag + " is given twice; give it once");
        EXPECT_FALSE(std::filesystem::exists(folder / "image"));
    }
}

// Each option given to each command that does not have it, before or after its value.
TEST_F(CommandLine, AnOptionOfAnotherCommandNamesTheCommandsThatHaveIt) {
    const std::vector<std::pair<std::string, Words>> commands{
        {"veskhost", {}},
        {"veskhost image", {"image", "fat", "source", "image"}},
        {"veskhost robot", {"robot"}},
        {"veskhost robot list", {"robot", "list"}},
        {"veskhost robot firmware", {"robot", "firmware"}},
        {"veskhost robot run", {"robot", "run"}},
    };
    const Words ofImage{"--label",         "--sector-aligned", "--no-joliet",
                        "--no-rock-ridge", "--iso1999",        "--xa",
                        "--cache",         "--boot",           "--boot-media",
                        "--boot-message",  "--session-start",  "--next-writable"};
    std::vector<std::pair<std::string, Words>> owners{
        {"--discs", {"veskhost robot run"}},
        {"--print", {"veskhost robot run"}},
        {"--port", {"veskhost robot firmware", "veskhost robot run"}},
    };
    for (const std::string& option : ofImage) owners.push_back({option, {"veskhost image"}});
    for (const auto& [option, having] : owners) {
        const std::string line = option + " is an option of " + having.front() +
                                 (having.size() > 1 ? " and " + having.back() : std::string());
        for (const auto& [command, words] : commands) {
            if (std::ranges::find(having, command) != having.end()) continue;
            SCOPED_TRACE(command + " " + option);
            ExpectWrongUsage(Run(words + Words{option}), line);
            ExpectWrongUsage(Run(words + Words{option + "=1"}), line);
        }
    }
}

TEST_F(CommandLine, TheHelpGivesEachOptionItsOwnLine) {
    const std::string help = Run({"image", "--help"}).out;
    EXPECT_THAT(help, testing::HasSubstr("\n  --boot-media none|floppy|disk\n"));
    EXPECT_THAT(help, testing::Not(testing::HasSubstr("Needs:")));
    // The argument that takes the words that are too many is no argument for the user.
    EXPECT_THAT(help, testing::HasSubstr("Usage: veskhost image [OPTIONS] FORMAT SOURCE OUTPUT\n"));
    EXPECT_THAT(Run({"robot", "run", "--help"}).out,
                testing::HasSubstr("Usage: veskhost robot run [OPTIONS]\n"));
}

// A long job fails to write long before it ends, and a short one only as it ends.
TEST_F(CommandLine, AFullStandardOutputIsGivenWithItsReason) {
    for (const Words& arguments : {Words{"robot", "list"},
                                   {"robot", "firmware"},
                                   {"robot", "run"},
                                   {"robot", "run", "--discs", "50", "--print", "after"}}) {
        SCOPED_TRACE(arguments.back());
        const CommandResult result = Run(arguments, "/dev/full");
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err,
                  "veskhost: cannot write to the standard output: No space left on device\n");
    }
}

}  // namespace
}  // namespace vesk::test
