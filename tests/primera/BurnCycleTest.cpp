#include <algorithm>
#include <cstddef>
#include <future>

#include "primera/LateLine.h"

#include "primera/Rig.h"

namespace vesk::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

const std::string kRefill = "No writable disc found.\nPlease refill input tray.";

// The moves on the wire, without the status queries and resets.
std::vector<std::string> MovesOf(std::string_view wire) {
    std::vector<std::string> moves;
    for (std::size_t at = wire.find('M'); at != wire.npos; at = wire.find('M', at + 3)) {
        moves.emplace_back(wire.substr(at, 3));
    }
    return moves;
}

struct BurnCycle : Rig {
    // The host aborts while the label of a disc burned in a job that prints after burning keeps the
    // printer busy, so that the print thread leaves the disc in the printer; then the abort is
    // over.
    void AbortWhileALabelStaysBusy() {
        abortingTheLabel = false;
        node.aborted = [this] { return abortingTheLabel.load(); };
        Begin(kAfter);
        node.onLabel = [this] {
            robot.KeepPrinterBusy(kAlways);
            return abortingTheLabel = true, 0;
        };
        EXPECT_FALSE(Burn());
        abortingTheLabel = false;
    }

    std::atomic<bool> abortingTheLabel = false;
};

TEST_F(BurnCycle, WithoutLabelsGoesStraightToTheOutputTray) {
    Begin();
    EXPECT_TRUE(Burn() && Burn());
    EXPECT_EQ(driver->ExitBurn(), 0);
    EXPECT_EQ(port.wire, "SIMIRSISIMROSISIMIRSISIMROSI");
    EXPECT_EQ(Discs(), "I3 O12");
    EXPECT_THAT(node.events, ElementsAre("0>1", "flag 1", "1>2", "0>1", "flag 1", "1>2"));
}

TEST_F(BurnCycle, PrintsBeforeBurningAndWaitsForThePrinter) {
    Begin(kBefore);
    node.onLabel = [this] { return robot.KeepPrinterBusy(2), 0; };
    EXPECT_TRUE(Burn());
    EXPECT_THAT(node.events,
                ElementsAre("0>3", "flag 0", "print", "flag 1", "3>1", "flag 1", "1>2"));
    EXPECT_TRUE(Burn());
    EXPECT_EQ(driver->ExitBurn(), 0);
    EXPECT_EQ(port.wire, Times(2, Moves({"MIP"}) + "SISISI" + Moves({"MPR", "MRO"})));
    EXPECT_EQ(clock.GetTickCount(), 400u);
    EXPECT_EQ(Discs(), "I3 O12");
    EXPECT_THAT(node.labelled, ElementsAre(1, 2));
}

TEST_F(BurnCycle, PrintsAfterBurningAndWaitsUnlessParallel) {
    Begin(kAfter);
    node.onLabel = [this] { return robot.KeepPrinterBusy(2), 0; };
    EXPECT_TRUE(Burn());
    EXPECT_EQ(Discs(), "I32 O1");
    EXPECT_THAT(node.events,
                ElementsAre("0>1", "flag 1", "1>3", "flag 0", "thread", "print", "3>2", "/thread"));
    EXPECT_TRUE(Burn());
    EXPECT_EQ(driver->ExitBurn(), 0);
    EXPECT_EQ(port.wire, Times(2, Moves({"MIR", "MRP"}) + "SISISI" + Moves({"MPO"})));
    EXPECT_EQ(Discs(), "I3 O12");
    EXPECT_THAT(node.labelled, ElementsAre(1, 2));
}

// Each print thread, once it has taken its disc out, tells the host that the printer is empty. The
// second label ends once the step that started it has returned.
TEST_F(BurnCycle, InsertsTheNextDiscWhileALabelPrints) {
    Begin(kAfterInParallel);
    std::promise<void> inserted;
    std::promise<void> returned;
    node.onLabel = [waits =
                        std::vector{inserted.get_future().share(), returned.get_future().share()},
                    label = 0]() mutable { return waits.at(label++).get(), 0; };
    std::vector<std::string> statedAtThreadEnds;
    node.onThreadEnd = [&] { statedAtThreadEnds.push_back(node.places.back()); };
    EXPECT_TRUE(Burn());
    EXPECT_TRUE(driver->InsertCD());
    EXPECT_EQ(Discs(), "I3 R2 P1");
    inserted.set_value();
    EXPECT_TRUE(driver->PostBurnOK());
    returned.set_value();
    EXPECT_EQ(driver->ExitBurn(), 1);
    EXPECT_EQ(port.wire,
              Moves({"MIR", "MRP", "MIR"}) + "SI" + Moves({"MPO", "MRP"}) + "SI" + Moves({"MPO"}));
    EXPECT_EQ(Discs(), "I3 O12");
    EXPECT_THAT(node.events, testing::Not(testing::Contains("flag 0")));
    EXPECT_THAT(statedAtThreadEnds,
                ElementsAre("Discs may lie in: recorder", "Discs may lie in: nowhere"));
}

// The threads run freely here. Every other disc meets an empty tray, and the driver is deleted
// while the last label prints.
TEST_F(BurnCycle, KeepsALongParallelJobInOrder) {
    constexpr int kDiscs = 103;
    Begin(kAfterInParallel);
    robot.SetBusyQueries(2);
    node.onLabel = [this] { return robot.KeepPrinterBusy(12), 0; };
    node.replies.assign(50, [this] { return robot.Refill(2), true; });
    std::vector<int> inOrder;
    for (int disc = 1; disc <= kDiscs; ++disc) {
        EXPECT_TRUE(Burn()) << disc;
        inOrder.push_back(disc);
    }
    driver.reset();
    EXPECT_EQ(robot.DiscsAt('O'), inOrder);
    EXPECT_EQ(node.labelled, inOrder);
    EXPECT_EQ(node.questions, std::vector(50, kRefill));
}

TEST_F(BurnCycle, ThrowsAwayBadDiscsAndTakesBackBlankOnes) {
    Begin();
    EXPECT_EQ(driver->RemoveUntouchedCD(), 0);
    EXPECT_EQ(driver->PostBurnFAILURE(), 1);
    EXPECT_EQ(port.wire, "");

    EXPECT_TRUE(driver->InsertCD() && driver->PostBurnFAILURE());
    EXPECT_TRUE(driver->InsertCD() && driver->RemoveNonWriteableCD());
    // Between its two moves a print thread could cover the blank with a finished disc.
    node.onUnlock = [this] { EXPECT_THAT(robot.DiscsAt('O'), IsEmpty()); };
    EXPECT_TRUE(driver->InsertCD() && driver->RemoveUntouchedCD());
    EXPECT_EQ(driver->RemoveUntouchedCD(), 0);
    EXPECT_EQ(port.wire, Moves({"MIR", "MRJ", "MIR", "MRJ", "MIR", "MRO", "MOI"}));
    EXPECT_EQ(Discs(), "I3 J12");
    EXPECT_THAT(node.events, ElementsAre("0>1", "flag 1", "1>4", "flag 1", "0>1", "flag 1", "1>4",
                                         "0>1", "flag 1", "1>0"));
}

// The user has taken the blank out of the recorder by hand. Each step that takes it out finds the
// recorder empty, tells the host so, and succeeds, and moves nothing else: the finished disc in the
// output tray stays.
TEST_F(BurnCycle, MovesNothingElseWhenTheUserHasEmptiedTheRecorder) {
    Begin();
    EXPECT_TRUE(Burn());
    for (int (CPrimeraComposerDriver::*step)() :
         {&CPrimeraComposerDriver::RemoveUntouchedCD, &CPrimeraComposerDriver::RemoveNonWriteableCD,
          &CPrimeraComposerDriver::PostBurnFAILURE}) {
        robot.Refill(1);
        ASSERT_TRUE(driver->InsertCD());
        const int blank = robot.DiscsAt('R').front();
        ASSERT_TRUE(robot.MoveByHand('R', 'J'));
        port.TakeWire();
        node.places.clear();
        EXPECT_TRUE((*driver.*step)());
        EXPECT_THAT(MovesOf(port.TakeWire()), testing::SizeIs(1));
        EXPECT_THAT(node.places, testing::Contains("Found empty: recorder"));
        EXPECT_THAT(robot.DiscsAt('O'), ElementsAre(1));
        EXPECT_THAT(robot.DiscsAt('J'), testing::Contains(blank));
        EXPECT_FALSE(robot.HasError());
    }
    EXPECT_THAT(node.questions, IsEmpty());
}

// A fetch into the printer that fails with nobody to ask for a refill leaves the robot reset, not
// in the error of the empty tray.
TEST_F(BurnCycle, CleansUpAfterAFailedFetchForALabel) {
    node.hasWindows = false;
    Begin(kBefore);
    EXPECT_TRUE(Burn() && Burn() && Burn());
    EXPECT_FALSE(driver->InsertCD());
    EXPECT_FALSE(robot.HasError());
    EXPECT_EQ(Discs(), "O123");
}

// A move that the robot is still busy with when its time is up may have been made or not: its disc
// is known at both ends, and once the user has cancelled the question, the next job takes it on
// without another. A blank that has only reached the printer goes back to the blanks, and is the
// one that the next job burns.
TEST_F(BurnCycle, KnowsTheDiscOfAMoveThatOutlastsItsTimeAtBothEnds) {
    constexpr int kPastAMove = 62;  // Queries, one a second.
    const struct {
        Labels labels;
        bool loaded;  // Before the step that sends the move.
        int (CPrimeraComposerDriver::*step)();
        const char* move;
        char endsIn;
    } rows[] = {
        {kNoLabels, false, &CPrimeraComposerDriver::InsertCD, "MIR", 'J'},
        {kBefore, false, &CPrimeraComposerDriver::InsertCD, "MIP", 'O'},
        {kAfter, true, &CPrimeraComposerDriver::PostBurnOK, "MRP", 'J'},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.move);
        robot.Refill(3);
        port.TakeWire();
        node.SetIntSetting("PrintBeforeBurn", 0);
        node.SetIntSetting("Parallelize", 1);
        Begin(row.labels);
        if (row.loaded) {
            ASSERT_TRUE(driver->InsertCD());
        }
        const int disc = row.loaded ? robot.DiscsAt('R').front() : robot.DiscsAt('I').back();
        robot.SetBusyQueries(kPastAMove);
        node.replies = {[this] { return robot.SetBusyQueries(0), false; }};
        node.questions.clear();
        EXPECT_FALSE((*driver.*row.step)());
        EXPECT_THAT(node.questions, ElementsAre(testing::StartsWith("Robot was busy")));
        driver->ExitBurn();

        EXPECT_TRUE(driver->InitBurn() && Burn());
        driver->ExitBurn();
        EXPECT_EQ(node.questions.size(), 1u);
        EXPECT_THAT(robot.DiscsAt(row.endsIn), testing::Contains(disc)) << Discs();
        EXPECT_THAT(robot.DiscsAt('R'), IsEmpty());
        EXPECT_THAT(robot.DiscsAt('P'), IsEmpty());
    }
}

// A driver whose host aborts just as the wait for a busy move runs out, before the question: the
// robot has taken the move, and has not said how it ended.
class AbortingAsABusyWaitEnds : public CPrimeraComposerDriver {
public:
    AbortingAsABusyWaitEnds(IRoboCommNode* node, std::atomic<bool>& aborting)
        : CPrimeraComposerDriver(node, kCurrentRoboInterface), m_aborting(aborting) {}

    EPrimeraErrorCodes WaitForRobo(int timeout, int stopOnError) override {
        const EPrimeraErrorCodes status = CPrimeraComposerDriver::WaitForRobo(timeout, stopOnError);
        if (status == kRobotBusy) m_aborting = true;
        return status;
    }

private:
    std::atomic<bool>& m_aborting;
};

// Sent again, a move that the robot has made would carry the next disc, such as a finished one from
// the output tray back into the input tray.
TEST_F(BurnCycle, SendsNoMoveAgainThatTheRobotHasTakenAndEndedSince) {
    constexpr int kPastAMove = 61;  // Queries, one a second.
    for (const auto& [labels, move] : {std::pair{kNoLabels, "MRO"}, {kAfter, "MPO"}}) {
        SCOPED_TRACE(move);
        robot.Refill(1);
        node.RequestLabels(labels != kNoLabels);
        node.SetIntSetting("Parallelize", 0);
        std::atomic<bool> aborting = false;
        node.aborted = [&] { return aborting.load(); };
        driver = std::make_unique<AbortingAsABusyWaitEnds>(&node, aborting);
        ASSERT_TRUE(driver->InitBurn() && driver->PreBurn() && driver->InsertCD());
        const std::vector<int> burned = robot.DiscsAt('R');
        port.TakeWire();
        if (labels == kNoLabels) robot.SetBusyQueries(kPastAMove);
        node.onLabel = [&] { return robot.SetBusyQueries(kPastAMove), 0; };

        EXPECT_FALSE(driver->PostBurnOK());
        aborting = false;
        robot.SetBusyQueries(0);
        driver->ExitBurn();
        driver->CleanUp();
        EXPECT_EQ(std::ranges::count(MovesOf(port.TakeWire()), move), 1);
        EXPECT_EQ(robot.DiscsAt('O'), burned);
        EXPECT_FALSE(robot.HasError());
        EXPECT_THAT(node.questions, IsEmpty());
        robot.MoveByHand('O', 'J');
    }
}

// A move that never went out whole leaves its disc where it was, and the next job sends only its
// reset.
TEST_F(BurnCycle, KnowsThatAMoveThatNeverWentOutMovedNothing) {
    Begin();
    port.onWrite = [this, writes = 0]() mutable {
        // The status query before the move goes out, and the move does not.
        if (++writes == 2) port.shortWrites = 1;
    };
    EXPECT_FALSE(driver->InsertCD());
    EXPECT_EQ(port.TakeWire(), "SI");
    EXPECT_THAT(node.questions, ElementsAre(testing::StartsWith("Communication error")));
    EXPECT_TRUE(driver->InitBurn());
    EXPECT_EQ(port.TakeWire(), kReset);
    EXPECT_EQ(Discs(), "I321");
}

TEST_F(BurnCycle, NeverTakesAPrintedDiscBack) {
    Begin(kBefore);
    EXPECT_TRUE(driver->InsertCD() && driver->RemoveUntouchedCD());
    EXPECT_EQ(Discs(), "I32 J1");
}

// The host aborts while the blank that is to be printed before burning is carried into the printer,
// or as it gets there, and lifts the abort to end the job: its label has not gone to the printer,
// so whichever step empties the printer gives it back to the blanks. An abort that stops it on its
// way back leaves it on top of the output tray, and the next step takes it on.
struct UntouchedBlank {
    const char* name;
    int busyQueries;       // Of the move into the printer, during which the host aborts.
    const char* cutAfter;  // The move after which the host aborts again on the way back, if any.
    int (CPrimeraComposerDriver::*ending)();
};

struct AnUntouchedBlankInThePrinter : Rig, testing::WithParamInterface<UntouchedBlank> {};

TEST_P(AnUntouchedBlankInThePrinter, GoesBackToTheInputTray) {
    const UntouchedBlank& row = GetParam();
    Begin(kBefore);
    std::string abortAfter = "MIP";
    std::size_t abortFrom = 0;  // Where on the wire the host looks for it.
    node.aborted = [&] { return port.wire.find(abortAfter, abortFrom) != std::string::npos; };
    robot.SetBusyQueries(row.busyQueries);
    EXPECT_FALSE(driver->InsertCD());
    EXPECT_EQ(Discs(), "I32 P1");
    robot.SetBusyQueries(0);
    abortFrom = std::string::npos;
    port.TakeWire();
    if (row.cutAfter) {
        abortAfter = row.cutAfter;
        abortFrom = 0;
        EXPECT_FALSE(driver->ExitBurn());
        EXPECT_EQ(Discs(), "I32 O1");
        abortFrom = std::string::npos;
    }

    (*driver.*row.ending)();
    EXPECT_EQ(Discs(), "I321");
    // CleanUp sweeps the printer after that.
    const std::vector<std::string> moves = MovesOf(port.wire);
    ASSERT_GE(moves.size(), 2u);
    EXPECT_THAT(std::vector(moves.begin(), moves.begin() + 2), ElementsAre("MPO", "MOI"));
    EXPECT_THAT(node.labelled, IsEmpty());
    EXPECT_THAT(node.questions, IsEmpty());
    EXPECT_TRUE(driver->InitBurn() && Burn());
    EXPECT_EQ(Discs(), "I32 O1");
}

INSTANTIATE_TEST_SUITE_P(
    AfterAnAbort, AnUntouchedBlankInThePrinter,
    testing::Values(
        UntouchedBlank{"AsItArrivesThenExitBurn", 0, nullptr, &CPrimeraComposerDriver::ExitBurn},
        UntouchedBlank{"AsItArrivesThenCleanUp", 0, nullptr, &CPrimeraComposerDriver::CleanUp},
        UntouchedBlank{"AsItArrivesThenTheNextJob", 0, nullptr, &CPrimeraComposerDriver::InitBurn},
        UntouchedBlank{"WhileCarriedThenExitBurn", 3, nullptr, &CPrimeraComposerDriver::ExitBurn},
        UntouchedBlank{"WhileCarriedThenTheNextJob", 3, nullptr, &CPrimeraComposerDriver::InitBurn},
        UntouchedBlank{"CutOnItsWayBackThenCleanUp", 0, "MPO", &CPrimeraComposerDriver::CleanUp},
        UntouchedBlank{"CutOnItsWayBackThenTheNextJob", 0, "MPO",
                       &CPrimeraComposerDriver::InitBurn}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BurnCycle, ThrowsAwayADiscWhoseLabelFailedBeforeBurning) {
    Begin(kBefore);
    node.onLabel = [] { return 1; };
    EXPECT_FALSE(driver->InsertCD());
    EXPECT_FALSE(driver->InsertCD());
    EXPECT_EQ(Discs(), "I32 P1");
    driver->ExitBurn();
    driver->ExitBurn();
    EXPECT_EQ(port.wire, Moves({"MIP"}) + "SI" + Moves({"MPJ"}));
    EXPECT_EQ(Discs(), "I32 J1");
}

// The host may take back an untouched disc after a failed InsertCD, when the recorder is empty.
TEST_F(BurnCycle, LeavesAnEmptyRecorderAloneAndEmptiesThePrinter) {
    Begin(kBefore);
    node.onLabel = [] { return 1; };
    EXPECT_FALSE(driver->InsertCD());
    EXPECT_EQ(driver->RemoveUntouchedCD(), 0);
    driver->ExitBurn();
    EXPECT_EQ(port.wire, Moves({"MIP"}) + "SI" + Moves({"MPJ"}));
    EXPECT_EQ(Discs(), "I32 J1");
    EXPECT_THAT(node.questions, IsEmpty());
}

// A job whose first label fails before burning, and whose disc then jams on the way to the bin.
// The user cancels the question, so the disc stays in the printer.
struct KeptDisc : Rig {
    void KeepADiscInThePrinter() {
        Begin(kBefore);
        node.onLabel = [] { return 1; };
        EXPECT_FALSE(driver->InsertCD());
        robot.Jam("MPJ");
        driver->ExitBurn();
        EXPECT_EQ(Discs(), "I32 P1");
        node.onLabel = [] { return 0; };
        port.TakeWire();
        questions = node.questions.size();
        logged = node.log.size();
    }

    // Those of the first job.
    std::size_t questions = 0;
    std::size_t logged = 0;
};

TEST_F(KeptDisc, IsThrownAwayWhenTheNextJobBegins) {
    KeepADiscInThePrinter();
    EXPECT_TRUE(driver->InitBurn() && Burn());
    EXPECT_EQ(driver->ExitBurn(), 0);
    EXPECT_EQ(port.wire, kReset + Moves({"MPJ", "MIP"}) + "SI" + Moves({"MPR", "MRO"}));
    EXPECT_EQ(Discs(), "I3 O2 J1");
    EXPECT_EQ(node.questions.size(), questions);
    EXPECT_THAT(node.events, testing::Contains("3>4"));
}

struct KeptDiscTakenOutByHand : KeptDisc, testing::WithParamInterface<bool> {};

// The printer is empty when the next job begins. The questions of the first job, if shown, are
// cancelled; no later one is asked.
TEST_P(KeptDiscTakenOutByHand, IsForgottenWithoutAQuestion) {
    node.hasWindows = GetParam();
    KeepADiscInThePrinter();
    ASSERT_TRUE(robot.MoveByHand('P', 'J'));
    for (int job = 2; job <= 3; ++job) {
        EXPECT_TRUE(driver->InitBurn() && Burn()) << job;
        EXPECT_EQ(driver->ExitBurn(), 0);
    }
    const std::string burn = Moves({"MIP"}) + "SI" + Moves({"MPR", "MRO"});
    EXPECT_EQ(port.wire, kReset + Moves({"MPJ"}) + kReset + burn + kReset + burn);
    EXPECT_EQ(Discs(), "O23 J1");
    EXPECT_EQ(node.questions.size(), questions);
    EXPECT_EQ(node.log.size(), logged);
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutMessageBoxes, KeptDiscTakenOutByHand, testing::Bool());

TEST_F(KeptDisc, StopsTheNextJobIfItStillCannotBeThrownAway) {
    KeepADiscInThePrinter();
    robot.Jam("MPJ");
    EXPECT_FALSE(driver->InitBurn());
    EXPECT_EQ(node.questions.size(), questions + 1);
    EXPECT_EQ(node.log.back(), "A printed disc of an earlier job still waits in the printer");
    EXPECT_EQ(Discs(), "I32 P1");

    robot.Jam("MPJ");
    node.replies = {[this] { return robot.MoveByHand('P', 'J'); }};
    EXPECT_TRUE(driver->InitBurn() && Burn());
    EXPECT_EQ(Discs(), "I3 O2 J1");
}

// The burned disc jams on its way out of the recorder, and the user cancels the question twice.
TEST_F(BurnCycle, StopsTheNextJobIfTheBurnedDiscStillCannotLeaveTheRecorder) {
    Begin();
    robot.Jam("MRO");
    EXPECT_TRUE(driver->InsertCD());
    EXPECT_FALSE(driver->PostBurnOK());
    driver->ExitBurn();
    robot.Jam("MRO");
    EXPECT_FALSE(driver->InitBurn());
    EXPECT_EQ(node.log.back(), "A disc of an earlier job still waits in the recorder");
    EXPECT_EQ(Discs(), "I32 R1");
    EXPECT_EQ(node.questions.size(), 2u);

    robot.Jam("MRO");
    node.replies = {[this] { return robot.MoveByHand('R', 'O'); }};
    EXPECT_TRUE(driver->InitBurn() && Burn());
    EXPECT_EQ(Discs(), "I3 O12");
    EXPECT_EQ(node.questions.size(), 3u);
}

// Its way back to the input tray jams once it has left the recorder, so the next job finds an
// empty recorder.
TEST_F(BurnCycle, ForgetsAnUntouchedDiscThatHasLeftTheRecorder) {
    Begin();
    robot.Jam("MOI");
    EXPECT_TRUE(driver->InsertCD());
    EXPECT_FALSE(driver->RemoveUntouchedCD());
    EXPECT_EQ(Discs(), "I32 O1");
    port.TakeWire();
    EXPECT_TRUE(driver->InitBurn());
    EXPECT_EQ(port.wire, kReset);
    EXPECT_EQ(node.questions.size(), 1u);
}

TEST_F(BurnCycle, ThrowsAwayADiscWhoseLabelFailedAfterBurning) {
    Begin(kAfterInParallel);
    node.onLabel = [] { return 1; };
    EXPECT_TRUE(Burn());
    EXPECT_EQ(driver->ExitBurn(), 0);
    EXPECT_EQ(port.wire, Moves({"MIR", "MRP"}) + "SI" + Moves({"MPJ"}));
    EXPECT_EQ(Discs(), "I32 J1");
    EXPECT_THAT(node.events, testing::Contains("3>4"));
}

TEST_F(BurnCycle, FailsTheDiscWhoseLabelFailedAfterBurning) {
    Begin(kAfter);
    node.onLabel = [this] { return node.labelled.size() == 1 ? 1 : 0; };
    EXPECT_FALSE(Burn());
    EXPECT_EQ(Discs(), "I32 J1");
    EXPECT_TRUE(Burn());
    EXPECT_EQ(driver->ExitBurn(), 0);
    EXPECT_EQ(port.wire,
              Moves({"MIR", "MRP"}) + "SI" + Moves({"MPJ", "MIR", "MRP"}) + "SI" + Moves({"MPO"}));
    EXPECT_EQ(Discs(), "I3 O2 J1");
}

TEST_F(BurnCycle, EndsAParallelJobInFailureIfAnyLabelFailed) {
    Begin(kAfterInParallel);
    node.onLabel = [this] { return node.labelled.size() == 1 ? 1 : 0; };
    EXPECT_TRUE(Burn() && Burn());
    EXPECT_EQ(driver->ExitBurn(), 0);
    EXPECT_EQ(Discs(), "I3 O2 J1");

    EXPECT_TRUE(driver->InitBurn() && Burn());
    EXPECT_EQ(driver->ExitBurn(), 1);
    EXPECT_EQ(Discs(), "O23 J1");
}

// The step that empties the printer: ExitBurn or CleanUp.
struct WithoutAPrintThread : Rig, testing::WithParamInterface<int (CPrimeraComposerDriver::*)()> {};

TEST_P(WithoutAPrintThread, FailsAndKnowsWhereTheDiscIs) {
    Begin(kAfterInParallel);
    node.hasThreads = false;
    EXPECT_TRUE(driver->InsertCD());
    EXPECT_FALSE(driver->PostBurnOK());
    EXPECT_EQ(driver->PostBurnFAILURE(), 1);
    (*driver.*GetParam())();
    EXPECT_TRUE(driver->InitBurn());
    EXPECT_EQ(port.wire, Moves({"MIR", "MRP", "MPJ"}) + kReset);
    EXPECT_EQ(Discs(), "I32 J1");
}

INSTANTIATE_TEST_SUITE_P(EmptyingThePrinter, WithoutAPrintThread,
                         testing::Values(&CPrimeraComposerDriver::ExitBurn,
                                         &CPrimeraComposerDriver::CleanUp));

// A disc printed after burning, whose way out of the printer jams; the user cancels the question.
struct Jam {
    const char* name;
    bool parallel;
    bool robotTest;
    bool labelFails;
    const char* move;
    char goesTo;  // When the next job begins.
};

struct JammedOnItsWayOutOfThePrinter : Rig, testing::WithParamInterface<Jam> {};

TEST_P(JammedOnItsWayOutOfThePrinter, GoesWhereItWasGoingBeforeTheNextJobBurns) {
    const Jam jam = GetParam();
    Create(jam.parallel ? kAfterInParallel : kAfter);
    node.onLabel = [fails = jam.labelFails] { return fails ? 1 : 0; };
    robot.Jam(jam.move);
    if (jam.robotTest) {
        EXPECT_FALSE(driver->StartRoboTest());
    } else {
        EXPECT_TRUE(driver->InitBurn());
        Burn();
        driver->ExitBurn();
    }
    EXPECT_EQ(Discs(), "I32 P1");
    EXPECT_EQ(node.questions.size(), 1u);

    node.onLabel = [] { return 0; };
    port.TakeWire();
    EXPECT_TRUE(driver->InitBurn() && Burn());
    driver->ExitBurn();
    const std::string takeOut = {'M', 'P', jam.goesTo};
    EXPECT_EQ(port.wire, kReset + Moves({takeOut.c_str(), "MIR", "MRP"}) + "SI" + Moves({"MPO"}));
    EXPECT_EQ(Discs(), jam.goesTo == 'O' ? "I3 O12" : "I3 O2 J1");
    EXPECT_EQ(node.questions.size(), 1u);
}

// Only a disc that was burned and labelled goes to the output tray, and a robot test burns nothing.
INSTANTIATE_TEST_SUITE_P(AfterBurning, JammedOnItsWayOutOfThePrinter,
                         testing::Values(Jam{"FailedLabel", false, false, true, "MPJ", 'J'},
                                         Jam{"ParallelLabel", true, false, false, "MPO", 'O'},
                                         Jam{"RobotTest", true, true, false, "MPO", 'J'}),
                         [](const auto& info) { return std::string(info.param.name); });

// The host aborts while a label prints, so the print thread leaves the disc in the printer. Once
// the abort is over, the step that empties the printer (ExitBurn or CleanUp) sends it on its way.
struct AbortWhileALabelPrints : BurnCycle,
                                testing::WithParamInterface<int (CPrimeraComposerDriver::*)()> {};

TEST_P(AbortWhileALabelPrints, NeverThrowsTheFinishedDiscAway) {
    std::atomic<bool> aborting = false;
    node.aborted = [&] { return aborting.load(); };
    Begin(kAfter);
    node.onLabel = [&] { return aborting = true, 0; };
    EXPECT_FALSE(Burn());
    EXPECT_EQ(Discs(), "I32 P1");

    aborting = false;
    (*driver.*GetParam())();
    EXPECT_TRUE(driver->InitBurn());
    EXPECT_EQ(port.wire, Moves({"MIR", "MRP"}) + "SI" + Moves({"MPO"}) + kReset);
    EXPECT_EQ(Discs(), "I32 O1");
    EXPECT_THAT(node.questions, IsEmpty());
}

// The label goes on printing, and the printer keeps its disc until it is done: the step waits a
// minute for it, and leaves a printer that stays busy to the next job, without a question.
TEST_P(AbortWhileALabelPrints, LetsTheLabelEndFirst) {
    constexpr std::uint32_t kLabelEndTimeout = 60000;
    AbortWhileALabelStaysBusy();
    const std::uint32_t start = clock.GetTickCount();
    (*driver.*GetParam())();
    EXPECT_GE(clock.GetTickCount() - start, kLabelEndTimeout);
    EXPECT_EQ(Discs(), "I32 P1");

    robot.KeepPrinterBusy(3);
    EXPECT_TRUE(driver->InitBurn());
    EXPECT_EQ(Discs(), "I32 O1");
    EXPECT_THAT(node.questions, IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(EmptyingThePrinter, AbortWhileALabelPrints,
                         testing::Values(&CPrimeraComposerDriver::ExitBurn,
                                         &CPrimeraComposerDriver::CleanUp));

// A print thread may have taken its disc out of the printer before PostBurnOK, which started it,
// returns; from then on the printer is no place where a disc may lie.
TEST_F(BurnCycle, NamesThePrinterNoMoreOnceTheThreadHasTakenItsDiscOut) {
    Begin(kAfterInParallel);
    std::promise<void> ended;
    node.onThreadEnd = [&] { ended.set_value(); };
    node.onThreadStarted = [&] { ended.get_future().wait(); };
    EXPECT_TRUE(Burn());
    EXPECT_EQ(Discs(), "I32 O1");
    EXPECT_EQ(node.places.back(),
              std::string(RoboPlaces::kDiscsMayLieIn) + " " + RoboPlaces::kNowhere);
    EXPECT_EQ(driver->ExitBurn(), 1);
}

// A short abort stops the print thread's move once the next disc is in the recorder. That disc
// cannot go into the full printer, so it fails without a move or a question.
TEST_F(BurnCycle, FailsTheNextLabelAtOnceWhileTheLastDiscStaysInThePrinter) {
    std::atomic<bool> abortOnce = false;
    node.aborted = [&] { return abortOnce.exchange(false); };
    Begin(kAfterInParallel);
    std::promise<void> inserted;
    node.onLabel = [&, wait = inserted.get_future().share()] {
        wait.get();
        return abortOnce = true, 0;
    };
    EXPECT_TRUE(Burn());
    EXPECT_TRUE(driver->InsertCD());
    inserted.set_value();
    EXPECT_FALSE(driver->PostBurnOK());
    EXPECT_EQ(Discs(), "I3 R2 P1");

    EXPECT_TRUE(driver->PostBurnFAILURE());
    driver->ExitBurn();
    EXPECT_EQ(port.wire, Moves({"MIR", "MRP", "MIR"}) + "SI" + Moves({"MRJ", "MPO"}));
    EXPECT_EQ(Discs(), "I3 O1 J2");
    EXPECT_THAT(node.questions, IsEmpty());
}

// The print thread has left its disc in the printer and ended before the next disc is inserted.
// Until the host's thread has joined it, that disc is the thread's: the next one still comes from
// the input tray, and only the next label waits for the printer.
TEST_F(BurnCycle, LoadsTheRecorderFromTheTrayUntilTheEndedThreadIsJoined) {
    std::atomic<bool> abortOnce = false;
    node.aborted = [&] { return abortOnce.exchange(false); };
    std::promise<void> ended;
    node.onThreadEnd = [&] { ended.set_value(); };
    Begin(kAfterInParallel);
    node.onLabel = [&] { return abortOnce = true, 0; };
    EXPECT_TRUE(Burn());
    ended.get_future().wait();
    EXPECT_TRUE(driver->InsertCD());
    EXPECT_EQ(Discs(), "I3 R2 P1");

    EXPECT_FALSE(driver->PostBurnOK());
    EXPECT_TRUE(driver->PostBurnFAILURE());
    driver->ExitBurn();
    EXPECT_EQ(port.wire, Moves({"MIR", "MRP"}) + "SI" + Moves({"MIR", "MRJ", "MPO"}));
    EXPECT_EQ(Discs(), "I3 O1 J2");
    EXPECT_THAT(node.questions, IsEmpty());
}

// After the abort, the label is given one minute in all, whichever steps wait for it, and each step
// that sends a move out of the printer shows it. So it is where one look at the end of ExitBurn's
// wait finds the printer done, and the move then finds it busy: the move's wait has only the rest
// of the minute, and its question is cancelled.
TEST_F(BurnCycle, GivesALabelThatStaysBusyOneMinuteInAll) {
    constexpr std::uint32_t kLabelEndTimeout = 60000;
    constexpr std::uint32_t kLooks = 2000;  // Of the steps after the minute, at most.
    constexpr std::uint32_t kDoneOnce = kLabelEndTimeout - 1000;
    LateLine line(port, clock);
    node.line = &line;
    for (const bool looksDoneOnce : {false, true}) {
        SCOPED_TRACE(looksDoneOnce);
        robot.Refill(1);
        AbortWhileALabelStaysBusy();
        const std::vector<int> printed = robot.DiscsAt('P');
        node.events.clear();
        node.questions.clear();
        const std::uint32_t start = clock.GetTickCount();
        line.spoil = [&, once = looksDoneOnce](std::string& answer) mutable {
            if (once && clock.GetTickCount() - start >= kDoneOnce) {
                answer[offsetof(StatusAnswer, printerState)] = 'I';
                once = false;
            }
        };
        driver->ExitBurn();
        driver->CleanUp();
        EXPECT_GE(clock.GetTickCount() - start, kLabelEndTimeout);
        EXPECT_LE(clock.GetTickCount() - start, kLabelEndTimeout + kLooks);
        EXPECT_EQ(robot.DiscsAt('P'), printed);
        EXPECT_THAT(node.events, testing::Each(testing::StartsWith("3>")));
        EXPECT_THAT(node.questions, testing::SizeIs(looksDoneOnce ? 1 : 0));

        line.spoil = [](std::string&) {};
        robot.KeepPrinterBusy(0);
        ASSERT_TRUE(driver->InitBurn());
        ASSERT_TRUE(robot.MoveByHand('O', 'J'));
        port.TakeWire();
    }
}

// Each label has a minute of its own: on a line where the first look after each label says, spoilt,
// that the printer is done, each move out of the printer waits half a minute for it.
TEST_F(BurnCycle, GivesEachLabelAMinuteOfItsOwn) {
    constexpr int kHalfAMinuteOfLooks = 300;
    LateLine line(port, clock);
    node.line = &line;
    Begin(kAfter);
    std::atomic<bool> justPrinted = false;
    node.onLabel = [&] {
        robot.KeepPrinterBusy(kHalfAMinuteOfLooks);
        return justPrinted = true, 0;
    };
    line.spoil = [&](std::string& answer) {
        if (justPrinted.exchange(false)) answer[offsetof(StatusAnswer, printerState)] = 'I';
    };
    EXPECT_TRUE(Burn() && Burn() && Burn());
    EXPECT_EQ(Discs(), "O123");
    EXPECT_THAT(node.questions, IsEmpty());
}

// The printer may be busy with a print that the driver did not start, or that an abort stopped it
// waiting for: whichever step moves the disc out waits for it first, and asks nothing. So it does
// when a status poll finds the arm busy, as at a reset or a move whose wait an abort cut short,
// before the wait for the printer or during it.
TEST_F(BurnCycle, MovesOutOfABusyPrinterOnlyOnceItIsDone) {
    LateLine line(port, clock);
    node.line = &line;
    using Step = int (CPrimeraComposerDriver::*)();
    const struct {
        const char* name;
        Step step;
        int busyArmInAnswer;  // Of the step; 0 for none.
    } rows[] = {
        {"MoveCDToOutput", nullptr, 0},
        {"CleanUp", &CPrimeraComposerDriver::CleanUp, 0},
        {"a busy arm first", nullptr, 1},
        {"a busy arm while the printer is busy", nullptr, 3},
    };
    for (const auto& [name, step, busyArmInAnswer] : rows) {
        SCOPED_TRACE(name);
        robot.Refill(1);
        line.spoil = [](std::string&) {};
        Begin();
        ASSERT_TRUE(robot.MoveByHand('I', 'P'));
        robot.KeepPrinterBusy(5);
        line.spoil = [at = busyArmInAnswer, answers = 0](std::string& answer) mutable {
            if (++answers == at) answer[offsetof(StatusAnswer, robotState)] = 'B';
        };
        EXPECT_TRUE(step ? (*driver.*step)() != 0
                         : driver->MoveCDToOutput(kNodePrinter) == kPrimeraSuccess);
        EXPECT_THAT(robot.DiscsAt('P'), IsEmpty());
        EXPECT_FALSE(robot.HasError());
        EXPECT_THAT(node.questions, IsEmpty());
        port.TakeWire();
    }
}

// A status poll while the label prints finds the arm busy, as at a reset: that says nothing of the
// printer, which still keeps its disc.
TEST_F(BurnCycle, WaitsForThePrinterThroughABusyArm) {
    LateLine line(port, clock);
    node.line = &line;
    Begin(kBefore);
    node.onLabel = [&] {
        robot.KeepPrinterBusy(3);
        line.spoil = [first = true](std::string& answer) mutable {
            if (std::exchange(first, false)) answer[offsetof(StatusAnswer, robotState)] = 'B';
        };
        return 0;
    };
    EXPECT_TRUE(Burn());
    EXPECT_EQ(Discs(), "I32 O1");
    EXPECT_THAT(node.questions, IsEmpty());
}

// The user confirms the question of a failed move, having made it by hand, and the reset after the
// question gets no answer: the step fails, but the disc is known where the user put it, so that
// neither the end of the job nor the next job looks for it elsewhere, and nobody is asked again.
struct ByHand {
    const char* name;
    Rig::Labels labels;
    int (CPrimeraComposerDriver::*before)();  // Succeeds; may be null.
    int (CPrimeraComposerDriver::*step)();
    const char* move;  // That fails, and that the user then makes.
    bool garbled;      // The answers before the move, else the move jams.
    const char* discs;
    std::vector<std::string> ending;  // The moves of ExitBurn, CleanUp and the next InitBurn.
    const char* discsOnceTheNextJobHasBurned;
};

void PrintTo(const ByHand& row, std::ostream* out) { *out << row.name; }

struct AMoveByHandWhoseResetFails : Rig, testing::WithParamInterface<ByHand> {};

TEST_P(AMoveByHandWhoseResetFails, LeavesTheDiscKnownWhereTheUserPutIt) {
    // A robot that has answered is given up once it has been silent for longer than an answer
    // may take.
    constexpr int kQueriesOfAFailedReset = 132;
    const ByHand& row = GetParam();
    Begin(row.labels);
    if (row.before) {
        ASSERT_TRUE((*driver.*row.before)());
    }
    if (row.garbled) robot.Garble(kAlways);
    if (!row.garbled) robot.Jam(row.move);
    node.replies = {[this, move = row.move] {
        robot.Garble(0);
        robot.Mute(kQueriesOfAFailedReset);
        return robot.MoveByHand(move[1], move[2]);
    }};
    EXPECT_FALSE((*driver.*row.step)());
    EXPECT_EQ(Discs(), row.discs);
    EXPECT_EQ(node.questions.size(), 1u);
    port.TakeWire();

    driver->ExitBurn();
    driver->CleanUp();
    EXPECT_TRUE(driver->InitBurn());
    EXPECT_EQ(MovesOf(port.TakeWire()), row.ending);
    EXPECT_TRUE(Burn());
    driver->ExitBurn();
    EXPECT_EQ(Discs(), row.discsOnceTheNextJobHasBurned);
    EXPECT_EQ(node.questions.size(), 1u);
}

// CleanUp's move out of the printer goes out whether or not the printer holds a disc.
INSTANTIATE_TEST_SUITE_P(Steps, AMoveByHandWhoseResetFails,
                         testing::Values(ByHand{"InsertCD",
                                                Rig::kNoLabels,
                                                &CPrimeraComposerDriver::PreBurn,
                                                &CPrimeraComposerDriver::InsertCD,
                                                "MIR",
                                                true,
                                                "I32 R1",
                                                {"MPJ", "MRJ"},
                                                "I3 O2 J1"},
                                         // The blank that the user has taken out of the recorder
                                         // goes on to the input tray, but the step has failed.
                                         ByHand{"RemoveUntouchedCD",
                                                Rig::kNoLabels,
                                                &CPrimeraComposerDriver::InsertCD,
                                                &CPrimeraComposerDriver::RemoveUntouchedCD,
                                                "MRO",
                                                false,
                                                "I321",
                                                {"MPJ"},
                                                "I32 O1"},
                                         ByHand{"RobotTest",
                                                Rig::kAfterInParallel,
                                                nullptr,
                                                &CPrimeraComposerDriver::StartRoboTest,
                                                "MPO",
                                                false,
                                                "I32 O1",
                                                {"MPJ"},
                                                "I3 O12"},
                                         ByHand{"PrintThread",
                                                Rig::kAfter,
                                                &CPrimeraComposerDriver::InsertCD,
                                                &CPrimeraComposerDriver::PostBurnOK,
                                                "MPO",
                                                false,
                                                "I32 O1",
                                                {"MPJ"},
                                                "I3 O12"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The host aborts once the disc is burned, before PostBurnOK's move goes out, and lifts the abort
// to take the job's discs out: a disc that needs nothing more goes to the output tray.
TEST_F(BurnCycle, TakesTheFinishedDiscOfAnAbortedPostBurnOKToTheOutputTray) {
    for (const Labels labels : {kNoLabels, kBefore}) {
        SCOPED_TRACE(labels);
        robot.Refill(1);
        std::atomic<bool> aborting = false;
        node.aborted = [&] { return aborting.load(); };
        Begin(labels);
        EXPECT_TRUE(driver->PreBurn() && driver->InsertCD());
        const std::vector<int> burned = robot.DiscsAt('R');
        aborting = true;
        EXPECT_FALSE(driver->PostBurnOK());
        aborting = false;
        driver->ExitBurn();
        driver->CleanUp();
        EXPECT_THAT(robot.DiscsAt('R'), IsEmpty());
        EXPECT_EQ(robot.DiscsAt('O'), burned);
        EXPECT_THAT(robot.DiscsAt('J'), IsEmpty());
        EXPECT_THAT(node.questions, IsEmpty());
        robot.MoveByHand('O', 'I');
        port.TakeWire();
    }
}

TEST_F(BurnCycle, WaitsForThePrinterThroughAGapButNotForALostPort) {
    Begin(kBefore);
    node.onLabel = [this] { return port.failingOpens = 49, robot.KeepPrinterBusy(3), 0; };
    EXPECT_TRUE(Burn());

    node.onLabel = [this] { return port.failingOpens = kAlways, 0; };
    const std::uint32_t start = clock.GetTickCount();
    EXPECT_FALSE(driver->InsertCD());
    EXPECT_EQ(clock.GetTickCount() - start, 5000u);
    EXPECT_THAT(node.log,
                ElementsAre("Port error while moving medium\n\tfrom printer to recorder"));
}

TEST_F(BurnCycle, StopsWaitingForThePrinterWhenTheHostAborts) {
    Begin(kBefore);
    node.onLabel = [this] { return robot.KeepPrinterBusy(kAlways), 0; };
    node.aborted = [this] { return clock.GetTickCount() >= 300; };
    EXPECT_FALSE(driver->InsertCD());
    EXPECT_EQ(driver->CleanUp(), 1);
    EXPECT_EQ(port.wire, Moves({"MIP"}) + "SISISI");
    EXPECT_THAT(node.events, ElementsAre("0>3", "flag 0", "print", "3>1", "flag 1"));
    EXPECT_THAT(node.questions, IsEmpty());
}

TEST_F(BurnCycle, AsksForARefillUntilThereIsADisc) {
    Begin();
    EXPECT_TRUE(Burn() && Burn() && Burn());
    port.TakeWire();
    node.replies = {[] { return true; }, [this] { return robot.Refill(1), true; }};
    node.onUnlock = [this] { EXPECT_FALSE(robot.HasError()); };
    EXPECT_TRUE(Burn());
    EXPECT_EQ(port.wire, Times(2, Moves({"MIR"}) + kReset) + Moves({"MIR", "MRO"}));
    EXPECT_EQ(Discs(), "O1234");
    EXPECT_THAT(node.questions, ElementsAre(kRefill, kRefill));
    EXPECT_THAT(node.log, testing::Each("No writable medium found in input tray"));
}

TEST_F(BurnCycle, EndsWhenTheTrayIsNotRefilled) {
    Begin(kBefore);
    EXPECT_TRUE(Burn() && Burn() && Burn());
    port.TakeWire();
    EXPECT_FALSE(driver->InsertCD());
    // The user who declined wants no further blank, also once the tray holds one again.
    robot.Refill(1);
    EXPECT_FALSE(driver->InsertCD());
    EXPECT_EQ(driver->PostBurnFAILURE(), 1);
    driver->ExitBurn();
    EXPECT_EQ(driver->CleanUp(), 1);
    // The robot reports the empty tray until it is reset.
    EXPECT_EQ(port.wire, Moves({"MIP"}) + kReset);
    EXPECT_EQ(Discs(), "I4 O123");
    EXPECT_EQ(node.events.back(), "flag 0");
    EXPECT_THAT(node.questions, ElementsAre(kRefill));
}

// The next disc meets an empty tray while the label of the one before prints beside it, and the
// user declines to refill, or cannot be asked: that label is still waited for, and its disc goes
// to the output tray.
TEST_F(BurnCycle, FinishesThePrintedDiscWhenTheTrayIsNotRefilled) {
    for (const bool canAsk : {true, false}) {
        SCOPED_TRACE(canAsk);
        node.hasWindows = canAsk;
        Begin(kAfterInParallel);
        while (robot.DiscsAt('I').size() > 1) robot.MoveByHand('I', 'J');
        // The label prints once the host's thread has met the empty tray.
        std::promise<void> metTheTray;
        node.onLabel = [wait = metTheTray.get_future().share()] { return wait.get(), 0; };
        EXPECT_TRUE(Burn());
        const int printed = robot.DiscsAt('P').front();
        EXPECT_FALSE(driver->InsertCD());
        robot.KeepPrinterBusy(3);
        metTheTray.set_value();
        driver->ExitBurn();
        driver->CleanUp();
        EXPECT_THAT(robot.DiscsAt('P'), IsEmpty());
        EXPECT_THAT(robot.DiscsAt('O'), ElementsAre(printed));
        EXPECT_EQ(node.questions.size(), canAsk ? 1u : 0u);
        robot.Refill(2);
        robot.MoveByHand('O', 'J');
        node.questions.clear();
        port.TakeWire();
    }
}

TEST_F(BurnCycle, GoesOnAfterAJamIsClearedByHand) {
    Begin();
    robot.Jam("MRO");
    node.replies = {[this] { return robot.MoveByHand('R', 'O'); }};
    node.onUnlock = [this] { EXPECT_FALSE(robot.HasError()); };
    EXPECT_TRUE(Burn() && Burn());
    EXPECT_EQ(port.wire, Moves({"MIR", "MRO"}) + kReset + Moves({"MIR", "MRO"}));
    EXPECT_EQ(Discs(), "I3 O12");
    EXPECT_THAT(node.questions,
                ElementsAre("Move error while moving disc\nfrom recorder to output tray.\n"
                            "Please move disc manually or press cancel to abort."));
}

TEST_F(BurnCycle, MovesNothingAfterACancelledJamUntilTheNextJob) {
    Begin(kAfter);
    robot.Jam("MRP");
    EXPECT_FALSE(Burn());
    EXPECT_EQ(driver->PostBurnFAILURE(), 1);
    EXPECT_FALSE(driver->RemoveNonWriteableCD());
    EXPECT_EQ(driver->CleanUp(), 1);
    EXPECT_EQ(port.TakeWire(), Moves({"MIR", "MRP"}));
    EXPECT_EQ(Discs(), "I32 R1");
    EXPECT_EQ(node.questions.size(), 1u);

    robot.SetBusyQueries(1);
    EXPECT_TRUE(driver->InitBurn() && driver->PostBurnFAILURE());
    EXPECT_EQ(Discs(), "I32 J1");
}

TEST_F(BurnCycle, CleansUpThePrinterOrElseResets) {
    Begin();
    robot.MoveByHand('I', 'P');
    EXPECT_TRUE(driver->CleanUp());
    EXPECT_EQ(Discs(), "I32 J1");
    EXPECT_THAT(node.events, ElementsAre("3>4"));
    EXPECT_TRUE(driver->CleanUp());
    EXPECT_EQ(port.wire, Moves({"MPJ", "MPJ"}) + kReset);
    port.failingOpens = kAlways;
    EXPECT_FALSE(driver->CleanUp());
}

TEST_F(BurnCycle, TestsTheRobotOnTheCallingThreadWithoutALabel) {
    Create(kAfterInParallel);
    EXPECT_TRUE(driver->StartRoboTest());
    EXPECT_EQ(port.wire, kReset + Moves({"MIR", "MRP"}) + "SI" + Moves({"MPO"}));
    EXPECT_THAT(node.events, ElementsAre("0>1", "flag 1", "1>3", "print", "3>2", "flag 0"));

    EXPECT_TRUE(Burn() && driver->StartRoboTest());
    EXPECT_THAT(node.labelled, ElementsAre(2));
    EXPECT_EQ(Discs(), "O123");
}

TEST_F(BurnCycle, LeavesTheExtendedServicesOfAnOldHostAlone) {
    node.aborted = [] { return ADD_FAILURE(), true; };
    Begin(kAfter, kRoboInterfaceV3);
    robot.Jam("MPO");
    node.replies = {[this] { return robot.MoveByHand('P', 'O'); }};
    EXPECT_TRUE(Burn());
    EXPECT_THAT(node.events, ElementsAre("0>1", "flag 1", "1>3", "flag 0", "print", "3>2"));
    EXPECT_THAT(node.log, IsEmpty());
}

TEST_F(BurnCycle, DoesWithoutNotificationsAndMessageBoxes) {
    node.hasWindows = false;
    Begin(kAfter);
    EXPECT_TRUE(Burn() && Burn() && Burn());
    EXPECT_FALSE(driver->InsertCD());
    EXPECT_FALSE(driver->IsUserAbortedAfterError());

    robot.Refill(1);
    robot.Jam("MIR");
    EXPECT_TRUE(driver->InitBurn());
    EXPECT_FALSE(driver->InsertCD());
    EXPECT_TRUE(driver->IsUserAbortedAfterError());
    EXPECT_EQ(Discs(), "I4 O123");
}

TEST_F(BurnCycle, FailsWithoutAPort) {
    node.hasPort = false;
    Create(kBefore);
    EXPECT_FALSE(driver->InitBurn());
    EXPECT_EQ(driver->DoPrint(), 0);
    EXPECT_EQ(driver->CancelLastCommand(nullptr), 1);
    EXPECT_FALSE(driver->InsertCD());
    EXPECT_THAT(node.log, ElementsAre(testing::StartsWith("Port error")));
}

}  // namespace
}  // namespace vesk::test
