// What veskhost tells the user when its command line or its standard output lets it down.
#include <gmock/gmock.h>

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

TEST_F(CommandLine, AnEmptyValueIsNamedForItsOption) {
    const Words image{"image", "hybrid", "source", "image"};
    for (const auto& [arguments, status, line] :
         std::initializer_list<std::tuple<Words, int, std::string>>{
             {image + Words{"--boot", ""}, 1, "--boot is an empty path, which names no file"},
             {image + Words{"--boot", "", "--boot-media", "disk"}, 1,
              "--boot is an empty path, which names no file"},
             {{"robot", "firmware", "--port", ""},
              1,
              "--port is an empty path, which names no device"},
             {{"robot", "run", "--port", ""}, 1, "--port is an empty path, which names no device"},
             {image + Words{"--session-start", ""}, 2,
              "--session-start: an empty value is not a sector number from 0 to 2147483647"},
             {image + Words{"--next-writable", ""}, 2,
              "--next-writable: an empty value is not a sector number from 0 to 2147483647"},
             {{"robot", "run", "--discs", ""},
              2,
              "--discs: an empty value is not a number from 1 to 100000"},
             {image + Words{"--boot", "x", "--boot-media", ""}, 2,
              "--boot-media: an empty value is not one of none|floppy|disk"},
             {{"robot", "run", "--print", ""},
              2,
              "--print: an empty value is not one of before|after"},
             {{"image", "", "source", "image"},
              2,
              "FORMAT: an empty value is not one of hybrid|hfs|fat"},
         }) {
        SCOPED_TRACE(line);
        const CommandResult result = Run(arguments);
        EXPECT_EQ(result.status, status);
        EXPECT_EQ(result.out, "");
        const std::string ending = status == 2 ? " (see --help)\n" : "\n";
        EXPECT_EQ(result.err, "veskhost: " + line + ending);
        EXPECT_FALSE(std::filesystem::exists(folder / "image"));
    }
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
         }) {
        SCOPED_TRACE(line);
        const CommandResult result = Run(arguments);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "veskhost: " + line + " (see --help)\n");
        EXPECT_FALSE(std::filesystem::exists(folder / "image"));
    }
}

TEST_F(CommandLine, TheHelpGivesEachOptionItsOwnLine) {
    const std::string help = Run({"image", "--help"}).out;
    EXPECT_THAT(help, testing::HasSubstr("\n  --boot-media none|floppy|disk\n"));
    EXPECT_THAT(help, testing::Not(testing::HasSubstr("Needs:")));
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
