#include "host/robot/RobotCommands.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <optional>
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

// Runs the command to its end, with the standard input from that file. Once `ready` holds for what
// the command has written so far, sends it the signals, and kills it if it then takes longer than
// `patience`.
CommandResult RunAndSignal(const std::vector<std::string>& command, const std::string& input,
                           const std::function<bool(const CommandResult&)>& ready,
                           const std::vector<int>& signals, std::chrono::seconds patience) {
    std::vector<std::string> words{"sh", "-c", R"(exec "$@" <"$0")", input};
    words.insert(words.end(), command.begin(), command.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    int out[2];
    int err[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) throw CFailure("no pipe", errno);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_adddup2(&files, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&files, err[1], STDERR_FILENO);
    pid_t child = 0;
    const int failure = posix_spawnp(&child, argv[0], &files, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    close(out[1]);
    close(err[1]);
    if (failure) throw CFailure("cannot run sh", failure);

    using Clock = std::chrono::steady_clock;
    CommandResult result;
    std::optional<Clock::time_point> deadline;
    pollfd streams[] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* texts[] = {&result.out, &result.err};
    while (streams[0].fd >= 0 || streams[1].fd >= 0) {
        if (!deadline && ready(result)) {
            for (const int signal : signals) kill(child, signal);
            deadline = Clock::now() + patience;
        }
        if (deadline && Clock::now() >= *deadline) {
            kill(child, SIGKILL);
            ADD_FAILURE() << "still running " << patience.count() << " s after the signals";
            deadline = Clock::time_point::max();
        }
        constexpr int kGlance = 100;
        poll(streams, std::size(streams), kGlance);
        for (std::size_t index = 0; index < std::size(streams); ++index) {
            if (streams[index].revents == 0) continue;
            char piece[4096];
            const ssize_t count = read(streams[index].fd, piece, sizeof piece);
            if (count > 0) {
                texts[index]->append(piece, count);
            } else {
                close(streams[index].fd);
                streams[index].fd = -1;
            }
        }
    }
    int status = 0;
    waitpid(child, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

// veskhost and both built libraries, with the simulated robot at the far end of a terminal.
struct TerminalRobot {
    CommandResult Run(std::vector<std::string> arguments, const std::string& input = "/dev/null") {
        const std::jthread farEnd = FarEnd();
        return Robot(WithPort(arguments), input);
    }

    // Once the bytes on the wire satisfy `stallWhen`, `stall` is done to the robot before it reads
    // them, and `afterSignal` once `signalled` is set, before it reads any further byte. Answers go
    // back `lag` late.
    std::jthread FarEnd() {
        return std::jthread([this](std::stop_token stop) {
            using Clock = std::chrono::steady_clock;
            std::deque<std::pair<Clock::time_point, std::string>> late;
            while (!stop.stop_requested()) {
                const std::string bytes = line.Receive(10);
                wire += bytes;
                if (stall && !stalled && stallWhen(wire)) {
                    stall(robot);
                    stalled = true;
                }
                if (afterSignal && signalled.exchange(false)) afterSignal(robot);
                late.emplace_back(Clock::now() + lag.load(), robot.Receive(bytes));
                for (; !late.empty() && late.front().first <= Clock::now(); late.pop_front()) {
                    if (!late.front().second.empty()) line.Send(late.front().second);
                }
            }
        });
    }

    std::vector<std::string> WithPort(std::vector<std::string> arguments) const {
        arguments.insert(arguments.end(), {"--port", line.Device()});
        return arguments;
    }

    PseudoTerminal line;
    CSimulatedRobot robot{2};
    std::string wire;
    std::function<bool(const std::string&)> stallWhen;
    std::function<void(CSimulatedRobot&)> stall;
    std::atomic<bool> stalled = false;
    std::function<void(CSimulatedRobot&)> afterSignal;
    std::atomic<bool> signalled = false;
    std::atomic<std::chrono::milliseconds> lag{};
};

struct OverATerminal : testing::Test, TerminalRobot {
    using TerminalRobot::Run;
};

int Occurrences(const std::string& text, const std::string& part) {
    int count = 0;
    for (std::size_t at = text.find(part); at != text.npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// Whether the command has gone out so many times.
std::function<bool(const std::string&)> Sent(const std::string& command, int times = 1) {
    return [=](const std::string& wire) { return Occurrences(wire, command) >= times; };
}

constexpr int kBusyQueries = 5;

// The robot stays busy with the command that it has, until it is given another.
void StayBusy(CSimulatedRobot& robot) { robot.SetBusyQueries(INT32_MAX); }
void NoLongerBusy(CSimulatedRobot& robot) { robot.SetBusyQueries(0); }
// The arm and the printer are done with what they had begun.
void FallSilent(CSimulatedRobot& robot) { robot.Mute(INT32_MAX); }
// A printer finishes the label that it has begun, some status queries after the signal: the disc
// may leave it only then.
void FinishTheLabel(CSimulatedRobot& robot) { robot.KeepPrinterBusy(kBusyQueries); }

TEST(RobotCommands, AnInterruptStopsAJobWhereverItWaits) {
    struct Row {
        std::string name;
        std::vector<std::string> arguments;
        std::function<bool(const std::string&)> stallWhen;
        std::function<void(CSimulatedRobot&)> stall;
        std::string shown;  // On either stream; empty for when the robot has stalled.
        std::vector<int> signals;
        std::vector<int> statuses;
        std::string lastLine;
        std::vector<std::string> before = {"env", "--default-signal"};
        // So that the moves that take the job's discs out do not wait for the stalled work.
        std::function<void(CSimulatedRobot&)> afterSignal = NoLongerBusy;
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
              FinishTheLabel},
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
        const std::jthread farEnd = robot.FarEnd();

        std::vector<std::string> arguments = robot.WithPort(row.arguments);
        arguments.insert(arguments.begin(), "robot");
        std::vector<std::string> command = row.before;
        for (const std::string& word : BuiltProgram("veskhost", arguments)) {
            command.push_back(word);
        }
        const auto ready = [&](const CommandResult& sofar) {
            const bool there = row.shown.empty()
                                   ? robot.stalled.load()
                                   : (sofar.out + sofar.err).find(row.shown) != std::string::npos;
            if (there) robot.signalled = true;
            return there;
        };
        const CommandResult result =
            RunAndSignal(command, keyboard.Device(), ready, row.signals, std::chrono::seconds(60));
        EXPECT_THAT(row.statuses, testing::Contains(result.status)) << result.err;
        EXPECT_THAT(result.err, testing::EndsWith(row.lastLine + "\n")) << result.out;
        // A job says at once that it stops.
        EXPECT_EQ(Occurrences(result.err, "veskhost: "), row.arguments.front() == "run" ? 2 : 1);
    }
}

// The moves on the wire, in order, without the cancel.
std::vector<std::string> MovesOn(const std::string& wire) {
    std::vector<std::string> moves;
    for (std::size_t at = 0; at < wire.size();) {
        const std::string_view rest = std::string_view(wire).substr(at);
        if (rest.starts_with("SR")) {
            at += std::string_view("SRESET").size();
        } else if (rest.starts_with('S')) {
            at += 2;
        } else if (rest.starts_with('M')) {
            if (rest.substr(0, 3) != "MXX") moves.emplace_back(rest.substr(0, 3));
            at += 3;
        } else {
            ++at;
        }
    }
    return moves;
}

// The first move that each "move" line of veskhost's output stands for.
std::vector<std::string> MovesShownIn(const std::string& out) {
    const std::map<std::string, char> letters = {{"input tray", 'I'},
                                                 {"recorder", 'R'},
                                                 {"output tray", 'O'},
                                                 {"printer", 'P'},
                                                 {"waste bin", 'J'}};
    std::vector<std::string> moves;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with("move   ")) continue;
        const std::size_t arrow = line.find(" -> ");
        const char from = letters.at(line.substr(7, arrow - 7));
        const char to = letters.at(line.substr(arrow + 4));
        // A blank goes back into the input tray over the output tray.
        moves.push_back({'M', from, from == 'R' && to == 'I' ? 'O' : to});
    }
    return moves;
}

// Whether each of the shown moves went out on the wire, in their order.
bool AreAllSent(const std::vector<std::string>& shown, const std::vector<std::string>& sent) {
    auto next = sent.begin();
    for (const std::string& move : shown) {
        next = std::find(next, sent.end(), move);
        if (next == sent.end()) return false;
        ++next;
    }
    return true;
}

// A stop of `robot run`, and what it leaves in the robot's places.
struct StopRow {
    std::string name;
    std::vector<std::string> arguments;
    std::function<bool(const std::string&)> stallWhen;
    std::function<void(CSimulatedRobot&)> stall;
    std::function<void(CSimulatedRobot&)> afterSignal;
    std::string shown;  // Once veskhost has written it, the signal is sent; empty for the stall.
    int signal;
    std::string stoppedAt;
    std::map<char, std::vector<int>> discs;  // Places that are not listed must be empty.
    // What the user does before the next run, if anything.
    std::function<void(CSimulatedRobot&)> byHand = nullptr;
    std::chrono::milliseconds lag{};  // Of the answers from the stall on.
};

void PrintTo(const StopRow& row, std::ostream* out) { *out << row.name; }

constexpr char kQuestion[] = "Type y to go on";
void BusyForAWhile(CSimulatedRobot& robot) { robot.SetBusyQueries(kBusyQueries); }
void PrintForAWhile(CSimulatedRobot& robot) { robot.KeepPrinterBusy(INT32_MAX); }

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
    const bool asks = row.shown == kQuestion;
    PseudoTerminal keyboard;
    CommandResult first;
    {
        const std::jthread farEnd = robot.FarEnd();
        std::vector<std::string> arguments = robot.WithPort(row.arguments);
        arguments.insert(arguments.begin(), "robot");
        const auto ready = [&](const CommandResult& sofar) {
            const bool there = row.shown.empty() ? robot.stalled.load()
                                                 : sofar.err.find(row.shown) != std::string::npos ||
                                                       sofar.out.find(row.shown) != sofar.out.npos;
            // Before the signal, so that the robot cannot read a byte that the stopped driver
            // writes before it has changed.
            if (there) robot.signalled = true;
            return there;
        };
        first = RunAndSignal(BuiltProgram("veskhost", arguments), keyboard.Device(), ready,
                             {row.signal}, std::chrono::seconds(60));
    }
    EXPECT_EQ(first.status, 128 + row.signal) << first.err;
    EXPECT_THAT(first.err, testing::EndsWith("veskhost: interrupted; the job stopped at disc " +
                                             row.stoppedAt + "\n"));
    EXPECT_EQ(Occurrences(first.err, "veskhost: "), 2) << first.err;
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
    robot.afterSignal = nullptr;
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
                BusyForAWhile,
                NoLongerBusy,
                "",
                SIGINT,
                "1 of 1",
                {{'I', {2, 1}}}},
        StopRow{"a busy MIP",
                {"run", "--print", "before"},
                Sent("MIP"),
                BusyForAWhile,
                NoLongerBusy,
                "",
                SIGTERM,
                "1 of 1",
                {{'I', {2}}, {'J', {1}}}},
        StopRow{"a busy MPR",
                {"run", "--print", "before"},
                Sent("MPR"),
                BusyForAWhile,
                NoLongerBusy,
                "",
                SIGHUP,
                "1 of 1",
                {{'I', {2}}, {'J', {1}}}},
        StopRow{"a busy MRP",
                {"run", "--print", "after"},
                Sent("MRP"),
                BusyForAWhile,
                NoLongerBusy,
                "",
                SIGINT,
                "1 of 1",
                {{'I', {2}}, {'J', {1}}}},
        StopRow{"a busy MRO",
                {"run"},
                Sent("MRO"),
                BusyForAWhile,
                NoLongerBusy,
                "",
                SIGTERM,
                "1 of 1",
                {{'I', {2}}, {'O', {1}}}},
        StopRow{"a busy MPO",
                {"run", "--print", "after"},
                Sent("MPO"),
                BusyForAWhile,
                NoLongerBusy,
                "",
                SIGHUP,
                "1 of 1",
                {{'I', {2}}, {'O', {1}}}},
        StopRow{"a label before burning",
                {"run", "--discs", "2", "--print", "before"},
                Sent("MIP"),
                PrintForAWhile,
                FinishTheLabel,
                "label  disc 1",
                SIGINT,
                "1 of 2",
                {{'I', {2}}, {'J', {1}}}},
        StopRow{"a label after burning, while the next disc burns",
                {"run", "--discs", "2", "--print", "after"},
                Sent("MRP"),
                PrintForAWhile,
                FinishTheLabel,
                "burn   disc 2",
                SIGTERM,
                "2 of 2",
                {{'O', {1}}, {'J', {2}}}},
        StopRow{"the label of the last disc, printed beside the job",
                {"run", "--discs", "2", "--print", "after"},
                Sent("MRP", 2),
                PrintForAWhile,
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
                kQuestion,
                SIGINT,
                "1 of 1; a disc may still lie in the recorder: take it out before the next job",
                {{'I', {2}}, {'R', {1}}},
                [](CSimulatedRobot& robot) { EXPECT_TRUE(robot.MoveByHand('R', 'O')); }},
        StopRow{"a line whose answers come 5 s late",
                {"run"},
                Sent("MIR"),
                [](CSimulatedRobot&) {},
                nullptr,
                "",
                SIGTERM,
                "1 of 1",
                {{'I', {2, 1}}},
                nullptr,
                std::chrono::seconds(5)}),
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

TEST_F(OverATerminal, AJamOfTheLastLabelledDiscFailsTheJobWhenNobodyCanBeAsked) {
    robot.Jam("MPO");
    const CommandResult result = Run({"run", "--print", "after"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "veskhost: " + line.Device() +
                              ": a label of the job failed: Move error while moving medium "
                              "from printer to output tray; a disc may still lie in the "
                              "printer: take it out before the next job\n");
}

TEST_F(OverATerminal, TheUserIsAskedAndObeyed) {
    PseudoTerminal keyboard;
    keyboard.Send("y\nn\n");
    const CommandResult result = Run({"run", "--discs", "3"}, keyboard.Device());
    EXPECT_EQ(result.status, 1);
    // The robot reports the empty tray until it is reset, also once the user has said no.
    EXPECT_THAT(wire, testing::EndsWith("SIMROSI"
                                        "SIMIRSI"
                                        "  SRESETSI"
                                        "SIMIRSI"
                                        "  SRESETSI"));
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
             {{}, 2, "veskhost robot needs a subcommand: list, firmware or run"}}) {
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
