#include "host/image/ImageFixture.h"

namespace vesk::test {
namespace {

namespace fs = std::filesystem;

class Output : public ImageFixture {
protected:
    Output() { WriteFile(source / "a", "a"); }
};

TEST_F(Output, TheSummaryIsOneLineThatMustReachTheStandardOutput) {
    output = output.parent_path() / "new\nline";
    const std::string escaped = output.parent_path().string() + "/new\\x0Aline";
    EXPECT_EQ(OutputOf(ImageCommand({"fat"})),
              escaped + ": FAT image of 1 file, 2 sectors (0.0 MiB)\n");

    const std::string cannot = "cannot write to the standard output: No space left on device\n";
    const std::pair<Words, std::string> cases[] = {
        {ImageCommand({"fat"}), escaped + ": the image is complete, but " + cannot},
        {BuiltProgram("veskhost", {"--help"}), cannot},
        {BuiltProgram("veskhost", {"robot", "list"}), cannot},
    };
    for (const auto& [command, text] : cases) {
        const CommandResult result =
            RunCommand(Words{"sh", "-c", "exec \"$@\" >/dev/full", "sh"} + command);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "veskhost: " + text);
    }
}

}  // namespace
}  // namespace vesk::test
