#include "host/robot/RobotCommands.h"

#include <gmock/gmock.h>

#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <thread>

#include "host/Interrupts.h"
#include "host/robot/RoboNode.h"
#include "host/robot/SimulatedPort.h"
#include "host/robot/TerminalPort.h"
#include "host/robot/TerminalRobot.h"
#include "primera/PrimeraComposerDriver.h"
#include "primera/PrimeraFirmwareCheck.h"
#include "support/Command.h"
#include "support/Files.h"

namespace vesk::test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::StrEq;
using testing::ThrowsMessage;

struct OverATerminal : testing::Test, TerminalRobot {
    using TerminalRobot::Run;
};

constexpr int kBusyQueries = 5;

// The robot stays busy with the command that it has, until it is given another.
void StayBusy(CSimulatedRobot& robot) { robot.SetBusyQueries(INT32_MAX); }
void NoLongerBusy(CSimulatedRobot& robot) { robot.SetBusyQueries(0); }
// The arm and the printer are done with what they had begun.
void FallSilent(CSimulatedRobot& robot) { robot.Mute(INT32_MAX); }
// A printer finishes the label that it has begun, some status queries after the signal: the disc
// may leave it only then.
void FinishTheLabel(CSimulatedRobot& robot) { robot.KeepPrinterBusy(kBusyQueries); }

// Each line of veskhost's begins a line of its own, also after a question's prompt whose answer
// does not end the line.
void ExpectEachLineOfVeskhostOnItsOwn(const std::string& err) {
    EXPECT_EQ(Occurrences("\n" + err, "\nveskhost: "), Occurrences(err, "veskhost: ")) << err;
}

TEST(RobotCommands, AnInterruptStopsAJobWhereverItWaits) {
    struct Row {
        std::string name;
        std::vector<std::string> arguments;
        std::function<bool(const std::string&)> stallWhen;
        std::function<void(CSimulatedRobot&)> stall;
        std::string shown;  // On either stream, once the robot has stalled; or empty.
        std::vector<int> signals;
        std::vector<int> statuses;
        std::string lastLine;
        std::vector<std::string> before = {"env", "--default-signal"};
        // So that the moves that take the job's discs out do not wait for the stalled work.
        std::function<void(CSimulatedRobot&)> afterSignal = NoLongerBusy;
        // A printer that finishes its label only then cannot finish it before the job stops.
        std::function<void(CSimulatedRobot&)> onceNoted = nullptr;
        std::function<void(CSimulatedRobot&)> setUp = nullptr;  // Before veskhost starts.
        std::string typed = "";                                 // Ahead, on the keyboard.
        // Whether the output is held full from the stall on: the robot answers again once it is,
        // and the signal comes once veskhost waits to write. Then, whether the reader goes away.
        bool holdsOutput = false;
        bool readerGoes = false;
    };
    const std::string stopped = "veskhost: interrupted; the job stopped at disc ";
    const std::string kMayLieInTheRecorder =
        "; a disc may still lie in the recorder: take it out before the next job";
    const std::string secondDisc =
        "move   input tray -> recorder\nburn   disc 1 (nothing is "
        "written)\nmove   recorder -> output tray\nmove   input tray";
    const auto keepPrinterBusy = [](CSimulatedRobot& robot) { robot.KeepPrinterBusy(INT32_MAX); };
    const std::vector<std::string> defaultSignals = {"env", "--default-signal"};
    for (const Row& row : std::initializer_list<Row>{
             {"a move",
              {"run"},
              Sent("MIR"),
              StayBusy,
              "input tray -> recorder",
              {SIGINT},
              {130},
              stopped + "1 of 1"},
             {"the next disc",
              {"run", "--discs", "2"},
              Sent("MIR", 2),
              StayBusy,
              secondDisc,
              {SIGTERM},
              {143},
              stopped + "2 of 2"},
             {"a label after burning, on the print thread",
              {"run", "--print", "after"},
              Sent("MRP"),
              keepPrinterBusy,
              "label  disc 1",
              {SIGHUP},
              {129},
              stopped + "1 of 1",
              defaultSignals,
              nullptr,
              FinishTheLabel},
             {"a label before burning",
              {"run", "--discs", "2", "--print", "before"},
              Sent("MIP"),
              keepPrinterBusy,
              "label  disc 1",
              {SIGINT},
              {130},
              stopped + "1 of 2",
              defaultSignals,
              nullptr,
              FinishTheLabel},
             {"a question to the user",
              {"run"},
              Sent("MIR"),
              [](CSimulatedRobot& robot) { robot.Jam("MIR"); },
              "Type y to go on",
              {SIGTERM},
              {143},
              stopped + "1 of 1"},
             {"the reset of a robot that is silent",
              {"run"},
              Sent("  SRESET"),
              FallSilent,
              "",
              {SIGTERM},
              {143},
              stopped + "1 of 1"},
             {"a robot that has fallen silent",
              {"run"},
              Sent("MIR"),
              FallSilent,
              "input tray -> recorder",
              {SIGINT},
              {130},
              stopped + "1 of 1; the robot does not answer, and keeps its discs where they are" +
                  kMayLieInTheRecorder},
             {"a robot that has fallen silent, interrupted twice",
              {"run"},
              Sent("MIR"),
              FallSilent,
              "input tray -> recorder",
              {SIGTERM, SIGINT},
              {130, 143},
              "veskhost: interrupted again; the robot is left where it stopped" +
                  kMayLieInTheRecorder},
             {"an interrupt that the parent ignores",
              {"run", "--print", "after"},
              Sent("MRP"),
              keepPrinterBusy,
              "label  disc 1",
              {SIGINT, SIGHUP},
              {129},
              stopped + "1 of 1",
              {"env", "--default-signal", "--ignore-signal=INT"},
              nullptr,
              FinishTheLabel},
             // The user confirms the question about the jammed blank, and the reset after it never
             // reaches the robot, which it waits 10 s for: the job fails without a cancelled
             // question, and cleans up.
             {"the clean-up of a failed job",
              {"run"},
              Sent("  SRESET", 2),
              [](CSimulatedRobot& robot) { robot.LoseCommands(1); },
              "from printer to waste bin",
              {SIGTERM},
              {143},
              ": stopped at disc 1 of 1: Move error while moving medium from input tray to "
              "recorder" +
                  kMayLieInTheRecorder,
              defaultSignals,
              NoLongerBusy,
              nullptr,
              [](CSimulatedRobot& robot) { robot.Jam("MIR"); },
              "y\n"},
             // A signal that comes after the job was done still ends veskhost.
             {"the end of a done job, as its output waits for the reader",
              {"run"},
              Sent("MRO"),
              FallSilent,
              "",
              {SIGINT},
              {130},
              "veskhost: interrupted; the job was done",
              defaultSignals,
              NoLongerBusy,
              nullptr,
              nullptr,
              "",
              true},
             {"the end of a done job, as the reader of its output goes away",
              {"run"},
              Sent("MRO"),
              FallSilent,
              "",
              {SIGHUP},
              {129},
              "veskhost: cannot write to the standard output: Broken pipe",
              defaultSignals,
              NoLongerBusy,
              nullptr,
              nullptr,
              "",
              true,
              true},
             {"the firmware check",
              {"firmware"},
              Sent("SI"),
              FallSilent,
              "",
              {SIGHUP},
              {129},
              "veskhost: interrupted; no firmware was read"}}) {
        SCOPED_TRACE(row.name);
        PseudoTerminal keyboard;
        TerminalRobot robot;
        robot.stallWhen = row.stallWhen;
        robot.stall = row.stall;
        robot.afterSignal = row.afterSignal;
        robot.onceNoted = row.onceNoted;
        if (row.setUp) row.setUp(robot.robot);
        keyboard.Send(row.typed);
        const std::jthread farEnd = robot.FarEnd();

        std::vector<std::string> arguments = robot.WithPort(row.arguments);
        arguments.insert(arguments.begin(), "robot");
        std::vector<std::string> command = row.before;
        for (const std::string& word : BuiltProgram("veskhost", arguments)) {
            command.push_back(word);
        }
        pid_t veskhost = 0;
        bool outputHeld = false;
        const auto ready = [&](const CommandResult& sofar) {
            if (!row.holdsOutput) return robot.IsAtTheWait(sofar, row.shown);
            const bool there = outputHeld && WritesToAFullPipeInItsFirstThread(veskhost);
            if (there) robot.signalled = true;
            return there;
        };
        Signalling signalling = {
            .ready = ready,
            .signals = row.signals,
            .onNoted = [&] { robot.noted = true; },
            .observe = [&](const CommandResult&, pid_t process) { veskhost = process; }};
        if (row.holdsOutput) {
            // Once the job's last move has gone out, so that veskhost writes nothing more until
            // the robot answers.
            signalling.fillOutWhen = [&](const CommandResult& sofar) {
                return robot.stalled && sofar.out.ends_with("recorder -> output tray\n");
            };
            signalling.onOutFilled = [&] {
                robot.robot.Mute(0);
                outputHeld = true;
            };
            signalling.closesOutOnceSignalled = row.readerGoes;
        }
        const CommandResult result = RunAndSignal(command, keyboard.Device(), signalling);
        EXPECT_THAT(row.statuses, testing::Contains(result.status)) << result.err;
        EXPECT_THAT(result.err, testing::EndsWith(row.lastLine + "\n")) << result.out;
        // A job says at once that it stops.
        EXPECT_EQ(Occurrences(result.err, kStopping), row.arguments.front() == "run" ? 1 : 0);
        EXPECT_EQ(Occurrences(result.err, "veskhost: "), 1 + Occurrences(result.err, kStopping));
        ExpectEachLineOfVeskhostOnItsOwn(result.err);
    }
}

// A stop of `robot run`, and what it leaves in the robot's places.
struct StopRow {
    std::string name;
    std::vector<std::string> arguments;
    std::function<bool(const std::string&)> stallWhen;
    std::function<void(CSimulatedRobot&)> stall;
    // Before the robot reads a byte that veskhost writes after the signal.
    std::function<void(CSimulatedRobot&)> afterSignal;
    // Once veskhost has noted the signal: the end of a wait that the signal must stop.
    std::function<void(CSimulatedRobot&)> onceNoted;
    // Once the robot has stalled and veskhost has written it, the signal is sent; or empty.
    std::string shown;
    int signal;
    std::string stoppedAt;
    std::map<char, std::vector<int>> discs;  // Places that are not listed must be empty.
    // What the user does before the next run, if anything.
    std::function<void(CSimulatedRobot&)> byHand = nullptr;
    std::chrono::milliseconds lag{};  // Of the answers from the stall on.
    // Whether each label ends only once veskhost's first thread waits for the print thread, so
    // that the signal of a move of the print thread finds that thread in this wait and not in one
    // for the driver's lock, where a thread-sanitized veskhost would hold the signal for the
    // minute of the move.
    bool labelsEndOnceTheJobWaits = false;
    // Before the robot reads each piece of bytes, with the wire up to it, if set.
    std::function<void(const std::string& wire, CSimulatedRobot&)> beforeReading = nullptr;
};

void PrintTo(const StopRow& row, std::ostream* out) { *out << row.name; }

constexpr char kQuestion[] = "Type y to go on";
// Until veskhost has noted the signal, and finishes only some status queries after that.
void PrintUntilTheSignal(CSimulatedRobot& robot) { robot.KeepPrinterBusy(INT32_MAX); }

// The last line of a stopped job, which names the places where the robot still holds discs.
std::string LastLineOfAStop(const std::string& stoppedAt, bool inRecorder, bool inPrinter) {
    const std::string line = "veskhost: interrupted; the job stopped at disc " + stoppedAt;
    const char* places = inRecorder && inPrinter ? "; discs may still lie in the recorder and the "
                                                   "printer: take them out before the next job"
                         : inRecorder ? "; a disc may still lie in the recorder: take it out "
                                        "before the next job"
                         : inPrinter  ? "; a disc may still lie in the printer: take it out "
                                        "before the next job"
                                      : "";
    return line + places;
}

std::string LastLine(std::string text) {
    if (text.ends_with('\n')) text.pop_back();
    return text.substr(text.rfind('\n') + 1);
}

class ARobotJobStoppedBySignal : public testing::TestWithParam<StopRow> {};

// The robot keeps its discs from one veskhost process to the next, and the next job must find it
// empty but for its trays.
TEST_P(ARobotJobStoppedBySignal, LeavesTheRobotEmptyForTheNextProcess) {
    const StopRow& row = GetParam();
    TerminalRobot robot;
    robot.stallWhen = row.stallWhen;
    robot.stall = [&](CSimulatedRobot& stalled) {
        row.stall(stalled);
        robot.lag = row.lag;
    };
    robot.afterSignal = row.afterSignal;
    robot.onceNoted = row.onceNoted;
    std::atomic<bool> labelHeld = false;
    robot.beforeReading = [&, labels = 0](const std::string& wire,
                                          CSimulatedRobot& printer) mutable {
        if (row.labelsEndOnceTheJobWaits && Occurrences(wire, "MRP") > labels) {
            ++labels;
            printer.KeepPrinterBusy(INT32_MAX);
            labelHeld = true;
        }
        if (row.beforeReading) row.beforeReading(wire, printer);
    };
    const auto observe = [&](const CommandResult&, pid_t veskhost) {
        if (labelHeld && SleepsInItsFirstThread(veskhost)) {
            robot.robot.KeepPrinterBusy(0);
            labelHeld = false;
        }
    };
    const bool asks = row.shown == kQuestion;
    PseudoTerminal keyboard;
    SignalledResult first;
    {
        const std::jthread farEnd = robot.FarEnd();
        std::vector<std::string> arguments = robot.WithPort(row.arguments);
        arguments.insert(arguments.begin(), "robot");
        first = RunAndSignal(
            BuiltProgram("veskhost", arguments), keyboard.Device(),
            {.ready =
                 [&](const CommandResult& sofar) { return robot.IsAtTheWait(sofar, row.shown); },
             .signals = {row.signal},
             .onNoted = [&] { robot.noted = true; },
             .observe = observe});
    }
    EXPECT_EQ(first.status, 128 + row.signal)
        << first.err << "noted " << first.untilNoted.count() << " ms after the signal";
    // The line that veskhost writes at once is never the last.
    EXPECT_EQ(LastLine(first.err), LastLineOfAStop(row.stoppedAt, !robot.robot.DiscsAt('R').empty(),
                                                   !robot.robot.DiscsAt('P').empty()))
        << first.err;
    EXPECT_EQ(Occurrences(first.err, "veskhost: "), 1 + Occurrences(first.err, kStopping))
        << first.err;
    EXPECT_EQ(Occurrences(first.err, kStopping), 1) << first.err;
    EXPECT_EQ(Occurrences(first.err, kQuestion), asks ? 1 : 0) << first.err;
    const std::vector<std::string> sent = MovesOn(robot.wire);
    EXPECT_TRUE(AreAllSent(MovesShownIn(first.out), sent))
        << first.out << testing::PrintToString(sent);
    for (const char place : {'I', 'R', 'P', 'X', 'O', 'J'}) {
        const auto expected = row.discs.find(place);
        EXPECT_EQ(robot.robot.DiscsAt(place),
                  expected != row.discs.end() ? expected->second : std::vector<int>())
            << "at " << place;
    }

    if (row.byHand) row.byHand(robot.robot);
    robot.robot.Refill(1);
    robot.stall = nullptr;
    robot.beforeReading = nullptr;
    robot.afterSignal = nullptr;
    robot.onceNoted = nullptr;
    robot.lag = std::chrono::milliseconds(0);
    const CommandResult second = robot.Run({"run"});
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_THAT(second.out, testing::EndsWith("done   1 of 1\n"));
    for (const char place : {'R', 'P', 'X'}) {
        EXPECT_THAT(robot.robot.DiscsAt(place), IsEmpty()) << "at " << place;
    }
}

INSTANTIATE_TEST_SUITE_P(
    AtEachWait, ARobotJobStoppedBySignal,
    testing::Values(
        StopRow{"a busy MIR",
                {"run"},
                Sent("MIR"),
                StayBusy,
                NoLongerBusy,
                nullptr,
                "",
                SIGINT,
                "1 of 1",
                {{'I', {2, 1}}}},
        // Untouched, it goes back to the blanks.
        StopRow{"a busy MIP",
                {"run", "--print", "before"},
                Sent("MIP"),
                StayBusy,
                NoLongerBusy,
                nullptr,
                "",
                SIGTERM,
                "1 of 1",
                {{'I', {2, 1}}}},
        StopRow{"a busy MPR",
                {"run", "--print", "before"},
                Sent("MPR"),
                StayBusy,
                NoLongerBusy,
                nullptr,
                "",
                SIGHUP,
                "1 of 1",
                {{'I', {2}}, {'J', {1}}}},
        StopRow{"a busy MRP",
                {"run", "--print", "after"},
                Sent("MRP"),
                StayBusy,
                NoLongerBusy,
                nullptr,
                "",
                SIGINT,
                "1 of 1",
                {{'I', {2}}, {'J', {1}}}},
        StopRow{"a busy MRO",
                {"run"},
                Sent("MRO"),
                StayBusy,
                NoLongerBusy,
                nullptr,
                "",
                SIGTERM,
                "1 of 1",
                {{'I', {2}}, {'O', {1}}}},
        StopRow{"a busy MPO",
                {"run", "--print", "after"},
                Sent("MPO"),
                StayBusy,
                NoLongerBusy,
                nullptr,
                "",
                SIGHUP,
                "1 of 1",
                {{'I', {2}}, {'O', {1}}},
                nullptr,
                {},
                true},
        StopRow{"a label before burning",
                {"run", "--discs", "2", "--print", "before"},
                Sent("MIP"),
                PrintUntilTheSignal,
                nullptr,
                FinishTheLabel,
                "label  disc 1",
                SIGINT,
                "1 of 2",
                {{'I', {2}}, {'J', {1}}}},
        StopRow{"a label after burning, while the next disc burns",
                {"run", "--discs", "2", "--print", "after"},
                Sent("MRP"),
                PrintUntilTheSignal,
                nullptr,
                FinishTheLabel,
                "burn   disc 2",
                SIGTERM,
                "2 of 2",
                {{'O', {1}}, {'J', {2}}}},
        StopRow{"the label of the last disc, printed beside the job",
                {"run", "--discs", "2", "--print", "after"},
                Sent("MRP", 2),
                PrintUntilTheSignal,
                nullptr,
                FinishTheLabel,
                "label  disc 2",
                SIGHUP,
                "2 of 2",
                {{'O', {1, 2}}}},
        // The user cancels the question by the signal, and then takes the burned disc out.
        StopRow{"a question",
                {"run"},
                Sent("MRO"),
                [](CSimulatedRobot& robot) { robot.Jam("MRO"); },
                nullptr,
                nullptr,
                kQuestion,
                SIGINT,
                "1 of 1",
                {{'I', {2}}, {'R', {1}}},
                [](CSimulatedRobot& robot) { EXPECT_TRUE(robot.MoveByHand('R', 'O')); }},
        StopRow{"a busy MIR on a line whose answers come 5 s late",
                {"run"},
                Sent("MIR"),
                StayBusy,
                NoLongerBusy,
                nullptr,
                "",
                SIGTERM,
                "1 of 1",
                {{'I', {2, 1}}},
                nullptr,
                std::chrono::seconds(5)},
        // Once the robot has been left where it stopped, it stays so: no further move and no
        // question about one, though the robot answers the reset that follows the verdict.
        StopRow{"a robot that falls silent, and answers once it has been left",
                {"run"},
                Sent("MIR"),
                FallSilent,
                nullptr,
                nullptr,
                "",
                SIGINT,
                "1 of 1; the robot does not answer, and keeps its discs where they are",
                {{'I', {2}}, {'R', {1}}},
                [](CSimulatedRobot& robot) { EXPECT_TRUE(robot.MoveByHand('R', 'J')); },
                {},
                false,
                // The reset of the job, the one after the aborted move, and the one after the
                // verdict.
                [](const std::string& wire, CSimulatedRobot& robot) {
                    if (Occurrences(wire, "SRESET") == 3) robot.Mute(0);
                }}),
    [](const testing::TestParamInfo<StopRow>& info) {
        std::string name;
        for (const char letter : info.param.name) name += std::isalnum(letter) ? letter : '_';
        return name;
    });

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

// Nobody can be asked, so each fault fails the job, and its last line ends with the places where a
// disc may still lie, whatever the cause.
TEST(RobotCommands, EndAFailedJobWithThePlacesOfItsDiscs) {
    const TempFolder folder;
    const std::string link = (folder / "robot").string();
    struct Row {
        std::string name;
        std::vector<std::string> arguments;
        std::function<void(CSimulatedRobot&)> fault;  // Before the job.
        std::function<bool(const std::string&)> stallWhen;
        std::function<void(CSimulatedRobot&)> stall;
        bool throughTheLink;  // Else through the device itself.
        std::string lastLine;
    };
    for (const Row& row : std::initializer_list<Row>{
             {"a jam of the last labelled disc",
              {"run", "--print", "after"},
              [](CSimulatedRobot& robot) { robot.Jam("MPO"); },
              nullptr,
              nullptr,
              false,
              "a label of the job failed: Move error while moving medium from printer to output "
              "tray; a disc may still lie in the printer: take it out before the next job"},
             {"a jam of the burned disc on its way out",
              {"run"},
              [](CSimulatedRobot& robot) { robot.Jam("MRO"); },
              nullptr,
              nullptr,
              false,
              "stopped at disc 1 of 1: Move error while moving medium from recorder to output "
              "tray; a disc may still lie in the recorder: take it out before the next job"},
             // As when the adapter of the port is unplugged.
             {"a port whose name goes away once the recorder is loaded",
              {"run"},
              nullptr,
              Sent("MIR"),
              [&](CSimulatedRobot&) { std::filesystem::remove(link); },
              true,
              "stopped at disc 1 of 1: cannot open: No such file or directory; a disc may still "
              "lie in the recorder: take it out before the next job"}}) {
        SCOPED_TRACE(row.name);
        TerminalRobot robot;
        if (row.fault) row.fault(robot.robot);
        robot.stallWhen = row.stallWhen;
        robot.stall = row.stall;
        const std::string port = row.throughTheLink ? link : robot.line.Device();
        std::filesystem::remove(link);
        std::filesystem::create_symlink(robot.line.Device(), link);
        std::vector<std::string> arguments = row.arguments;
        arguments.insert(arguments.end(), {"--port", port});
        const std::jthread farEnd = robot.FarEnd();
        const CommandResult result = Robot(arguments);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "veskhost: " + port + ": " + row.lastLine + "\n");
    }
}

TEST(RobotCommands, AskTheUserAndObey) {
    for (const auto& [keys, wireEnd] : std::initializer_list<std::pair<std::string, std::string>>{
             // The robot reports the empty tray until it is reset, also once the user has said no.
             {"y\nn\n",
              "SIMROSI"
              "SIMIRSI"
              "  SRESETSI"
              "SIMIRSI"
              "  SRESETSI"},
             // Ctrl-D at the prompt, and after a word.
             {"\x04", "SIMROSISIMIRSI  SRESETSI"},
             {"n\x04\x04", "SIMROSISIMIRSI  SRESETSI"}}) {
        SCOPED_TRACE(testing::PrintToString(keys));
        TerminalRobot robot;
        PseudoTerminal keyboard;
        keyboard.Send(keys);
        const CommandResult result = robot.Run({"run", "--discs", "3"}, keyboard.Device());
        EXPECT_EQ(result.status, 1);
        EXPECT_THAT(robot.wire, testing::EndsWith(wireEnd));
        EXPECT_THAT(result.err, HasSubstr("Please refill input tray."));
        EXPECT_THAT(result.err, HasSubstr("stopped at disc 3 of 3: No writable medium"));
        ExpectEachLineOfVeskhostOnItsOwn(result.err);
    }
}

TEST(RobotCommands, WorkOnTheSimulatedRobot) {
    for (const auto& [arguments, ending] :
         std::initializer_list<std::pair<std::vector<std::string>, std::string>>{
             {{"list"}, "Primera Composer 1.3 (libVRPrimera.so)\n"},
             {{"firmware"}, "\"AVERSION: Q 2.17 04/17/2003 4\" is known to the driver\n"},
             {{"run"},
              "reset\nmove   input tray -> recorder\nburn   disc 1 (nothing is written)\n"
              "move   recorder -> output tray\ndone   1 of 1\n"},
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
             {{}, 2, "veskhost robot needs a subcommand: list, firmware or run"}}) {
        const CommandResult result = Robot(arguments);
        EXPECT_EQ(result.status, status);
        EXPECT_THAT(result.err, testing::StartsWith("veskhost: " + line));
        EXPECT_EQ(std::ranges::count(result.err, '\n'), 1);
        // Not even the reset, which never went out.
        EXPECT_EQ(result.out, "");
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

// The line to a simulated robot, on which the test steps in as the driver writes and reads.
class SteppedPort final : public CSimulatedPort {
public:
    using CSimulatedPort::CSimulatedPort;

    unsigned long Write(const void* bytes, unsigned long length, int timeout) override {
        const unsigned long written = CSimulatedPort::Write(bytes, length, timeout);
        onWrite({static_cast<const char*>(bytes), written});
        return written;
    }
    unsigned long Read(void* buffer, unsigned long length, int timeout) override {
        const unsigned long count = CSimulatedPort::Read(buffer, length, timeout);
        if (count > 0) onAnswer();
        return count;
    }

    std::function<void(std::string_view command)> onWrite = [](std::string_view) {};
    std::function<void()> onAnswer = [] {};
};

// Veskhost's output, which shows the test each line as it is written.
class SteppedOutput final : public std::stringbuf {
public:
    std::function<void(std::string_view line)> onLine = [](std::string_view) {};

protected:
    int sync() override {
        const std::string text = str();
        for (std::size_t end; (end = text.find('\n', m_shown)) != std::string::npos;) {
            onLine(std::string_view(text).substr(m_shown, end - m_shown));
            m_shown = end + 1;
        }
        return 0;
    }

private:
    std::size_t m_shown = 0;
};

// What the step of an in-process job reaches.
struct JobStage {
    CSimulatedRobot& robot;
    SteppedPort& port;
    CRoboNode& node;
    IClock& clock;
    // Sends SIGINT: the first is noted, and a second ends the process at once with its own line.
    std::function<void()> signal;
};

// A job of veskhost that the process stops itself by SIGINT at a step of the line, on the simulated
// robot and the virtual clock. In a child process, as a noted signal stays noted; it writes on
// stderr the last line, the discs that the robot holds and whether a disc was burned, and ends by
// whether the job kept to its time; unless a second signal ends it first, with the line of its own.
struct InProcessStop {
    std::string name;
    RobotOptions options;
    // What the test does when the driver has written a command on the line, or veskhost a line of
    // its output, on the thread that wrote it.
    std::function<void(std::string_view event, JobStage& stage)> step;
    std::string outcome;
    std::uint32_t mostTime;  // Of the job, in ms.
    std::function<bool(int)> ends = testing::ExitedWithCode(0);
};

// Runs the job of the row, and ends the process as the row tells.
[[noreturn]] void RunStoppedJob(const InProcessStop& row) {
    PostponeInterrupts(nullptr, "interrupted again");
    CVirtualClock clock;
    CSimulatedRobot robot(static_cast<int>(row.options.discs));
    SteppedPort port(robot, clock);
    SteppedOutput output;
    std::ostream out(&output);
    CRoboNode node(port, clock, out);
    node.SetIntSetting("PrintBeforeBurn", row.options.labels == LabelTime::kBeforeBurning);
    CPrimeraComposerDriver driver(&node, kCurrentRoboInterface);
    JobStage stage{robot, port, node, clock, [] { std::raise(SIGINT); }};
    port.onWrite = [&](std::string_view command) { row.step(command, stage); };
    output.onLine = [&](std::string_view line) { row.step(line, stage); };
    std::string line = "not stopped";
    try {
        RunJob(driver, node, row.options);
    } catch (const CInterrupted& stopped) {
        line = stopped.what();
    }
    const auto discs = [&](char place) {
        std::string text{place};
        for (const int disc : robot.DiscsAt(place)) text += std::to_string(disc);
        return text;
    };
    const bool burned = output.str().find("burn") != std::string::npos;
    const bool foundEmpty =
        output.str().find("move   recorder -> input tray\nempty  recorder\n") != std::string::npos;
    std::fprintf(stderr, "%s; %s; burned %s%s\n", line.c_str(),
                 (discs('I') + (robot.DiscsAt('R').empty() ? "" : " " + discs('R')) +
                  (robot.DiscsAt('P').empty() ? "" : " " + discs('P')) +
                  (robot.DiscsAt('O').empty() ? "" : " " + discs('O')) +
                  (robot.DiscsAt('J').empty() ? "" : " " + discs('J')))
                     .c_str(),
                 burned ? "yes" : "no", foundEmpty ? "; empty  recorder" : "");
    std::_Exit(clock.GetTickCount() <= row.mostTime ? 0 : 1);
}

// The step that sends the signal as the robot's first answer after the move comes, which says
// that the robot is idle: the move is made.
decltype(InProcessStop::step) StopAsItArrives(std::string move) {
    return [move](std::string_view event, JobStage& stage) {
        if (event != move) return;
        stage.port.onAnswer = [signal = stage.signal, once = true]() mutable {
            if (std::exchange(once, false)) signal();
        };
    };
}

// The step that sends the signal as the move goes out, and loses the robot's answer to the status
// query after it: the robot carries the move out, but the driver cannot tell before the signal.
decltype(InProcessStop::step) StopUnheardAt(std::string move) {
    return [move, once = true](std::string_view event, JobStage& stage) mutable {
        if (event != move || !std::exchange(once, false)) return;
        stage.robot.Mute(1);
        stage.signal();
    };
}

TEST(RobotCommands, TakeTheDiscsOutOfAJobStoppedAtAStepOfTheLine) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string interruptedAgain = "veskhost: interrupted again";
    const std::string inTheRecorder =
        "; a disc may still lie in the recorder: take it out before the next job";
    const auto bySignal = testing::KilledBySignal(SIGINT);
    const RobotOptions labelsBefore{1, LabelTime::kBeforeBurning, std::nullopt};
    // Once the disc is burned, and before the driver takes it out of the recorder.
    const auto atTheBurn = [](std::string_view event, JobStage& stage) {
        if (event.starts_with("burn")) stage.signal();
    };
    for (const InProcessStop& row : std::initializer_list<InProcessStop>{
             // The wait for the robot ends with the answer of an idle robot: the disc is loaded,
             // but not burned, and goes back to the input tray.
             {"as the recorder is loaded",
              {},
              StopAsItArrives("MIR"),
              "interrupted; the job stopped at disc 1 of 1; I1; burned no",
              10000},
             // The user takes the loaded disc out of the recorder as the signal comes: the
             // take-out finds the recorder empty, and says so.
             {"as the recorder is loaded and emptied by hand",
              {},
              [](std::string_view command, JobStage&stage) {
                  if (command != "MIR") return;
                  stage.port.onAnswer = [&stage, once = true]() mutable {
                      if (!std::exchange(once, false)) return;
                      stage.robot.MoveByHand('R', 'J');
                      stage.signal();
                  };
              },
              "interrupted; the job stopped at disc 1 of 1; I J1; burned no; empty  recorder",
              10000},
             // A robot that falls silent with its move keeps its discs once it has given no
             // answer for 10 s while they are taken out.
             {"as the robot falls silent",
              {},
              [](std::string_view command, JobStage&stage) {
                  if (command != "MIR") return;
                  stage.robot.Mute(INT32_MAX);
                  stage.signal();
              },
              "interrupted; the job stopped at disc 1 of 1; the robot does not answer, and keeps "
              "its discs where they are" +
                  inTheRecorder + "; I R1; burned no",
              30000},
             // The silence counts from the start of the take-out, not from the robot's last answer.
             {"as a robot that has been quiet for 8 s answers again 5 s into the take-out",
              {},
              [quietFrom = std::optional<std::uint32_t>(),
              signalled = std::optional<std::uint32_t>()](std::string_view command,
                                                          JobStage&stage) mutable {
                  const std::uint32_t now = stage.clock.GetTickCount();
                  if (command == "MIR") {
                      stage.robot.Mute(INT32_MAX);
                      quietFrom = now;
                  } else if (command == "SI" && quietFrom && !signalled &&
                             now - *quietFrom >= 8000) {
                      signalled = now;
                      stage.signal();
                  } else if (command == "SI" && signalled && now - *signalled >= 5000) {
                      stage.robot.Mute(0);
                  }
              },
              "interrupted; the job stopped at disc 1 of 1; I1; burned no",
              30000},
             // With the label printed before burning, the blank is untouched until its label goes
             // to the printer: until then it goes back to the input tray, from the printer too,
             // and from then on to the waste bin.
             {"as the blank is carried into the printer", labelsBefore, StopUnheardAt("MIP"),
              "interrupted; the job stopped at disc 1 of 1; I1; burned no", 20000},
             {"as the blank reaches the printer", labelsBefore, StopAsItArrives("MIP"),
              "interrupted; the job stopped at disc 1 of 1; I1; burned no", 20000},
             // The printer finishes the label some queries after the signal.
             {"as its label prints", labelsBefore,
              [labelShown = false, once = true](std::string_view event, JobStage&stage) mutable {
                  if (event == "MIP") stage.robot.KeepPrinterBusy(INT32_MAX);
                  if (event.starts_with("label")) labelShown = true;
                  if (event != "SI" || !labelShown || !std::exchange(once, false)) return;
                  stage.robot.KeepPrinterBusy(3);
                  stage.signal();
              },
              "interrupted; the job stopped at disc 1 of 1; I J1; burned no", 20000},
             {"as the printed disc is carried into the recorder", labelsBefore,
              StopUnheardAt("MPR"), "interrupted; the job stopped at disc 1 of 1; I J1; burned no",
              20000},
             {"as the burned and printed disc goes out", labelsBefore, StopUnheardAt("MRO"),
              "interrupted; the job stopped at disc 1 of 1; I O1; burned yes", 20000},
             // A burned disc that needs no label after burning is finished.
             {"as a disc is burned",
              {},
              atTheBurn,
              "interrupted; the job stopped at disc 1 of 1; I O1; burned yes",
              10000},
             {"as a disc with its label is burned",
              {1, LabelTime::kBeforeBurning, std::nullopt},
              atTheBurn,
              "interrupted; the job stopped at disc 1 of 1; I O1; burned yes",
              10000},
             // A second signal names both ends of the move that is on its way.
             {"twice as the burned disc goes out to the printer",
              {1, LabelTime::kAfterBurning, std::nullopt},
              [](std::string_view command, JobStage&stage) {
                  if (command != "MRP") return;
                  stage.signal();
                  stage.signal();
              },
              interruptedAgain +
                  "; discs may still lie in the recorder and the printer: take them out before "
                  "the next job",
              0,
              bySignal},
             // The print thread states the places as it ends, which may come between the end of
             // a move of the other thread and that thread's own statement: here a thread states
             // them as the print thread would. It speaks only for the moves that it has sent.
             {"twice as the print thread ends while a blank goes into the recorder",
              {},
              [](std::string_view command, JobStage&stage) {
                  if (command != "MIR") return;
                  std::thread([&] {
                      const std::string nowhere =
                          std::string(RoboPlaces::kDiscsMayLieIn) + " " + RoboPlaces::kNowhere;
                      stage.node.Log(nowhere.c_str());
                  }).join();
                  stage.signal();
                  stage.signal();
              },
              interruptedAgain + inTheRecorder,
              0,
              bySignal}}) {
        SCOPED_TRACE(row.name);
        EXPECT_EXIT(RunStoppedJob(row), row.ends, "^" + row.outcome + "\n$");
    }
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
             {"\xC0\xAF \xE0\x80\xAF \xE0\x82\xA0", "\\xC0\\xAF \\xE0\\x80\\xAF \\xE0\\x82\\xA0"},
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
