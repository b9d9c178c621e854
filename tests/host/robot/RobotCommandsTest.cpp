#include "host/robot/RobotCommands.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <poll.h>

#include <cstdlib>
#include <sstream>
#include <thread>

#include "host/robot/RoboNode.h"
#include "host/robot/SimulatedPort.h"
#include "host/robot/TerminalPort.h"
#include "primera/PrimeraComposerDriver.h"
#include "primera/PrimeraFirmwareCheck.h"
#include "support/Command.h"

namespace vesk::test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::StrEq;
using testing::ThrowsMessage;

class PseudoTerminal {
public:
    PseudoTerminal() {
        if (grantpt(m_master) != 0 || unlockpt(m_master) != 0) throw CFailure("no terminal", errno);
        m_device = ptsname(m_master);
        // Or the master would see a hang-up whenever the port is closed.
        m_slave.Reset(open(m_device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    }

    const std::string& Device() const { return m_device; }
    void HangUp() { m_master.Reset(); }
    void Send(std::string_view bytes) {
        EXPECT_EQ(write(m_master, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    std::string Receive(int timeout) {
        pollfd request = {m_master, POLLIN, 0};
        char bytes[256];
        const ssize_t count = poll(&request, 1, timeout) > 0 ? read(m_master, bytes, 256) : 0;
        return std::string(bytes, std::max<ssize_t>(count, 0));
    }

private:
    CDescriptor m_master{posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC)};
    CDescriptor m_slave;
    std::string m_device;
};

CommandResult Robot(std::vector<std::string> arguments, const std::string& input = "/dev/null") {
    arguments.insert(arguments.begin(), "robot");
    std::vector<std::string> command = BuiltProgram("veskhost", arguments);
    command.insert(command.begin(), {"sh", "-c", R"(exec "$@" <"$0")", input});
    return RunCommand(command);
}

// veskhost and both built libraries, with the simulated robot at the far end of a terminal.
struct OverATerminal : testing::Test {
    CommandResult Run(std::vector<std::string> arguments, const std::string& input = "/dev/null") {
        const std::jthread farEnd([this](std::stop_token stop) {
            while (!stop.stop_requested()) {
                const std::string bytes = line.Receive(10);
                wire += bytes;
                for (const char byte : robot.Receive(bytes)) line.Send({&byte, 1});
            }
        });
        arguments.insert(arguments.end(), {"--port", line.Device()});
        return Robot(arguments, input);
    }

    PseudoTerminal line;
    CSimulatedRobot robot{2};
    std::string wire;
};

TEST_F(OverATerminal, AWholeJobRuns) {
    const CommandResult result = Run({"run", "--discs", "2", "--print", "before"});
    EXPECT_EQ(result.status, 0) << result.err;
    const std::string disc =
        "SIMIPSI"
        "SI"
        "SIMPRSI"
        "SIMROSI";
    EXPECT_EQ(wire, "  SRESETSI" + disc + disc);
    EXPECT_THAT(robot.DiscsAt('O'), ElementsAre(1, 2));
    EXPECT_THAT(result.out, testing::EndsWith("move   input tray -> printer\n"
                                              "label  disc 2\n"
                                              "move   printer -> recorder\n"
                                              "burn   disc 2 (nothing is written)\n"
                                              "move   recorder -> output tray\n"
                                              "done   2 of 2\n"));
}

TEST_F(OverATerminal, AJamOfTheLastLabelledDiscFailsTheJobWhenNobodyCanBeAsked) {
    robot.Jam("MPO");
    const CommandResult result = Run({"run", "--print", "after"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "veskhost: " + line.Device() +
                              ": a label of the job failed: Move error while moving medium "
                              "from printer to output tray\n");
}

TEST_F(OverATerminal, TheUserIsAskedAndObeyed) {
    PseudoTerminal keyboard;
    keyboard.Send("y\nn\n");
    const CommandResult result = Run({"run", "--discs", "3"}, keyboard.Device());
    EXPECT_EQ(result.status, 1);
    EXPECT_THAT(wire, testing::EndsWith("SIMROSI"
                                        "SIMIRSI"
                                        "  SRESETSI"
                                        "SIMIRSI"));
    EXPECT_THAT(result.err, HasSubstr("Please refill input tray."));
    EXPECT_THAT(result.err, HasSubstr("stopped at disc 3 of 3: No writable medium"));
}

TEST(RobotCommands, WorkOnTheSimulatedRobot) {
    for (const auto& [arguments, ending] :
         std::initializer_list<std::pair<std::vector<std::string>, std::string>>{
             {{"list"}, "Primera Composer 1.3 (libVRPrimera.so)\n"},
             {{"firmware"}, "\"AVERSION: Q 2.17 04/17/2003 4\" is known to the driver\n"},
             {{"run"}, "move   recorder -> output tray\ndone   1 of 1\n"},
             {{"run", "--discs", "010", "--print", "after"},
              "label  disc 10\nmove   printer -> output tray\ndone   10 of 10\n"}}) {
        const CommandResult result = Robot(arguments);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_THAT(result.out, testing::EndsWith(ending));
    }
}

TEST(RobotCommands, SayWhatIsWrongWithTheDeviceOrTheUsage) {
    for (const auto& [arguments, status, line] :
         std::initializer_list<std::tuple<std::vector<std::string>, int, std::string>>{
             {{"run", "--port", "/no/tty"}, 1, "/no/tty: cannot open: No such file or directory"},
             {{"firmware", "--port", "/dev/null"}, 1, "/dev/null: not a terminal device"},
             {{"run", "--discs", "0"}, 2, "--discs: 0 is not a number from 1"},
             {{}, 2, "A subcommand is required"}}) {
        const CommandResult result = Robot(arguments);
        EXPECT_EQ(result.status, status);
        EXPECT_THAT(result.err, testing::StartsWith("veskhost: " + line));
        EXPECT_EQ(std::ranges::count(result.err, '\n'), 1);
    }
}

TEST(RobotCommands, GiveUpOnARobotThatNeverAnswers) {
    CVirtualClock clock;
    CSimulatedRobot robot(1);
    CSimulatedPort port(robot, clock);
    std::ostringstream out;
    CRoboNode node(port, clock, out);
    CPrimeraComposerDriver driver(&node, kCurrentRoboInterface);
    CPrimeraFirmwareCheck check(&port);
    robot.Mute(1000);

    EXPECT_THAT([&] { RunJob(driver, node, {}); },
                ThrowsMessage<CFailure>(testing::StartsWith("no robot answers")));
    EXPECT_THAT([&] { ReportFirmware(check, out); },
                ThrowsMessage<CFailure>(StrEq("no robot answers")));
}

TEST(RobotCommands, SayThatADeviceAnswersButNotAsTheRobotDoes) {
    PseudoTerminal line;
    const std::jthread farEnd([&](std::stop_token stop) {
        // As a robot at another speed sounds.
        while (!stop.stop_requested()) {
            if (!line.Receive(10).empty()) line.Send(std::string(64, '\xF0'));
        }
    });
    const CommandResult result = Robot({"firmware", "--port", line.Device()});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "veskhost: " + line.Device() +
                              ": something answers, but not as the robot does; check that this is "
                              "the robot's port, and that the robot runs at 14400 baud\n");
}

TEST(RobotCommands, ShowAnUnknownFirmwareWithoutItsControlCharacters) {
    struct Strange : CPrimeraFirmwareCheck {
        using CPrimeraFirmwareCheck::CPrimeraFirmwareCheck;
        char* GetRoboFirmware() override { return text.data(); }
        std::string text = "AVERSION\x1B[2J";
    } check(nullptr);
    std::ostringstream out;
    ReportFirmware(check, out);
    EXPECT_EQ(out.str(), "\"AVERSION\\x1B[2J\" is not known to the driver\n");
}

TEST(OnOneLine, EscapesEveryByteThatIsNoPrintableUtf8) {
    for (const auto& [text, line] : std::initializer_list<std::pair<std::string, std::string>>{
             {"plain, with \\ and ~", "plain, with \\ and ~"},
             {"tab\there\r\n\x7F", "tab\\x09here\\x0D\\x0A\\x7F"},
             {"caf\xC3\xA9 \xC2\xA0 \xE2\x82\xAC \xF0\x9F\x98\x80",
              "caf\xC3\xA9 \xC2\xA0 \xE2\x82\xAC \xF0\x9F\x98\x80"},
             // 8-bit and UTF-8 forms of the terminal's control sequence introducer.
             {"\x9B"
              "2J",
              "\\x9B2J"},
             {"\xC2\x9B"
              "2J",
              "\\xC2\\x9B2J"},
             {"\xE9t\xE9", "\\xE9t\\xE9"},
             // Overlong forms, a surrogate, a code point beyond Unicode, bytes that end early.
             {"\xC0\xAF \xE0\x80\xAF", "\\xC0\\xAF \\xE0\\x80\\xAF"},
             {"\xED\xA0\x80", "\\xED\\xA0\\x80"},
             {"\xF4\x90\x80\x80 \xF8\x88\x80\x80\x80",
              "\\xF4\\x90\\x80\\x80 \\xF8\\x88\\x80\\x80\\x80"},
             {"\xE2\x82"
              "A \xE2\x82",
              "\\xE2\\x82A \\xE2\\x82"},
             {std::string("\0", 1), "\\x00"}}) {
        EXPECT_EQ(OnOneLine(text), line);
    }
}

TEST(RobotCommands, ShowTheFirmwareWithoutBytesThatCouldSteerTheTerminal) {
    // 29 characters and the byte that the check drops.
    const std::string answer =
        "AVERSION: Q \x9B"
        "2J caf\xC3\xA9 \xFF\xC3 2.17"
        "!";
    ASSERT_EQ(answer.size(), 30U);
    PseudoTerminal line;
    const std::jthread farEnd([&](std::stop_token stop) {
        while (!stop.stop_requested()) {
            const std::string command = line.Receive(10);
            if (command.find("SV") != command.npos) line.Send(answer);
            if (command.find("SI") != command.npos) line.Send("SIOOO.I.$");
        }
    });
    const CommandResult result = Robot({"firmware", "--port", line.Device()});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out,
              "\"AVERSION: Q \\x9B2J caf\xC3\xA9 \\xFF\\xC3 2.17\" is not known to the driver\n");
}

TEST(TerminalPort, PassesEveryByteAndReturnsFromASilentOrBrokenLine) {
    constexpr int kPatiently = 60000;
    PseudoTerminal line;
    CTerminalPort port(line.Device());
    port.Configure(14400, 8, 2, CSerial::kNoParity);
    ASSERT_TRUE(port.Open()) << port.OpenFailure();

    std::string all;
    for (int byte = 0; byte < 256; ++byte) all += char(byte);
    std::string buffer(all.size(), '?');
    line.Send(all + "stale");
    EXPECT_EQ(port.Read(buffer.data(), buffer.size(), kPatiently), all.size());
    EXPECT_EQ(buffer, all);
    port.PrepareFirst();
    port.PrepareSecond();
    EXPECT_EQ(port.Read(buffer.data(), 1, 10), 0u);

    EXPECT_EQ(port.Write(all.data(), all.size(), kPatiently), all.size());
    std::string received;
    while (received.size() < all.size()) received += line.Receive(kPatiently);
    EXPECT_EQ(received, all);

    line.HangUp();
    EXPECT_EQ(port.Read(buffer.data(), 1, INT32_MAX), 0u);
    EXPECT_EQ(port.Write("SI", 2, INT32_MAX), 0u);
}

TEST(SimulatedRobot, RefusesImpossibleMovesUntilItIsReset) {
    CSimulatedRobot robot(2);
    for (const auto& [bytes, answer] : {std::pair{"MROSI", "SIMROFI.$"},
                                        {"MIRSI", "SIMIRFI.$"},
                                        {"  SRESETMIRSI", "SIMIR.I.$"},
                                        {"MIRSI", "SIMIRCI.$"},
                                        {"  SRESETMI?SI", "SIMI?DI.$"},
                                        {"  SRESETMIPMIrSI", "SIMIrAI.$"}}) {
        EXPECT_EQ(robot.Receive(bytes), answer) << bytes;
    }
    robot.KeepPrinterBusy(1);
    EXPECT_EQ(robot.Receive("  SRESETMPOSI"), "SIMPOBB.$");
    EXPECT_THAT(robot.DiscsAt('R'), ElementsAre(1));
    EXPECT_THAT(robot.DiscsAt('P'), ElementsAre(2));
    EXPECT_THAT(robot.DiscsAt('O'), IsEmpty());
}

}  // namespace
}  // namespace vesk::test
