// Seeded random jobs of veskhost on the pseudo-terminal robot, which keeps its discs from one
// process to the next. Each is stopped by a signal at one of its waits, held there until veskhost
// has noted the signal; then a second process burns on the same robot and the same line.
//
// VESK_ROBOT_SEEDS=N runs N seeds from VESK_ROBOT_SEED_START, 0 by default. A failure names its
// seed and its job.

#include <gmock/gmock.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "host/robot/TerminalRobot.h"

namespace vesk::test {
namespace {

using namespace std::chrono_literals;

enum class Labels { kNone, kBefore, kAfter };
// Where the signal comes: while the robot is busy with a move, while a label prints, or while a
// question about a jam or a refill waits for the user.
enum class Wait { kMove, kLabel, kJam, kRefill };

struct Job {
    unsigned seed = 0;
    int discs = 1;
    Labels labels = Labels::kNone;
    int blanks = 1;    // Fewer than the discs ask for a refill.
    std::string jam;   // A move that jams once, if any.
    int busyQueries;   // Of every reset and move.
    int labelQueries;  // Of the printer, after each label.
    std::chrono::milliseconds lag{};
    Wait wait = Wait::kMove;
    int nth = 1;  // Of the moves, or of the labels.
    std::vector<int> signals;
    std::chrono::milliseconds apart{};
};

const char* const kLabelOptions[] = {nullptr, "before", "after"};

std::vector<std::string> MovesOfADisc(Labels labels) {
    switch (labels) {
        case Labels::kNone:
            return {"MIR", "MRO"};
        case Labels::kBefore:
            return {"MIP", "MPR", "MRO"};
        case Labels::kAfter:
            return {"MIR", "MRP", "MPO"};
    }
    return {};
}

std::string Describe(const Job& job) {
    const char* waits[] = {"a busy move", "a label", "the question of a jam",
                           "the question of a refill"};
    std::ostringstream text;
    text << "seed " << job.seed << ": " << job.discs << " discs, labels "
         << (kLabelOptions[int(job.labels)] ? kLabelOptions[int(job.labels)] : "none") << ", "
         << job.blanks << " blanks, jam '" << job.jam << "', busy " << job.busyQueries
         << " and label " << job.labelQueries << " queries, lag " << job.lag.count()
         << " ms; signals";
    for (const int signal : job.signals) text << ' ' << signal;
    text << " " << job.apart.count() << " ms apart at " << waits[int(job.wait)] << " #" << job.nth;
    return text.str();
}

Job RandomJob(unsigned seed) {
    std::mt19937 random(seed);
    const auto pick = [&](int low, int high) {
        return std::uniform_int_distribution(low, high)(random);
    };
    Job job;
    job.seed = seed;
    job.discs = pick(1, 3);
    job.labels = static_cast<Labels>(pick(0, 2));
    const bool refill = pick(0, 3) == 0;
    job.blanks = refill ? job.discs - 1 : job.discs;
    const std::vector<std::string> moves = MovesOfADisc(job.labels);
    if (pick(0, 3) == 0) job.jam = moves[pick(0, int(moves.size()) - 1)];
    job.busyQueries = pick(0, 2);
    job.labelQueries = pick(0, 4);
    const std::chrono::milliseconds lags[] = {0ms, 0ms, 50ms, 400ms, 1200ms, 3000ms};
    job.lag = lags[pick(0, int(std::size(lags)) - 1)];

    std::vector<Wait> waits = {Wait::kMove};
    if (job.labels != Labels::kNone) waits.push_back(Wait::kLabel);
    if (!job.jam.empty()) waits.push_back(Wait::kJam);
    if (refill) waits.push_back(Wait::kRefill);
    job.wait = waits[pick(0, int(waits.size()) - 1)];
    job.nth = job.wait == Wait::kMove    ? pick(1, job.discs * int(moves.size()))
              : job.wait == Wait::kLabel ? pick(1, job.discs)
                                         : 1;
    const int signals[] = {SIGINT, SIGTERM, SIGHUP};
    job.signals = {signals[pick(0, 2)]};
    if (pick(0, 3) == 0) job.signals.push_back(signals[pick(0, 2)]);
    job.apart = std::chrono::milliseconds(pick(10, 300));
    return job;
}

constexpr char kQuestion[] = "Type y to go on";
const std::string kStoppingLine =
    "veskhost: stopping; the job's discs are being taken out of the robot, and a second signal "
    "leaves them where they are\n";
// A label is given a minute, and a robot that stays silent while its discs are taken out 10 s;
// a late line adds the lateness of each answer that the take-out waits for.
constexpr auto kMostAfterASignal = 70s;
constexpr auto kMostAfterASecondSignal = 5s;

char LetterOf(const std::string& place) {
    const std::map<std::string, char> letters = {{"input tray", 'I'},
                                                 {"recorder", 'R'},
                                                 {"output tray", 'O'},
                                                 {"printer", 'P'},
                                                 {"waste bin", 'J'}};
    const auto found = letters.find(place);
    return found != letters.end() ? found->second : '?';
}

std::string LastLine(std::string text) {
    if (text.ends_with('\n')) text.pop_back();
    return text.substr(text.rfind('\n') + 1);
}

// The places that the last line names as possibly holding a disc.
struct Named {
    bool recorder = false;
    bool printer = false;
};

Named NamedIn(const std::string& line) {
    if (line.ends_with("; discs may still lie in the recorder and the printer: take them out "
                       "before the next job")) {
        return {true, true};
    }
    if (line.ends_with("; a disc may still lie in the recorder: take it out before the next job")) {
        return {true, false};
    }
    if (line.ends_with("; a disc may still lie in the printer: take it out before the next job")) {
        return {false, true};
    }
    return {};
}

// The user at the keyboard and the printer's end of each label, as the test sees what veskhost
// writes. Until the signal, the user does by hand what a question asks and confirms it, unless the
// signal is to come at that question; each label ends once veskhost has shown it, unless the
// signal is to come while it prints.
class User {
public:
    User(const Job& job, TerminalRobot& robot, PseudoTerminal& keyboard)
        : m_job(job), m_robot(robot), m_keyboard(keyboard) {}

    void Observe(const CommandResult& sofar, bool signalled) {
        for (std::size_t at; (at = sofar.err.find(kQuestion, m_questionsFrom)) != sofar.err.npos;) {
            const std::string question = sofar.err.substr(m_questionsFrom, at - m_questionsFrom);
            m_questionsFrom = at + 1;
            ++m_questions;
            if (!signalled && !IsTheWait(question)) Answer(question);
        }
        for (std::size_t at;
             (at = sofar.out.find("label  disc", m_labelsFrom)) != sofar.out.npos;) {
            m_labelsFrom = at + 1;
            ++m_labels;
            if (m_job.wait != Wait::kLabel || m_labels != m_job.nth) EndLabel();
        }
    }

    // Whether the wait has come.
    bool AtTheWait() const {
        switch (m_job.wait) {
            case Wait::kMove:
                return m_robot.stalled;
            case Wait::kLabel:
                return m_labels >= m_job.nth;
            case Wait::kJam:
            case Wait::kRefill:
                return m_atTheQuestion;
        }
        return false;
    }

    void EndLabel() { m_robot.robot.KeepPrinterBusy(m_job.labelQueries); }

private:
    bool IsTheWait(const std::string& question) {
        const bool refill = question.find("refill") != std::string::npos;
        if ((m_job.wait == Wait::kRefill && refill) ||
            (m_job.wait == Wait::kJam && !refill && !m_atTheQuestion)) {
            m_atTheQuestion = true;
        }
        return m_atTheQuestion;
    }

    void Answer(const std::string& question) {
        if (question.find("refill") != std::string::npos) {
            m_robot.robot.Refill(m_job.discs);
            return m_keyboard.Send("y\n");
        }
        // "Move error while moving disc\nfrom recorder to output tray.\n..."
        const std::size_t from = question.rfind("\nfrom ");
        const std::size_t to = question.find(" to ", from);
        const std::size_t end = question.find('.', to);
        const bool moved =
            from != std::string::npos && to != std::string::npos && end != std::string::npos &&
            m_robot.robot.MoveByHand(LetterOf(question.substr(from + 6, to - from - 6)),
                                     LetterOf(question.substr(to + 4, end - to - 4)));
        m_keyboard.Send(moved ? "y\n" : "n\n");
    }

    const Job& m_job;
    TerminalRobot& m_robot;
    PseudoTerminal& m_keyboard;
    std::size_t m_questionsFrom = 0;
    std::size_t m_labelsFrom = 0;
    int m_questions = 0;
    int m_labels = 0;
    bool m_atTheQuestion = false;
};

// The moves on the wire that are complete.
std::vector<std::string> CompleteMovesOn(const std::string& wire) {
    std::vector<std::string> moves = MovesOn(wire);
    if (!moves.empty() && moves.back().size() < 3) moves.pop_back();
    return moves;
}

void RunSeed(unsigned seed) {
    const Job job = RandomJob(seed);
    SCOPED_TRACE(Describe(job));
    TerminalRobot robot(job.blanks);
    robot.robot.SetBusyQueries(job.busyQueries);
    if (!job.jam.empty()) robot.robot.Jam(job.jam);
    robot.lag = job.lag;
    // In the first process, the printer is busy with each label until the user lets it end.
    std::atomic<bool> firstProcess = true;
    std::size_t movesSeen = 0;
    robot.beforeReading = [&](const std::string& wire, CSimulatedRobot& stalled) {
        const std::vector<std::string> moves = CompleteMovesOn(wire);
        for (; movesSeen < moves.size(); ++movesSeen) {
            if (firstProcess && moves[movesSeen][2] == 'P') stalled.KeepPrinterBusy(INT32_MAX);
        }
    };
    robot.stallWhen = [&](const std::string& wire) {
        return firstProcess && job.wait == Wait::kMove &&
               int(CompleteMovesOn(wire).size()) >= job.nth;
    };
    // The robot stays busy with the move until veskhost gives it another command.
    robot.stall = [](CSimulatedRobot& stalled) { stalled.SetBusyQueries(INT32_MAX); };
    robot.afterSignal = [&](CSimulatedRobot& stalled) { stalled.SetBusyQueries(job.busyQueries); };
    PseudoTerminal keyboard;
    User user(job, robot, keyboard);
    robot.onceNoted = [&](CSimulatedRobot&) {
        if (job.wait == Wait::kLabel) user.EndLabel();
    };
    const std::jthread farEnd = robot.FarEnd();

    std::vector<std::string> arguments = {"robot", "run", "--discs", std::to_string(job.discs)};
    if (const char* labels = kLabelOptions[int(job.labels)]) {
        arguments.insert(arguments.end(), {"--print", labels});
    }
    bool signalled = false;
    std::size_t wireAtSignal = 0;
    const SignalledResult first = RunAndSignal(
        BuiltProgram("veskhost", robot.WithPort(arguments)), keyboard.Device(),
        {.ready =
             [&](const CommandResult&) {
                 signalled = user.AtTheWait();
                 if (signalled) robot.signalled = true;
                 if (signalled) wireAtSignal = robot.WireSoFar().size();
                 return signalled;
             },
         .signals = job.signals,
         .apart = job.apart,
         .onNoted = [&] { robot.noted = true; },
         .observe = [&](const CommandResult& sofar, pid_t) { user.Observe(sofar, signalled); },
         .patience = 100s});

    const std::string last = LastLine(first.err);
    const Named named = NamedIn(last);
    const bool inRecorder = !robot.robot.DiscsAt('R').empty();
    const bool inPrinter = !robot.robot.DiscsAt('P').empty();
    SCOPED_TRACE("first process: status " + std::to_string(first.status) + "\n" + first.out +
                 first.err + "\nrobot R" + (inRecorder ? "+" : "-") + " P" +
                 (inPrinter ? "+" : "-"));
    if (first.signalled) {
        EXPECT_THAT(first.err, testing::HasSubstr(kStoppingLine));
        EXPECT_GE(first.untilFirstLine.count(), 0);
        EXPECT_LE(first.untilFirstLine, 2s) << "from the signal to veskhost's first line";
        std::vector<int> statuses;
        for (const int signal : job.signals) statuses.push_back(128 + signal);
        EXPECT_THAT(statuses, testing::Contains(first.status));
        // On a late line, each answer that the take-out waits for costs its lateness on top.
        const std::string wire = robot.WireSoFar();
        const auto lateness =
            job.lag * Occurrences(wire.substr(std::min(wireAtSignal, wire.size())), "SI");
        EXPECT_LE(first.untilEnd, job.signals.size() > 1 ? job.apart + kMostAfterASecondSignal
                                                         : kMostAfterASignal + lateness);
        if (first.out.find("done   ") != std::string::npos) {
            EXPECT_EQ(last, "veskhost: interrupted; the job was done");
        }
    }
    if (first.status != 0) {
        EXPECT_TRUE(named.recorder || !inRecorder) << "a disc stays in the recorder: " << last;
        EXPECT_TRUE(named.printer || !inPrinter) << "a disc stays in the printer: " << last;
    }

    // The user empties what the last line names, and the robot is as it would be by then.
    for (const char place : {'R', 'P', 'X'}) {
        if (!robot.robot.DiscsAt(place).empty()) robot.robot.MoveByHand(place, 'J');
    }
    robot.robot.Jam("");
    robot.robot.KeepPrinterBusy(0);
    robot.robot.SetBusyQueries(job.busyQueries);
    robot.robot.Refill(1);
    firstProcess = false;
    const std::size_t firstWire = robot.WireSoFar().size();
    PseudoTerminal noOne;
    noOne.Send("n\n");
    std::vector<std::string> again = {"robot", "run"};
    if (const char* labels = kLabelOptions[int(job.labels)]) {
        again.insert(again.end(), {"--print", labels});
    }
    const SignalledResult second =
        RunAndSignal(BuiltProgram("veskhost", robot.WithPort(again)), noOne.Device(), {});
    const std::vector<std::string> moves = MovesOn(robot.WireSoFar().substr(firstWire));
    SCOPED_TRACE("second process: status " + std::to_string(second.status) + "\n" + second.out +
                 second.err + "\nmoves " + testing::PrintToString(moves));
    EXPECT_EQ(second.status, 0);
    EXPECT_THAT(second.out, testing::EndsWith("done   1 of 1\n"));
    EXPECT_THAT(second.err, testing::Not(testing::HasSubstr(kQuestion)));
    EXPECT_THAT(robot.robot.DiscsAt('R'), testing::IsEmpty());
    EXPECT_THAT(robot.robot.DiscsAt('P'), testing::IsEmpty());
    EXPECT_EQ(std::ranges::adjacent_find(moves), moves.end()) << "a move went out twice";
}

unsigned FromEnvironment(const char* name, unsigned otherwise) {
    const char* value = std::getenv(name);
    return value ? static_cast<unsigned>(std::strtoul(value, nullptr, 10)) : otherwise;
}

TEST(RandomStops, KeepTheReadmesPromises) {
    constexpr unsigned kInCI = 2;
    const unsigned start = FromEnvironment("VESK_ROBOT_SEED_START", 0);
    const unsigned seeds = FromEnvironment("VESK_ROBOT_SEEDS", kInCI);
    for (unsigned seed = start; seed < start + seeds; ++seed) RunSeed(seed);
}

// Seeds that have found a fault: a second process behind the line by one answer of the first,
// which two signals ended.
TEST(RandomStops, KeepThemWhereTheyOnceFailed) {
    for (const unsigned seed : {127U}) RunSeed(seed);
}

}  // namespace
}  // namespace vesk::test
