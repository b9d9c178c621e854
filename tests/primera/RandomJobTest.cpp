// Each seed is one random job on a random line and robot, with a random user and host, ended as
// veskhost ends a job. Whatever happens, the promises that the README makes for a job hold.
//
// VESK_ROBOT_SEEDS=N runs N seeds in place of the few that CI runs, from VESK_ROBOT_SEED_START on.
// VESK_ROBOT_DEBUG=1 shows what each job sent, asked and told the host.

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <random>
#include <thread>

#include <gtest/gtest-spi.h>

#include "primera/LateLine.h"

namespace vesk::test {
namespace {

using testing::Contains;
using testing::IsEmpty;
using testing::Not;

constexpr unsigned kSeedsInCI = 300;

unsigned FromEnvironment(const char* name, unsigned otherwise) {
    const char* value = std::getenv(name);
    return value ? static_cast<unsigned>(std::strtoul(value, nullptr, 10)) : otherwise;
}

// The commands on the wire, without the status queries; a reset is "reset".
std::vector<std::string> CommandsOn(std::string_view wire) {
    std::vector<std::string> commands;
    while (!wire.empty()) {
        if (wire.starts_with(kResetCommand)) {
            commands.emplace_back("reset");
            wire.remove_prefix(kResetCommand.size());
        } else if (wire.starts_with(kStatusCommand)) {
            wire.remove_prefix(kStatusCommand.size());
        } else {
            commands.emplace_back(wire.substr(0, 3));
            wire.remove_prefix(std::min<std::size_t>(3, wire.size()));
        }
    }
    return commands;
}

// The robot's letter for a place that a question names.
std::optional<char> LetterOf(std::string_view name) {
    for (const auto& [letter, text] :
         std::initializer_list<std::pair<char, std::string_view>>{{'I', "input tray"},
                                                                  {'O', "output tray"},
                                                                  {'J', "waste bin"},
                                                                  {'P', "printer"},
                                                                  {'R', "recorder"}}) {
        if (name == text) return letter;
    }
    return std::nullopt;
}

// The move that a question asks the user to make by hand: "...from printer to recorder.\n...".
std::optional<std::pair<char, char>> AskedMove(const std::string& question) {
    const std::size_t from = question.find("\nfrom ");
    const std::size_t to = question.find(" to ", from);
    const std::size_t end = question.find(".\n", to);
    if (from == std::string::npos || to == std::string::npos || end == std::string::npos) {
        return std::nullopt;
    }
    const auto source = LetterOf(question.substr(from + 6, to - from - 6));
    const auto destination = LetterOf(question.substr(to + 4, end - to - 4));
    if (!source || !destination) return std::nullopt;
    return std::pair{*source, *destination};
}

// Lets the host's thread and the print thread run one at a time. Wherever the one that runs holds
// no lock, a draw says whether the other goes on instead, so that a seed gives one order of the
// steps of both.
class Turns {
public:
    explicit Turns(std::function<bool()> draw) : m_draw(std::move(draw)) {}

    // On the host's thread, before the print thread starts, which then waits for its first turn.
    void Begin() {
        const std::lock_guard lock(m_mutex);
        m_printThreadRuns = true;
    }
    void WaitForFirstTurn() {
        std::unique_lock lock(m_mutex);
        m_printThread = std::this_thread::get_id();
        m_changed.wait(lock, [&] { return m_printsTurn; });
    }
    // Where the calling thread may let the other go on.
    void Meet() {
        std::unique_lock lock(m_mutex);
        const bool printThread = std::this_thread::get_id() == m_printThread;
        if (!m_printThreadRuns || printThread != m_printsTurn || !m_draw()) return;
        m_printsTurn = !printThread;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return m_printsTurn == printThread; });
    }
    // On the print thread once its entry has returned, or on the host's if it did not start.
    void End() {
        {
            const std::lock_guard lock(m_mutex);
            m_printThreadRuns = false;
            m_printsTurn = false;
        }
        m_changed.notify_all();
    }

private:
    const std::function<bool()> m_draw;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::thread::id m_printThread;
    bool m_printThreadRuns = false;
    bool m_printsTurn = false;
};

// A print thread that takes its turns, and has ended once it has given up its last.
class TurnTakingThread final : public IRoboThread {
public:
    TurnTakingThread(Turns& turns, Entry entry, void* argument)
        : m_turns(turns), m_entry(entry), m_argument(argument) {}

    static int Run(void* self) {
        auto& thread = *static_cast<TurnTakingThread*>(self);
        thread.m_turns.WaitForFirstTurn();
        thread.m_exitCode = thread.m_entry(thread.m_argument);
        thread.m_ended = true;
        thread.m_turns.End();
        return thread.m_exitCode;
    }
    void Start(IRoboThread* thread) { m_thread.reset(thread); }

    int GetExitCode(int* exitCode) override {
        if (!m_ended) return 0;
        *exitCode = m_exitCode;
        return 1;
    }
    void Release() override {
        // The thread itself may take a moment longer to end.
        for (int exitCode = 0; !m_thread->GetExitCode(&exitCode);) std::this_thread::yield();
        delete this;
    }

private:
    Turns& m_turns;
    const Entry m_entry;
    void* const m_argument;
    std::atomic<bool> m_ended = false;
    int m_exitCode = 1;
    RoboPtr<IRoboThread> m_thread;
};

struct TurnTakingNode : ScriptedNode {
    TurnTakingNode(TappedPort& port, CSimulatedRobot& robot, IClock& clock, Turns& turns)
        : ScriptedNode(port, robot, clock), turns(turns) {
        onLockFree = [this] { this->turns.Meet(); };
    }

    IRoboThread* CreateThread(IRoboThread::Entry entry, void* argument) override {
        auto thread = std::make_unique<TurnTakingThread>(turns, entry, argument);
        turns.Begin();
        IRoboThread* started = ScriptedNode::CreateThread(TurnTakingThread::Run, thread.get());
        if (!started) {
            turns.End();
            return nullptr;
        }
        thread->Start(started);
        return thread.release();
    }

    Turns& turns;
};

class RandomJob {
public:
    // Failures so far go to `results`.
    RandomJob(unsigned seed, const testing::TestPartResultArray& results)
        : m_random(seed), m_results(results) {}

    void Run() {
        Draw();
        node.line = &line;
        node.RequestLabels(m_shape != kNoLabels);
        if (m_shape == kBefore) node.SetIntSetting("PrintBeforeBurn", 1);
        if (m_shape == kAfter) node.SetIntSetting("Parallelize", 0);
        node.aborted = [this] { return IsAborting(); };
        node.onLabel = [this] { return PrintLabel(); };
        node.replies.assign(kReplies, [this] { return Answer(); });
        node.hasWindows = m_canAsk;
        line.vary = [this](LateLine::Delivery& delivery) { Vary(delivery); };
        robot.SetBusyQueries(m_busyQueries);
        if (!m_jam.empty()) robot.Jam(m_jam);
        driver = std::make_unique<CPrimeraComposerDriver>(&node, kCurrentRoboInterface);
        SCOPED_TRACE(Description());

        const bool done = RunAsVeskhost();
        // A question that cannot be asked counts as cancelled; each is logged.
        if (!m_canAsk && !node.log.empty()) m_cancelled = true;
        if (std::getenv("VESK_ROBOT_DEBUG")) {
            std::string all;
            for (const std::string& command : CommandsOn(port.wire)) all += command + " ";
            std::cerr << "done " << done << ": " << all << "\n" << Discs() << "\n";
            for (const std::string& question : node.questions)
                std::cerr << "? " << question << "\n";
            for (const std::string& event : node.events) std::cerr << event << ", ";
            std::cerr << "\n";
        }
        CheckTheJob(done);
        if (m_results.size() == 0 && !m_cancelled) RunACleanJob();
        EXPECT_EQ(node.shown, 0);
        EXPECT_FALSE(port.open);
    }

private:
    enum Shape { kNoLabels, kBefore, kAfter, kAfterInParallel };

    template <typename Number>
    Number Uniform(Number low, Number high) {
        const std::lock_guard lock(m_randomMutex);
        if constexpr (std::is_integral_v<Number>) {
            return std::uniform_int_distribution<Number>(low, high)(m_random);
        } else {
            return std::uniform_real_distribution<Number>(low, high)(m_random);
        }
    }
    bool Chance(double probability) { return Uniform(0.0, 1.0) < probability; }

    void Draw() {
        m_shape = static_cast<Shape>(Uniform(0, 3));
        m_discs = Uniform(1, 3);
        m_blanks = Chance(0.2) ? Uniform(0, m_discs - 1) : m_discs;
        robot.Refill(m_blanks);
        m_busyQueries = Chance(0.3) ? Uniform(1, 4) : Chance(0.05) ? 61 : 0;
        const std::vector<std::vector<const char*>> moves = {
            {"MIR", "MRO"}, {"MIP", "MPR", "MRO"}, {"MIR", "MRP", "MPO"}, {"MIR", "MRP", "MPO"}};
        const std::vector<const char*>& ofShape = moves[m_shape];
        if (Chance(0.3)) m_jam = ofShape[Uniform<std::size_t>(0, ofShape.size() - 1)];
        for (int disc = 0; disc < kMaxDiscs; ++disc) {
            m_labelFails[disc] = Chance(0.15);
            m_labelBusy[disc] = Chance(0.2) ? 2000 : Chance(0.5) ? Uniform(0, 10) : 0;
        }
        // The line: in time, late by one lag, or by a mix, each with its mishaps.
        m_lineKind = Uniform(0, 3);
        m_lag = Uniform(0u, 600000u);
        m_mishaps = Chance(0.5) ? Uniform(0.0, 0.15) : 0.0;
        m_abortAt = Chance(0.5) ? Uniform(1, 400) : 0;
        m_abortLifted = Chance(0.7);
        m_userCancels = Chance(0.3);
        m_printerBusyElsewhere = Chance(0.1);
        m_canAsk = !Chance(0.05);
    }

    std::string Description() const {
        const char* shapes[] = {"no labels", "labels before", "labels after", "in parallel"};
        return std::string(shapes[m_shape]) + ", " + std::to_string(m_discs) + " discs of " +
               std::to_string(m_blanks) + ", busy " + std::to_string(m_busyQueries) + ", jam '" +
               m_jam + "', labels fail " + std::to_string(m_labelFails[0]) +
               std::to_string(m_labelFails[1]) + std::to_string(m_labelFails[2]) + " busy " +
               std::to_string(m_labelBusy[0]) + "/" + std::to_string(m_labelBusy[1]) + "/" +
               std::to_string(m_labelBusy[2]) + ", line " + std::to_string(m_lineKind) + " lag " +
               std::to_string(m_lag) + " mishaps " + std::to_string(m_mishaps) + ", abort at " +
               std::to_string(m_abortAt) + (m_abortLifted ? " lifted" : " held") +
               (m_userCancels ? ", user cancels" : ", user moves by hand") +
               (m_printerBusyElsewhere ? ", printer busy elsewhere" : "") +
               (m_canAsk ? "" : ", nobody to ask");
    }

    void Vary(LateLine::Delivery& delivery) {
        if (m_clean) return;
        switch (m_lineKind) {
            case 1:
                delivery.lag = Chance(0.5) ? Uniform(0u, 8000u) : 0;
                break;
            case 2:
                delivery.lag = std::min(m_lag, kLatest);
                break;
            case 3:
                delivery.lag =
                    Chance(0.1) ? std::min(Uniform(0u, 600000u), kLatest) : Uniform(0u, 5000u);
                break;
            default:
                break;
        }
        if (m_printerBusyElsewhere && Chance(0.02)) robot.KeepPrinterBusy(Uniform(1, 30));
        if (!Chance(m_mishaps) || delivery.answer.empty()) return;
        switch (Uniform(0, 5)) {
            case 0:
                delivery.answer.clear();
                break;
            case 1:
                delivery.answer[Uniform<std::size_t>(0, delivery.answer.size() - 1)] = 'n';
                break;
            case 2:
                delivery.answer.erase(Uniform<std::size_t>(0, delivery.answer.size() - 1), 1);
                break;
            case 3:
                delivery.atOnce = Uniform<std::size_t>(1, delivery.answer.size() - 1);
                delivery.lag = std::min(delivery.lag + Uniform(0u, 6000u), kLatest);
                break;
            case 4:
                delivery.queries = 1;
                break;
            default:
                delivery.answer.back() = '?';
                break;
        }
    }

    // The host's, under the driver's lock.
    bool IsAborting() {
        if (m_clean) return false;
        if (m_abortAt > 0 && ++m_abortCalls == m_abortAt) m_aborting = true;
        return m_aborting;
    }

    // On whichever thread prints.
    int PrintLabel() {
        const int label = m_labels++;
        const std::vector<int> discs = robot.DiscsAt('P');
        const int disc = discs.empty() ? 0 : discs.front();
        if (m_clean) return 0;
        const int index = std::min(label, kMaxDiscs - 1);
        if (m_labelBusy[index] > 0) robot.KeepPrinterBusy(m_labelBusy[index]);
        if (m_labelFails[index]) return 1;
        const std::lock_guard lock(m_mutex);
        m_labelledOk.push_back(disc);
        return 0;
    }

    // The user's, while a question is shown, under the driver's lock.
    bool Answer() {
        const std::string& question = node.questions.back();
        if (question.starts_with("No writable disc")) {
            if (m_clean || m_userCancels) return Cancelled();
            robot.Refill(1);
            ++m_refills;
            return true;
        }
        // A user who finds the place empty has nothing left to do.
        const auto move = AskedMove(question);
        if (m_clean || m_userCancels || !move ||
            (!robot.MoveByHand(move->first, move->second) && !robot.DiscsAt(move->first).empty())) {
            if (move && move->second == 'O' && question.starts_with("Robot was busy")) {
                NoteLeftOnItsWay(move->first);
            }
            return Cancelled();
        }
        return true;
    }
    // The robot goes on with a move that keeps it busy past the minute that the driver gives it,
    // and a user who cancels the question leaves the disc to it, on its way to the output tray that
    // the question named.
    void NoteLeftOnItsWay(char from) {
        const std::vector<int> output = robot.DiscsAt('O');
        if (!robot.DiscsAt(from).empty() || output.empty()) return;
        const std::lock_guard lock(m_mutex);
        m_leftOnItsWay.push_back(output.back());
    }
    bool Cancelled() {
        m_cancelled = true;
        return false;
    }

    // As veskhost runs a job, and ends it after a failure or the host's abort.
    bool RunAsVeskhost() {
        if (!driver->InitBurn()) {
            if (m_abortLifted) m_aborting = false;
            return false;
        }
        enum { kNone, kLoading, kBurned, kOut } last = kNone;
        int done = 0;
        for (; done < m_discs; ++done) {
            if (m_aborting || !driver->PreBurn()) break;
            last = kLoading;
            if (!driver->InsertCD() || m_aborting) break;
            const std::vector<int> inRecorder = robot.DiscsAt('R');
            if (inRecorder.size() == 1) {
                const std::lock_guard lock(m_mutex);
                m_burned.push_back(inRecorder.front());
            }
            last = kBurned;
            if (!driver->PostBurnOK()) break;
            last = kOut;
        }
        const bool labelFailed = !driver->ExitBurn() && m_shape >= kAfter;
        if (done == m_discs && !labelFailed) return true;

        const bool interrupted = m_aborting;
        if (interrupted && m_abortLifted) m_aborting = false;
        if (interrupted) {
            if (last == kLoading) driver->RemoveUntouchedCD();
            if (last == kBurned && m_shape >= kAfter) {
                NoteFailedByHost();
                driver->PostBurnFAILURE();
            }
            driver->ExitBurn();
        }
        driver->CleanUp();
        return false;
    }

    // The host's word holds for a disc that the driver still has.
    void NoteFailedByHost() {
        const std::vector<int> inRecorder = robot.DiscsAt('R');
        const std::lock_guard lock(m_mutex);
        if (!m_burned.empty() && std::ranges::count(inRecorder, m_burned.back()) > 0) {
            m_failedByHost.push_back(m_burned.back());
        }
    }

    bool IsFinished(int disc) {
        const std::lock_guard lock(m_mutex);
        return std::ranges::count(m_burned, disc) > 0 &&
               std::ranges::count(m_failedByHost, disc) == 0 &&
               (m_shape < kAfter || std::ranges::count(m_labelledOk, disc) > 0);
    }

    void CheckTheJob(bool done) {
        SCOPED_TRACE("Discs at the end: " + Discs());
        ExpectNoMoveTwice(port.wire);
        if (done) {
            EXPECT_THAT(robot.DiscsAt('R'), IsEmpty());
            EXPECT_THAT(robot.DiscsAt('P'), IsEmpty());
            EXPECT_FALSE(robot.HasError());
            for (const int disc : m_burned) {
                if (IsFinished(disc)) {
                    EXPECT_THAT(robot.DiscsAt('O'), Contains(disc)) << disc;
                }
            }
        }
        for (int disc = 1; disc <= m_blanks + m_refills; ++disc) {
            if (IsFinished(disc)) {
                EXPECT_THAT(robot.DiscsAt('J'), Not(Contains(disc))) << "finished " << disc;
            } else if (std::ranges::count(m_leftOnItsWay, disc) == 0) {
                EXPECT_THAT(robot.DiscsAt('O'), Not(Contains(disc))) << "unfinished " << disc;
            }
        }
    }

    // On a line that has caught up, and a robot without faults.
    void RunACleanJob() {
        m_clean = true;
        m_aborting = false;
        robot.SetBusyQueries(0);
        robot.KeepPrinterBusy(0);
        robot.Jam("");
        node.hasWindows = true;
        // The print thread's clock may be ahead of this one's.
        const std::uint32_t now = clock.GetTickCount();
        clock.Sleep(std::max(line.LastArrival(), now) - now + kCatchUp);
        robot.Refill(1);
        const std::size_t questions = node.questions.size();
        const std::size_t wire = port.wire.size();
        EXPECT_TRUE(driver->InitBurn());
        EXPECT_TRUE(driver->PreBurn() && driver->InsertCD());
        const std::vector<int> loaded = robot.DiscsAt('R');
        EXPECT_TRUE(driver->PostBurnOK());
        driver->ExitBurn();
        driver.reset();
        SCOPED_TRACE("Discs after a clean job: " + Discs());
        EXPECT_EQ(node.questions.size(), questions);
        EXPECT_THAT(robot.DiscsAt('R'), IsEmpty());
        EXPECT_THAT(robot.DiscsAt('P'), IsEmpty());
        EXPECT_THAT(robot.DiscsAt('X'), IsEmpty());
        // The refill, or a blank that the job gave back.
        ASSERT_EQ(loaded.size(), 1u);
        EXPECT_THAT(robot.DiscsAt('O'), Contains(loaded.front()));
        ExpectNoMoveTwice(port.wire.substr(wire));
    }

    // A move that follows the same one with nothing but status queries between is sent again. A
    // reset may go out again, and CleanUp sweeps the printer whether or not the disc has left it.
    static void ExpectNoMoveTwice(std::string_view wire) {
        const std::vector<std::string> commands = CommandsOn(wire);
        const auto twice =
            std::ranges::adjacent_find(commands, [](const std::string& a, const std::string& b) {
                return a == b && a != "reset" && a != "MPJ";
            });
        EXPECT_EQ(twice, commands.end()) << "Sent twice: " << *twice;
    }

    std::string Discs() const {
        std::string text;
        for (const char place : std::string("IRPXOJ")) {
            const std::vector<int> discs = robot.DiscsAt(place);
            if (!discs.empty()) text += (text.empty() ? "" : " ") + std::string{place};
            for (const int disc : discs) text += std::to_string(disc);
        }
        return text;
    }

    // Some seconds within the longest that the driver waits for anything, 50 resets of 10.5 s. No
    // answer says to which query it belongs, so the driver would take one that came later for an
    // answer to a later query.
    static constexpr std::uint32_t kLatest = 520000;
    static constexpr int kMaxDiscs = 3;
    static constexpr int kReplies = 40;
    static constexpr std::uint32_t kCatchUp = 1200000;

    std::mutex m_randomMutex;
    std::mt19937 m_random;
    const testing::TestPartResultArray& m_results;

    CVirtualClock clock;
    CSimulatedRobot robot{0};
    TappedPort port{robot, clock};
    Turns turns{[this] { return Chance(0.5); }};
    TurnTakingNode node{port, robot, clock, turns};
    LateLine line{port, clock};
    std::unique_ptr<CPrimeraComposerDriver> driver;

    Shape m_shape = kNoLabels;
    int m_discs = 1;
    int m_blanks = 1;
    int m_busyQueries = 0;
    std::string m_jam;
    bool m_labelFails[kMaxDiscs] = {};
    int m_labelBusy[kMaxDiscs] = {};
    int m_lineKind = 0;
    std::uint32_t m_lag = 0;
    double m_mishaps = 0;
    int m_abortAt = 0;
    bool m_abortLifted = true;
    bool m_userCancels = false;
    bool m_printerBusyElsewhere = false;
    bool m_canAsk = true;

    std::atomic<bool> m_clean = false;
    std::atomic<bool> m_aborting = false;
    std::atomic<int> m_abortCalls = 0;
    std::atomic<int> m_labels = 0;
    std::atomic<bool> m_cancelled = false;
    std::atomic<int> m_refills = 0;
    std::mutex m_mutex;  // For the four that follow.
    std::vector<int> m_burned;
    std::vector<int> m_failedByHost;
    std::vector<int> m_labelledOk;
    std::vector<int> m_leftOnItsWay;
};

// What the job of the seed failed on, with the place of each failure; empty if it kept every
// promise.
std::string FailuresOf(unsigned seed) {
    testing::TestPartResultArray results;
    {
        const testing::ScopedFakeTestPartResultReporter reporter(
            testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &results);
        RandomJob(seed, results).Run();
    }
    std::string failures;
    for (int index = 0; index < results.size(); ++index) {
        const testing::TestPartResult& result = results.GetTestPartResult(index);
        failures += std::string(result.file_name() ? result.file_name() : "") + ":" +
                    std::to_string(result.line_number()) + ": " + result.message() + "\n";
    }
    return failures;
}

TEST(RandomJobs, KeepTheRobotsPromises) {
    constexpr int kShownSeeds = 5;
    const unsigned start = FromEnvironment("VESK_ROBOT_SEED_START", 0);
    const unsigned seeds = FromEnvironment("VESK_ROBOT_SEEDS", kSeedsInCI);
    std::vector<unsigned> failing;
    for (unsigned seed = start; seed < start + seeds; ++seed) {
        const std::string failures = FailuresOf(seed);
        if (failures.empty()) continue;
        failing.push_back(seed);
        if (failing.size() <= kShownSeeds) ADD_FAILURE() << "seed " << seed << ":\n" << failures;
    }
    EXPECT_THAT(failing, IsEmpty()) << failing.size() << " of " << seeds << " seeds failed";
}

// Seeds beyond those that CI runs that have failed, each a test of its own.
constexpr unsigned kSeedsThatFailed[] = {
    21794,  59556,  133934, 218458,  // An untouched blank left in the output tray.
    39349,  208050,                  // A move sent twice.
    38128,  60133,  92017,           // A blank left in the output tray on a line that lost a byte.
    205357,                          // A blank on its way out with the robot busy past its minute.
    642990,                          // A move sent twice after an answer later than any.
    951223,                          // A blank left in the output tray on a line long silent.
};

class SeedThatFailed : public testing::TestWithParam<unsigned> {};

TEST_P(SeedThatFailed, KeepsTheRobotsPromises) { EXPECT_EQ(FailuresOf(GetParam()), ""); }

INSTANTIATE_TEST_SUITE_P(RandomJob, SeedThatFailed, testing::ValuesIn(kSeedsThatFailed),
                         [](const auto& info) { return std::to_string(info.param); });

}  // namespace
}  // namespace vesk::test
