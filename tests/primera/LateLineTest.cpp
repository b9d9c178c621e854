#include "primera/LateLine.h"

#include <algorithm>
#include <random>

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

const struct {
    const char* name;
    std::function<void(LateLine&)> lag;
    bool works;
} kLines[] = {
    {"InTime", [](LateLine&) {}, true},
    {"OneQueryLate", [](LateLine& line) { line.LagByQueries(1); }, true},
    {"TwoAndAHalfSecondsLate", [](LateLine& line) { line.LagByTime(2500, kAlways); }, true},
    {"FiveSecondsLate", [](LateLine& line) { line.LagByTime(5000, kAlways); }, true},
    {"OneAnswerFiveSecondsLate", [](LateLine& line) { line.LagByTime(5000, 1); }, true},
    {"InLatePieces",
     [](LateLine& line) {
         line.SendOnlyAtOnce(4);
         line.LagByQueries(1);
     },
     false},
    {"OneQueryLateAndEveryOtherBroken",
     [](LateLine& line) {
         line.LagByQueries(1);
         line.spoil = [odd = false](std::string& answer) mutable {
             odd = !odd;
             if (odd) answer.back() = '?';
         };
     },
     true},
};

enum Task { kMove, kMoveAndReset, kJob, kJobPrintingFirst };

const struct {
    const char* name;
    std::vector<std::string> commands;
    const char* discs;
} kTasks[] = {
    {"Move", {"MIR"}, "I32 R1"},
    {"MoveAndReset", {"MIO", "reset"}, "I32 O1"},
    {"Job", {"MIR", "MRO", "MIR", "MRO"}, "I3 O12"},
    {"JobPrintingFirst", {"MIP", "MPR", "MRO"}, "I32 O1"},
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

class LateAnswers : public OnALine, public testing::WithParamInterface<std::tuple<int, int>> {
protected:
    void Prepare(Task task) {
        Begin(task == kJobPrintingFirst ? kBefore : kNoLabels);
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
            case kJobPrintingFirst: {
                const bool burned = Burn();
                return driver->ExitBurn() == 0 && burned;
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
    EXPECT_EQ(done, kind.works);
    if (done) {
        EXPECT_THAT(commands, ElementsAreArray(kTasks[task].commands));
        EXPECT_EQ(Discs(), kTasks[task].discs);
        EXPECT_THAT(node.questions, IsEmpty());
    } else {
        EXPECT_THAT(commands, IsEmpty());
        EXPECT_EQ(Discs(), before);
    }
    EXPECT_FALSE(robot.HasError());
}

INSTANTIATE_TEST_SUITE_P(Lines, LateAnswers,
                         Combine(Range(0, int(std::size(kLines))),
                                 Range(0, int(std::size(kTasks)))),
                         [](const testing::TestParamInfo<std::tuple<int, int>>& info) {
                             return std::string(kLines[std::get<0>(info.param)].name) +
                                    kTasks[std::get<1>(info.param)].name;
                         });

// Each answer comes in time, one query late, up to 7 s late, not at all, broken, or in two pieces
// of which the second is late: a line that is never more than one answer behind.
TEST(RandomLateAnswers, NeitherRepeatACommandNorPassForWhatTheRobotDidNotDo) {
    constexpr unsigned kJobs = 1000;
    constexpr int kDiscs = 2;
    for (unsigned seed = 0; seed < kJobs; ++seed) {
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
        line.vary = [&random](LateLine::Delivery& delivery) {
            const auto lag = [&] { return std::uniform_int_distribution(1000u, 7000u)(random); };
            switch (std::uniform_int_distribution(0, 9)(random)) {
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
                default:
                    break;
            }
        };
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
}

}  // namespace
}  // namespace vesk::test
