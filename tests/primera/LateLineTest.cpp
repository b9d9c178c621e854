#include "primera/LateLine.h"

#include <algorithm>
#include <cstddef>
#include <deque>
#include <random>
#include <utility>

namespace vesk::test {
namespace {

using testing::Combine;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;
using testing::Range;
using testing::StartsWith;

// The commands on the wire, without the status queries.
std::vector<std::string> Commands(std::string_view wire) {
    std::vector<std::string> commands;
    while (!wire.empty()) {
        const std::size_t length = wire.starts_with(kResetCommand)    ? kResetCommand.size()
                                   : wire.starts_with(kStatusCommand) ? kStatusCommand.size()
                                                                      : 3;
        const std::string_view command = wire.substr(0, length);
        if (command == kResetCommand) {
            commands.emplace_back("reset");
        } else if (command != kStatusCommand) {
            commands.emplace_back(command);
        }
        wire.remove_prefix(length);
    }
    return commands;
}

// What a job on a line comes to: done; refused before any move; or either done or given up, as
// answers that come this late outlast one wait or another.
enum Outcome { kDone, kRefused, kDoneOrGivenUp };

struct Line {
    std::string name;
    std::function<void(LateLine&)> lag;
    Outcome outcome;
};

LateLine::Delivery& LagInTurn(LateLine::Delivery& delivery, std::deque<std::uint32_t>& lags) {
    delivery.lag = lags.front();
    lags.push_back(lags.front());
    lags.pop_front();
    return delivery;
}

const std::vector<Line> kLines = [] {
    constexpr char kSpoilt = 'n';
    constexpr int kAnswersSpoilt = 3;
    std::vector<Line> lines = {
        {"InTime", [](LateLine&) {}, kDone},
        {"OneQueryLate", [](LateLine& line) { line.LagByQueries(1); }, kDone},
        {"TwoAndAHalfSecondsLate", [](LateLine& line) { line.LagByTime(2500, kAlways); }, kDone},
        {"FourSecondsLate", [](LateLine& line) { line.LagByTime(4000, kAlways); }, kDone},
        {"FourPointOneSecondsLate", [](LateLine& line) { line.LagByTime(4100, kAlways); }, kDone},
        {"FiveSecondsLate", [](LateLine& line) { line.LagByTime(5000, kAlways); }, kDone},
        {"TenSecondsLate", [](LateLine& line) { line.LagByTime(10000, kAlways); }, kDone},
        {"HalfAMinuteLate", [](LateLine& line) { line.LagByTime(30000, kAlways); }, kDone},
        {"AMinuteLate", [](LateLine& line) { line.LagByTime(60000, kAlways); }, kDoneOrGivenUp},
        {"TwoHundredSecondsLate", [](LateLine& line) { line.LagByTime(200000, kAlways); },
         kDoneOrGivenUp},
        {"LateByTheLongestWait", [](LateLine& line) { line.LagByTime(525000, kAlways); },
         kDoneOrGivenUp},
        {"LateByMixedLags",
         [](LateLine& line) {
             line.vary = [lags = std::deque<std::uint32_t>{0, 4500, 7500, 7500, 4500, 4500}](
                             LateLine::Delivery& delivery) mutable { LagInTurn(delivery, lags); };
         },
         kDone},
        {"OneAnswerFiveSecondsLate", [](LateLine& line) { line.LagByTime(5000, 1); }, kDone},
        {"InLatePieces",
         [](LateLine& line) {
             line.SendOnlyAtOnce(4);
             line.LagByQueries(1);
         },
         kRefused},
        {"OneQueryLateAndEveryOtherBroken",
         [](LateLine& line) {
             line.LagByQueries(1);
             line.spoil = [odd = false](std::string& answer) mutable {
                 odd = !odd;
                 if (odd) answer.back() = '?';
             };
         },
         kDone},
    };
    // "SIMnR.I.$" after "MIR" is neither the robot's echo before the move nor after it.
    for (std::size_t place = 0; place < kResetEcho.size(); ++place) {
        for (int answer = 1; answer <= kAnswersSpoilt; ++answer) {
            lines.push_back({"EchoByte" + std::to_string(place) + "SpoiltInAnswer" +
                                 std::to_string(answer) + "AfterEachMove",
                             [place, answer](LateLine& line) {
                                 line.spoil = [&line, place, answer](std::string& bytes) {
                                     if (line.AnswersSinceMove() == answer) {
                                         bytes[offsetof(StatusAnswer, lastCommand) + place] =
                                             kSpoilt;
                                     }
                                 };
                             },
                             kDone});
        }
    }
    // A byte lost on the way leaves a short answer, after which the line must be back in step.
    for (int answer = 1; answer <= kAnswersSpoilt; ++answer) {
        lines.push_back({"AByteLostInAnswer" + std::to_string(answer) + "AfterEachMove",
                         [answer](LateLine& line) {
                             line.spoil = [&line, answer](std::string& bytes) {
                                 if (line.AnswersSinceMove() == answer) {
                                     bytes.erase(offsetof(StatusAnswer, error), 1);
                                 }
                             };
                         },
                         kDone});
    }
    return lines;
}();

enum Task { kMove, kMoveAndReset, kJob, kJobPrintingFirst, kJobPrintingAfter, kJobInParallel };

const struct {
    const char* name;
    std::vector<std::string> commands;
    const char* discs;
} kTasks[] = {
    {"Move", {"MIR"}, "I32 R1"},
    {"MoveAndReset", {"MIO", "reset"}, "I32 O1"},
    {"Job", {"MIR", "MRO", "MIR", "MRO"}, "I3 O12"},
    {"JobPrintingFirst", {"MIP", "MPR", "MRO"}, "I32 O1"},
    {"JobPrintingAfter", {"MIR", "MRP", "MPO"}, "I32 O1"},
    {"JobPrintingInParallel", {"MIR", "MRP", "MPO"}, "I32 O1"},
};

class OnALine : public Rig {
protected:
    OnALine() { node.line = &line; }

    LateLine line{port, clock};
};

TEST_F(OnALine, BrokenFramesEndTheWaitForThePrinterAsALineFault) {
    constexpr std::uint32_t kHostAborts = 3600000;
    Begin(kBefore);
    node.onLabel = [this] {
        robot.KeepPrinterBusy(kAlways);
        line.spoil = [](std::string& answer) { answer.back() = '?'; };
        return 0;
    };
    node.aborted = [this] { return clock.GetTickCount() >= kHostAborts; };
    EXPECT_FALSE(driver->InsertCD());
    EXPECT_THAT(
        node.questions,
        ElementsAre(StartsWith("Wrong response while moving disc\nfrom printer to recorder")));
}

// Until an answer after a command has shown the robot's echo, the driver cannot tell which echoes
// the answers still owed carry: every query of a first reset that gave up is answered late, and
// echoes the reset as the next one's answers do. Nor does a spoilt echo in an answer to a reset
// show it: a first reset that takes a spoilt answer on a line whose answers come 10 s late still
// owes the answers to its earlier queries, which may carry the reset's echo, and the next reset of
// a robot that is busy for as long as it waits takes none of them for its own.
TEST_F(OnALine, TakeNoLateAnswerToAFailedFirstResetForOneToTheNext) {
    constexpr int kQueriesOfAFailedReset = 50;
    constexpr std::uint32_t kLateByMoreThanTheReset = 205000;
    constexpr std::uint32_t kLateByTheResetsWait = 10000;
    constexpr int kQueriesOfABusyReset = 8;
    const struct {
        const char* name;
        std::function<void()> mishap;
        EPrimeraErrorCodes first;
        std::function<void()> between;
        EPrimeraErrorCodes next;
        std::vector<std::string> commands;
        const char* discs;
    } rows[] = {
        {"a failed first reset",
         [&] { line.LagByTime(kLateByMoreThanTheReset, kQueriesOfAFailedReset); },
         kWrongResponse,
         [] {},
         kPrimeraSuccess,
         {"reset", "reset", "MIO"},
         "I32 O1"},
        {"a spoilt answer to the first reset",
         [&] {
             line.LagByTime(kLateByTheResetsWait, kAlways);
             line.spoil = [first = true](std::string& answer) mutable {
                 if (std::exchange(first, false)) answer[offsetof(StatusAnswer, lastCommand)] = 'n';
             };
         },
         kPrimeraSuccess,
         [&] { robot.SetBusyQueries(kQueriesOfABusyReset); },
         kRobotBusy,
         // A reset goes out again for an answer that echoes another command.
         {"reset", "reset", "reset", "MIO"},
         "I43 O2 J1"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Create();
        row.mishap();
        EXPECT_EQ(driver->Initialize(), row.first);
        row.between();
        EXPECT_EQ(driver->Initialize(), row.next);
        robot.SetBusyQueries(0);
        EXPECT_EQ(driver->Move(kNodeInputTray, kNodeOutputTray), kPrimeraSuccess);
        EXPECT_EQ(Commands(port.TakeWire()), row.commands);
        EXPECT_EQ(Discs(), row.discs);
        EXPECT_FALSE(robot.HasError());
        // What is still on its way has come, and the next exchange drops it.
        clock.Sleep(line.LastArrival() - std::min(line.LastArrival(), clock.GetTickCount()));
        line.LagByTime(0, 0);
        line.spoil = [](std::string&) {};
        robot.SetBusyQueries(0);
        robot.Refill(1);
        robot.MoveByHand('O', 'J');
    }
}

// An answer that does not hold together says nothing of the robot's echo, though its bytes may
// look like one: a move refused after so many of them and done by hand, then the next move.
TEST_F(OnALine, TakeNoEchoFromABrokenFrame) {
    constexpr std::uint32_t kLate = 10000;
    for (int broken = 45; broken <= 60; ++broken) {
        SCOPED_TRACE(broken);
        robot.Refill(2);
        Begin();
        line.LagByTime(kLate, kAlways);
        line.spoil = [left = broken](std::string& answer) mutable {
            if (left-- <= 0) return;
            answer.replace(offsetof(StatusAnswer, lastCommand), 3, "MIR");
            answer.back() = '?';
        };
        node.replies = {[this] { return robot.MoveByHand('I', 'O'); }};
        const std::string before = Discs();
        EXPECT_EQ(driver->Move(kNodeInputTray, kNodeOutputTray), kPrimeraSuccess);
        EXPECT_EQ(driver->Move(kNodeInputTray, kNodeRecorder), kPrimeraSuccess);
        const std::vector<std::string> commands = Commands(port.TakeWire());
        EXPECT_EQ(std::ranges::adjacent_find(commands), commands.end());
        EXPECT_FALSE(robot.HasError());
        EXPECT_EQ(robot.DiscsAt('R').size(), 1u);
        ASSERT_TRUE(robot.MoveByHand('R', 'O'));
        // What is still on its way has come, and the next exchange drops it.
        line.LagByTime(0, 0);
        line.spoil = [](std::string&) {};
        clock.Sleep(2 * kLate);
        node.questions.clear();
        node.replies.clear();
    }
}

// Nor does a broken frame show that the line has caught up, though its bytes read as the echo of
// the move: on a line that owes two answers at the move, the first of them is broken so.
TEST_F(OnALine, TakeNoBrokenFrameAsTheNewEcho) {
    constexpr std::uint32_t kLate = 10000;
    constexpr int kFirstOwedAtTheMove = 2;
    Begin();
    line.LagByTime(kLate, kAlways);
    line.spoil = [answers = 0](std::string& answer) mutable {
        if (++answers != kFirstOwedAtTheMove) return;
        answer.replace(offsetof(StatusAnswer, lastCommand), 3, "MIR");
        answer.back() = '?';
    };
    EXPECT_EQ(driver->Move(kNodeInputTray, kNodeRecorder), kPrimeraSuccess);
    EXPECT_THAT(Commands(port.TakeWire()), ElementsAre("MIR"));
    EXPECT_EQ(Discs(), "I32 R1");
    EXPECT_FALSE(robot.HasError());
}

// Answers that come while the driver waits between polls are counted before the flush drops them,
// and so cost no further query: a label after burning on a line of mixed lags. The move out of the
// printer looks at the printer anew, which on this line costs one query.
TEST_F(OnALine, CountTheAnswersThatComeBetweenPolls) {
    Begin(kAfter);
    node.onLabel = [this] {
        robot.KeepPrinterBusy(3);
        return 0;
    };
    line.vary = [lags = std::deque<std::uint32_t>{0, 4500, 7500, 7500, 4500, 4500}](
                    LateLine::Delivery& delivery) mutable { LagInTurn(delivery, lags); };
    EXPECT_TRUE(Burn());
    EXPECT_EQ(port.TakeWire(),
              "SIMIR" + Times(4, "SI") + "MRP" + Times(13, "SI") + "MPO" + Times(3, "SI"));
}

// A robot that has answered before and then falls silent is late, not lost, until it has been
// silent for longer than an answer may take; an answer that comes late tells of the robot as it
// was when it was asked. So a move whose first answers come long after the move's time, the first
// of them busy, has ended in time.
TEST_F(OnALine, WaitForALateLineAndTakeALateBusyAnswerForThenNotNow) {
    Begin();
    robot.SetBusyQueries(1);
    line.vary = [this](LateLine::Delivery& delivery) {
        if (line.AnswersSinceMove() == 1) delivery.lag = 400000;
    };
    EXPECT_EQ(driver->Move(kNodeInputTray, kNodeRecorder), kPrimeraSuccess);
    EXPECT_THAT(Commands(port.TakeWire()), ElementsAre("MIR"));
    EXPECT_THAT(node.questions, IsEmpty());
    EXPECT_EQ(Discs(), "I32 R1");
}

// The rest of an answer that came in part, too late for its own query, is read as such, and the
// next query's answer after it.
TEST_F(OnALine, ReadTheLateRestOfAnAnswerAsSuch) {
    Begin();
    line.vary = [once = true](LateLine::Delivery& delivery) mutable {
        if (!std::exchange(once, false)) return;
        delivery.atOnce = 4;
        delivery.lag = 4500;
    };
    EXPECT_EQ(driver->Move(kNodeInputTray, kNodeOutputTray), kPrimeraSuccess);
    EXPECT_EQ(port.TakeWire(), "SI" + Moves({"MIO"}));
}

// A line that owes half a minute of answers after a move gives them one by one; the host's abort
// ends that wait at the next of them.
TEST_F(OnALine, StopWaitingForOwedAnswersOnceTheHostAborts) {
    constexpr std::uint32_t kLate = 30000;
    constexpr std::uint32_t kHostAborts = 40000;
    Begin();
    line.LagByTime(kLate, kAlways);
    node.aborted = [this] { return clock.GetTickCount() >= kHostAborts; };
    EXPECT_EQ(driver->Move(kNodeInputTray, kNodeRecorder), kUserAborted);
    // The reset after the abort also stops at its first answer.
    EXPECT_EQ(port.TakeWire(), Times(8, "SI") + "MIR" + Times(3, "SI") + kReset);
    EXPECT_EQ(clock.GetTickCount(), 47000u);
}

// An earlier process asked for the status and ended before the answers came, on a line whose
// answers come 4 s late: they arrive while this driver resets and moves, and pass for none of its
// own answers. So it is with another process that asks while a driver waits between jobs, for
// longer than an answer of its own can be late: the first byte that nobody of this driver's was
// owed shows that more may come.
TEST_F(OnALine, TakeNoAnswerOwedToAnEarlierProcessForOneOfItsOwn) {
    constexpr std::uint32_t kLate = 4000;
    constexpr std::uint32_t kLongerThanAnyAnswerIsLate = 600000;
    for (const auto& [queries, apart, driverWaits] : {std::tuple{1, 250u, false},
                                                      {2, 1000u, false},
                                                      {4, 1000u, false},
                                                      {3, 3000u, false},
                                                      {2, 3000u, true}}) {
        SCOPED_TRACE(std::to_string(queries) + " queries " + std::to_string(apart) + " ms apart" +
                     (driverWaits ? " while a driver waits" : ""));
        robot.Refill(1);
        if (driverWaits) {
            Create();
            ASSERT_TRUE(driver->InitBurn());
            clock.Sleep(kLongerThanAnyAnswerIsLate);
        }
        line.LagByTime(kLate, kAlways);
        // Another process, which takes no lock of this one's.
        const std::function<void()> onWrite = std::exchange(port.onWrite, [] {});
        ASSERT_TRUE(line.Open());
        line.PrepareFirst();
        line.PrepareSecond();
        line.Write(kResetCommand.data(), kResetCommand.size(), 500);
        for (int query = 0; query < queries; ++query) {
            line.PrepareFirst();
            line.PrepareSecond();
            line.Write(kStatusCommand.data(), kStatusCommand.size(), 500);
            clock.Sleep(apart);
        }
        line.Close();
        port.onWrite = onWrite;
        port.TakeWire();
        if (!driverWaits) Create();
        EXPECT_TRUE(driver->InitBurn());
        EXPECT_EQ(driver->Move(kNodeInputTray, kNodeRecorder), kPrimeraSuccess);
        EXPECT_THAT(Commands(port.TakeWire()), ElementsAre("reset", "MIR"));
        EXPECT_FALSE(robot.HasError());
        ASSERT_TRUE(robot.MoveByHand('R', 'O'));
        line.LagByTime(0, 0);
        clock.Sleep(2 * kLate);
    }
}

class LateAnswers : public OnALine, public testing::WithParamInterface<std::tuple<int, int>> {
protected:
    void Prepare(Task task) {
        constexpr Labels kLabels[] = {kNoLabels, kNoLabels, kNoLabels,
                                      kBefore,   kAfter,    kAfterInParallel};
        Begin(kLabels[task]);
        // The printer is busy for a while after each label, and keeps its disc meanwhile.
        node.onLabel = [this] {
            robot.KeepPrinterBusy(3);
            return 0;
        };
        port.TakeWire();
    }

    bool Run(Task task) {
        switch (task) {
            case kMove:
                return driver->Move(kNodeInputTray, kNodeRecorder) == kPrimeraSuccess;
            case kMoveAndReset:
                return driver->Move(kNodeInputTray, kNodeOutputTray) == kPrimeraSuccess &&
                       driver->Initialize() == kPrimeraSuccess;
            case kJob: {
                const bool burned = Burn() && Burn();
                return driver->ExitBurn() == 0 && burned;
            }
            case kJobPrintingFirst:
            case kJobPrintingAfter: {
                const bool burned = Burn();
                return driver->ExitBurn() == 0 && burned;
            }
            case kJobInParallel: {
                // Whether the print thread did its part.
                const bool burned = Burn();
                return driver->ExitBurn() == 1 && burned;
            }
        }
        return false;
    }
};

TEST_P(LateAnswers, NeitherRepeatACommandNorPassForWhatTheRobotDidNotDo) {
    const auto& kind = kLines[std::get<0>(GetParam())];
    const auto task = static_cast<Task>(std::get<1>(GetParam()));
    Prepare(task);
    const std::string before = Discs();

    kind.lag(line);
    const bool done = Run(task);
    const std::vector<std::string> commands = Commands(port.TakeWire());
    if (kind.outcome != kDoneOrGivenUp) {
        EXPECT_EQ(done, kind.outcome == kDone);
    }
    if (done) {
        EXPECT_THAT(commands, ElementsAreArray(kTasks[task].commands));
        EXPECT_EQ(Discs(), kTasks[task].discs);
        EXPECT_THAT(node.questions, IsEmpty());
    } else if (kind.outcome == kRefused) {
        EXPECT_THAT(commands, IsEmpty());
        EXPECT_EQ(Discs(), before);
    }
    EXPECT_EQ(std::ranges::adjacent_find(commands), commands.end());
    EXPECT_FALSE(robot.HasError());
}

INSTANTIATE_TEST_SUITE_P(
    Lines, LateAnswers, Combine(Range(0, int(std::size(kLines))), Range(0, int(std::size(kTasks)))),
    [](const testing::TestParamInfo<std::tuple<int, int>>& info) {
        return kLines[std::get<0>(info.param)].name + kTasks[std::get<1>(info.param)].name;
    });

// A job of two discs, printing first or after burning as the seed has it, on a line that `vary`
// sets for each answer.
void RunRandomJob(unsigned seed,
                  const std::function<void(std::mt19937&, LateLine::Delivery&)>& vary) {
    constexpr int kDiscs = 2;
    SCOPED_TRACE(seed);
    CVirtualClock clock;
    CSimulatedRobot robot(kDiscs);
    TappedPort port(robot, clock);
    ScriptedNode node(port, robot, clock);
    LateLine line(port, clock);
    node.line = &line;
    const bool printFirst = seed % 2 != 0;
    node.RequestLabels(printFirst);
    node.SetIntSetting("PrintBeforeBurn", printFirst);
    node.onLabel = [&robot] {
        robot.KeepPrinterBusy(3);
        return 0;
    };
    auto driver = std::make_unique<CPrimeraComposerDriver>(&node, kCurrentRoboInterface);
    ASSERT_TRUE(driver->InitBurn());
    port.TakeWire();

    std::mt19937 random(seed);
    line.vary = [&](LateLine::Delivery& delivery) { vary(random, delivery); };
    bool done = true;
    for (int disc = 0; disc < kDiscs && done; ++disc) {
        done = driver->PreBurn() && driver->InsertCD() && driver->PostBurnOK();
    }
    driver->ExitBurn();
    driver.reset();

    const std::vector<std::string> commands = Commands(port.TakeWire());
    EXPECT_EQ(std::ranges::adjacent_find(commands), commands.end());
    EXPECT_FALSE(robot.HasError());
    if (done) {
        EXPECT_THAT(robot.DiscsAt('O'), ElementsAre(1, 2));
    }
    EXPECT_FALSE(port.open);
}

constexpr unsigned kRandomJobs = 1000;

// Each answer comes in time, one query late, up to 7 s late or just over 4 s, not at all, broken,
// with a spoilt echo, short of a byte, or in two pieces of which the second is late.
TEST(RandomLateAnswers, NeitherRepeatACommandNorPassForWhatTheRobotDidNotDo) {
    // The first job that fails is enough, and the next may be as long.
    for (unsigned seed = 0; seed < kRandomJobs && !testing::Test::HasFailure(); ++seed) {
        RunRandomJob(seed, [](std::mt19937& random, LateLine::Delivery& delivery) {
            const auto lag = [&] { return std::uniform_int_distribution(1000u, 7000u)(random); };
            switch (std::uniform_int_distribution(0, 12)(random)) {
                case 5:
                    delivery.queries = 1;
                    break;
                case 6:
                    delivery.lag = lag();
                    break;
                case 7:
                    delivery.answer.clear();
                    break;
                case 8:
                    delivery.answer.back() = '?';
                    break;
                case 9:
                    delivery.atOnce = 4;
                    delivery.lag = lag();
                    break;
                case 10:
                    delivery.lag = std::uniform_int_distribution(4000u, 4200u)(random);
                    break;
                case 11:
                    delivery.answer[offsetof(StatusAnswer, lastCommand) +
                                    std::uniform_int_distribution(0, 2)(random)] = 'n';
                    break;
                case 12:
                    delivery.answer.erase(std::uniform_int_distribution(0, 8)(random), 1);
                    break;
                default:
                    break;
            }
        });
    }
}

// Each answer comes 4.0 to 4.2 s late: a line that falls two answers behind now and then.
TEST(RandomLateAnswers, JustOverAQuerysWaitMisleadNoJob) {
    // The first job that fails is enough, and the next may be as long.
    for (unsigned seed = 0; seed < kRandomJobs && !testing::Test::HasFailure(); ++seed) {
        RunRandomJob(seed, [](std::mt19937& random, LateLine::Delivery& delivery) {
            delivery.lag = std::uniform_int_distribution(4000u, 4200u)(random);
        });
    }
}

}  // namespace
}  // namespace vesk::test
