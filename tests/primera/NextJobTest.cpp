// Whatever single fault a job met, wherever the host aborted it, whatever the user answered and
// however the host ended the job, the next job on the same driver burns its disc without a
// question, no finished disc of either job ends in the waste bin, and no other disc in the output
// tray.

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "primera/Rig.h"

namespace vesk::test {
namespace {

using testing::Contains;
using testing::IsEmpty;
using testing::Not;

enum class Shape { kNoLabels, kBefore, kAfter, kAfterInParallel };
enum class Fault {
    kJam,
    kFailedLabel,
    // While a label prints.
    kAbortUntilTheEnd,
    kAbortThroughTheEnd,
    // Once the move has gone out, while the robot is busy with it.
    kBusyAbortUntilTheEnd,
    kBusyAbortThroughTheEnd,
    // Once the disc is burned, before PostBurnOK.
    kAbortAfterBurningUntilTheEnd,
    kAbortAfterBurningThroughTheEnd,
};
enum class Reply { kCancel, kConfirm, kNone };
enum class Ending {
    kRunJob,             // ExitBurn, then CleanUp after a failure, as veskhost does.
    kFailureAfterOK,     // PostBurnFAILURE after a failed PostBurnOK, then ExitBurn.
    kCleanUpAfterAbort,  // CleanUp alone once the job has stopped.
    kInsertAgain,        // InsertCD once more after a failed step, then as kRunJob.
    kNextJobAtOnce,      // Neither ExitBurn nor CleanUp: the next job's InitBurn, once the print
                         // thread has ended.
};

struct Row {
    Shape shape;
    int discs;
    int faultyDisc;
    Fault fault;
    const char* move;  // The jammed one, or the one that is busy when the host aborts.
    Reply reply;
    Ending ending;
};

// The moves that a faultless job of each shape sends, and so can jam.
std::vector<const char*> MovesOf(Shape shape) {
    switch (shape) {
        case Shape::kNoLabels:
            return {"MIR", "MRO"};
        case Shape::kBefore:
            return {"MIP", "MPR", "MRO"};
        default:
            return {"MIR", "MRP", "MPO"};
    }
}

std::vector<Row> AllRows() {
    std::vector<Row> rows;
    for (const Shape shape :
         {Shape::kNoLabels, Shape::kBefore, Shape::kAfter, Shape::kAfterInParallel}) {
        for (const auto& [discs, faultyDisc] : {std::pair{1, 1}, {2, 1}, {2, 2}}) {
            for (const Ending ending :
                 {Ending::kRunJob, Ending::kFailureAfterOK, Ending::kCleanUpAfterAbort,
                  Ending::kInsertAgain, Ending::kNextJobAtOnce}) {
                for (const char* move : MovesOf(shape)) {
                    for (const Reply reply : {Reply::kCancel, Reply::kConfirm}) {
                        rows.push_back(
                            {shape, discs, faultyDisc, Fault::kJam, move, reply, ending});
                    }
                    for (const Fault fault :
                         {Fault::kBusyAbortUntilTheEnd, Fault::kBusyAbortThroughTheEnd}) {
                        rows.push_back(
                            {shape, discs, faultyDisc, fault, move, Reply::kNone, ending});
                    }
                }
                for (const Fault fault : {Fault::kAbortAfterBurningUntilTheEnd,
                                          Fault::kAbortAfterBurningThroughTheEnd}) {
                    rows.push_back({shape, discs, faultyDisc, fault, "", Reply::kNone, ending});
                }
                if (shape == Shape::kNoLabels) continue;
                for (const Fault fault :
                     {Fault::kFailedLabel, Fault::kAbortUntilTheEnd, Fault::kAbortThroughTheEnd}) {
                    rows.push_back({shape, discs, faultyDisc, fault, "", Reply::kNone, ending});
                }
            }
        }
    }
    return rows;
}

std::string NameOf(const Row& row) {
    const char* shapes[] = {"NoLabels", "LabelsBefore", "LabelsAfter", "LabelsInParallel"};
    const char* faults[] = {"Jam",
                            "FailedLabel",
                            "AbortUntilTheEnd",
                            "AbortThroughTheEnd",
                            "BusyAbortUntilTheEnd",
                            "BusyAbortThroughTheEnd",
                            "AbortAfterBurningUntilTheEnd",
                            "AbortAfterBurningThroughTheEnd"};
    const char* replies[] = {"Cancelled", "Confirmed", ""};
    const char* endings[] = {"RunJob", "FailureAfterOK", "CleanUpAfterAbort", "InsertAgain",
                             "NextJobAtOnce"};
    return std::string(shapes[static_cast<int>(row.shape)]) + std::to_string(row.discs) + "Discs" +
           (row.discs > 1 ? "AtDisc" + std::to_string(row.faultyDisc) : "") +
           faults[static_cast<int>(row.fault)] + row.move + replies[static_cast<int>(row.reply)] +
           "Then" + endings[static_cast<int>(row.ending)];
}

void PrintTo(const Row& row, std::ostream* out) { *out << NameOf(row); }

// A level that one thread raises and another waits for.
class Level {
public:
    void Raise(int to) {
        {
            const std::lock_guard lock(m_mutex);
            m_level = std::max(m_level, to);
        }
        m_raised.notify_all();
    }
    void WaitFor(int level) {
        std::unique_lock lock(m_mutex);
        m_raised.wait(lock, [&] { return m_level >= level; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_raised;
    int m_level = 0;
};

class NextJob : public Rig, public testing::WithParamInterface<Row> {
protected:
    void SetUp() override {
        node.aborted = [this] { return IsAborting(); };
        node.onThreadEnd = [this] { threadsEnded.Raise(++endedThreads); };
        node.onLabel = [this] { return PrintLabel(); };
        node.replies.assign(kReplies, [this] { return Answer(false); });
        if (row.fault == Fault::kJam) {
            node.replies.front() = [this] { return Answer(row.reply == Reply::kConfirm); };
        }
        const Labels labels[] = {kNoLabels, kBefore, kAfter, kAfterInParallel};
        Create(labels[static_cast<int>(row.shape)]);
    }

    void TearDown() override { node.replies.clear(); }

    // On whichever thread prints. In parallel, the label of a disc ends only when the host's
    // thread has gone on to its next step, so that the steps of the two threads meet in one order.
    int PrintLabel() {
        const int label = ++labels;
        if (row.shape == Shape::kAfterInParallel) labelsLetGo.WaitFor(label);
        const bool faulty = firstJob && label == row.faultyDisc;
        if (faulty && row.fault == Fault::kFailedLabel) return 1;
        if (faulty && IsAbort() && row.shape != Shape::kAfterInParallel) aborting = true;
        // The printer finishes the label that it has begun, and keeps its disc until then.
        if (faulty && IsAbort()) robot.KeepPrinterBusy(kLabelQueries);
        const std::lock_guard lock(labelledMutex);
        labelledOk.push_back(node.labelled.back());
        return 0;
    }

    // The user's, while a question is shown. To confirm is to have done the jammed move by hand.
    bool Answer(bool confirms) {
        const std::string& question = node.questions.back();
        if (question.find("from printer") != std::string::npos) {
            EXPECT_FALSE(robot.DiscsAt('P').empty()) << "Asked of an empty printer: " << question;
        }
        return confirms && robot.MoveByHand(row.move[1], row.move[2]);
    }

    bool IsAbort() const {
        return row.fault == Fault::kAbortUntilTheEnd || row.fault == Fault::kAbortThroughTheEnd;
    }
    bool IsBusyAbort() const {
        return row.fault == Fault::kBusyAbortUntilTheEnd ||
               row.fault == Fault::kBusyAbortThroughTheEnd;
    }
    bool LiftsTheAbort() const {
        return row.fault == Fault::kAbortUntilTheEnd || row.fault == Fault::kBusyAbortUntilTheEnd ||
               row.fault == Fault::kAbortAfterBurningUntilTheEnd;
    }
    bool AbortsAfterBurning(int disc) const {
        return firstJob && disc == row.faultyDisc &&
               (row.fault == Fault::kAbortAfterBurningUntilTheEnd ||
                row.fault == Fault::kAbortAfterBurningThroughTheEnd);
    }

    // The host's answer, under the driver's lock, as is every write to the port: the busy abort
    // comes once the armed move has gone out.
    bool IsAborting() {
        const std::lock_guard lock(abortMutex);
        if (abortArmedAt && port.wire.find(row.move, *abortArmedAt) != std::string::npos) {
            abortArmedAt.reset();
            aborting = true;
            abortCame = true;
        }
        return aborting;
    }
    bool LabelsAfterBurning() const {
        return row.shape == Shape::kAfter || row.shape == Shape::kAfterInParallel;
    }

    // The host aborts while the print thread's label prints, and waits until the thread is over.
    void AbortBesideTheThread() {
        aborting = true;
        labelsLetGo.Raise(kAlways);
        threadsEnded.WaitFor(row.faultyDisc);
    }

    // Before the step of the faulty disc that sends the move. The print thread's move of a disc
    // in parallel comes only after the next step of the host's thread has joined the thread of the
    // disc before.
    void ArmTheJam(int disc, bool afterPostBurnOK) {
        const bool inParallel =
            row.shape == Shape::kAfterInParallel && row.move == std::string("MPO");
        if (!firstJob || disc != row.faultyDisc || afterPostBurnOK != (inParallel && disc > 1)) {
            return;
        }
        if (row.fault == Fault::kJam) robot.Jam(row.move);
        if (IsBusyAbort()) {
            robot.SetBusyQueries(kBusyQueries);
            // No other thread writes meanwhile: a print thread beside this step waits for its
            // label.
            const std::lock_guard lock(abortMutex);
            abortArmedAt = port.wire.size();
        }
    }

    struct Outcome {
        bool stopped = false;
        bool postBurnFailed = false;
    };

    Outcome RunDiscs(int discs) {
        const bool parallelAbort = firstJob && IsAbort() && row.shape == Shape::kAfterInParallel;
        for (int disc = 1; disc <= discs; ++disc) {
            ArmTheJam(disc, false);
            if (!driver->PreBurn() || !driver->InsertCD()) return {true, false};
            const std::vector<int> inRecorder = robot.DiscsAt('R');
            EXPECT_EQ(inRecorder.size(), 1u) << disc;
            if (inRecorder.empty()) return {true, false};
            // While the label of the disc before prints beside the burn of this one.
            if (parallelAbort && disc == row.faultyDisc + 1) {
                return AbortBesideTheThread(), Outcome{true, false};
            }
            labelsLetGo.Raise(disc - 1);
            burned.push_back(inRecorder.front());
            if (AbortsAfterBurning(disc)) aborting = true;
            if (!driver->PostBurnOK()) return {true, true};
            ArmTheJam(disc, true);
            if (parallelAbort && disc == row.faultyDisc && disc == discs) {
                return AbortBesideTheThread(), Outcome{true, false};
            }
        }
        return {};
    }

    void End(Outcome outcome, Ending ending) {
        labelsLetGo.Raise(kAlways);
        if (LiftsTheAbort()) aborting = false;
        switch (ending) {
            case Ending::kInsertAgain:
                if (outcome.stopped) InsertAgain();
                [[fallthrough]];
            case Ending::kRunJob:
                if (!driver->ExitBurn() && LabelsAfterBurning()) outcome.stopped = true;
                if (outcome.stopped) driver->CleanUp();
                break;
            case Ending::kFailureAfterOK:
                if (outcome.postBurnFailed) {
                    // The host's word holds for a disc that the driver still has.
                    if (std::ranges::count(robot.DiscsAt('R'), burned.back()) > 0) {
                        failedByHost.push_back(burned.back());
                    }
                    driver->PostBurnFAILURE();
                }
                driver->ExitBurn();
                break;
            case Ending::kNextJobAtOnce:
                // Only once the label beside the job has printed, or the question of its jam
                // would come in the next job.
                threadsEnded.WaitFor(node.threadsCreated);
                break;
            case Ending::kCleanUpAfterAbort:
                if (outcome.stopped) {
                    driver->CleanUp();
                } else {
                    driver->ExitBurn();
                }
                break;
        }
        aborting = false;
    }

    // Whatever the driver may still hold must stay where it is.
    void InsertAgain() {
        threadsEnded.WaitFor(node.threadsCreated);
        const bool recorderFull = !robot.DiscsAt('R').empty();
        const std::string wire = port.wire;
        const std::vector<std::string> questions = node.questions;
        const bool inserted = driver->InsertCD();
        if (recorderFull) {
            EXPECT_FALSE(inserted);
            EXPECT_EQ(port.wire, wire) << "Moved with a disc in the recorder";
        }
        EXPECT_EQ(node.questions, questions);
    }

    // Burned, with its label where one is printed after burning, and not found spoilt by the host.
    bool IsFinished(int disc) {
        const std::lock_guard lock(labelledMutex);
        return std::ranges::count(burned, disc) > 0 &&
               std::ranges::count(failedByHost, disc) == 0 &&
               (!LabelsAfterBurning() || std::ranges::count(labelledOk, disc) > 0);
    }
    // A blank, a disc without the label that it was to have, or one that the host found spoilt
    // while the driver still had it. A disc that an aborted PostBurnOK may have taken out of the
    // recorder before the host found it spoilt is neither.
    bool IsUnfinished(int disc) {
        const std::lock_guard lock(labelledMutex);
        return std::ranges::count(burned, disc) == 0 ||
               std::ranges::count(failedByHost, disc) > 0 ||
               (LabelsAfterBurning() && std::ranges::count(labelledOk, disc) == 0);
    }

    static constexpr int kReplies = 20;
    static constexpr int kBusyQueries = 3;
    static constexpr int kLabelQueries = 100;  // More than any step's other status queries.
    static constexpr int kDiscsInAll = 4;      // The rig's three, and one for the next job.

    const Row row = GetParam();
    std::atomic<bool> firstJob = true;
    std::atomic<bool> aborting = false;
    std::mutex abortMutex;
    std::optional<std::size_t> abortArmedAt;  // Where on the wire the busy abort was armed.
    bool abortCame = false;
    std::atomic<int> labels = 0;
    std::atomic<int> endedThreads = 0;
    Level labelsLetGo;
    Level threadsEnded;
    std::vector<int> burned;
    std::vector<int> failedByHost;
    std::mutex labelledMutex;
    std::vector<int> labelledOk;
};

TEST_P(NextJob, BurnsWithoutAQuestionAndLosesNoFinishedDisc) {
    EXPECT_TRUE(driver->InitBurn());
    End(RunDiscs(row.discs), row.ending);
    if (row.fault == Fault::kJam) {
        EXPECT_FALSE(node.questions.empty()) << "The jam never came";
    }
    if (IsBusyAbort()) {
        const std::lock_guard lock(abortMutex);
        EXPECT_TRUE(abortCame) << "The abort never came";
    }
    const std::vector<std::string> questions = node.questions;

    firstJob = false;
    robot.Refill(1);
    EXPECT_TRUE(driver->InitBurn());
    const std::size_t before = burned.size();
    const Outcome next = RunDiscs(1);
    EXPECT_FALSE(next.stopped);
    End(next, row.ending == Ending::kNextJobAtOnce ? Ending::kRunJob : row.ending);

    SCOPED_TRACE("Discs at the end: " + Discs());
    EXPECT_EQ(node.questions, questions);
    EXPECT_THAT(robot.DiscsAt('R'), IsEmpty());
    EXPECT_THAT(robot.DiscsAt('P'), IsEmpty());
    EXPECT_THAT(robot.DiscsAt('X'), IsEmpty());
    ASSERT_EQ(burned.size(), before + 1);
    EXPECT_THAT(robot.DiscsAt('O'), Contains(burned.back()));
    for (int disc = 1; disc <= kDiscsInAll; ++disc) {
        if (IsFinished(disc)) {
            EXPECT_THAT(robot.DiscsAt('J'), Not(Contains(disc))) << disc;
        }
        if (IsUnfinished(disc)) {
            EXPECT_THAT(robot.DiscsAt('O'), Not(Contains(disc))) << disc;
        }
    }
    EXPECT_TRUE(IsFinished(burned.back()));
}

INSTANTIATE_TEST_SUITE_P(AfterOneFault, NextJob, testing::ValuesIn(AllRows()),
                         [](const auto& info) { return NameOf(info.param); });

}  // namespace
}  // namespace vesk::test
