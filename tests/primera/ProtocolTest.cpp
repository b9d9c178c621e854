#include <cstring>

#include "primera/LateLine.h"
#include "primera/PrimeraFirmwareCheck.h"
#include "primera/Rig.h"

namespace vesk::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using testing::StartsWith;

using Protocol = Rig;

TEST(Status, ReportsTheFirstThingAmiss) {
    const struct {
        const char* bytes;
        int withoutPrinter, withPrinter;
    } rows[] = {
        {"SIMIR.I?$", 0, 0},   {"SIMIR.B.$", 0, 12},  {"SIMIR.?.$", 0, 13},  {"SIRRR.B.$", 31, 12},
        {"SIMIr.I.$", 31, 31}, {"?BMIR.I.$", 13, 13}, {"S?MIR.I.$", 13, 13}, {"SIMIR?I.$", 13, 13},
        {"SIRRR.I.?", 13, 13}, {"SBRRRAB.$", 5, 5},   {"SPMIR.I.$", 6, 6},   {"SWMIR.I.$", 17, 17},
        {"SIRRRAB.$", 7, 7},   {"SIMIR.B.?", 13, 13}, {"SBRRRAB.?", 13, 13}, {"SIMIRBI.?", 13, 13},
        {"SIMIRBI.$", 8, 8},   {"SIMIRCI.$", 9, 9},   {"SIMIRDI.$", 4, 4},   {"SIMIREI.$", 10, 10},
        {"SIMIRFI.$", 11, 11},
    };
    for (const auto& row : rows) {
        StatusAnswer answer;
        std::memcpy(&answer, row.bytes, sizeof answer);
        EXPECT_EQ(DecodeStatus(answer, false, "MIR"), row.withoutPrinter) << row.bytes;
        EXPECT_EQ(DecodeStatus(answer, true, "MIR"), row.withPrinter) << row.bytes;
    }
}

TEST_F(Protocol, SetsUpOnlyAPortThatHasNoSettings) {
    Create();
    Create();
    EXPECT_THAT(port.settings, ElementsAre(14400, 8, 2, 0));
}

TEST_F(Protocol, RetriesAndGivesUpAtItsLimits) {
    Create();
    const struct {
        const char* name;
        std::function<void()> mishap;
        int result;
        std::string wire;
        std::uint32_t time;
    } rows[] = {
        {"busy", [&] { robot.SetBusyQueries(60); }, 0, "SIMIO" + Times(61, "SI"), 60000},
        {"too busy", [&] { robot.SetBusyQueries(61); }, 5, "SIMIO" + Times(61, "SI"), 60000},
        {"garbled", [&] { robot.Garble(49); }, 0, Times(50, "SI") + "MIOSI", 0},
        {"too garbled", [&] { robot.Garble(50); }, 13, Times(50, "SI"), 0},
        {"mute", [&] { robot.Mute(2); }, 0, "SISISIMIOSI", 8000},
        {"mute for fifty queries", [&] { robot.Mute(50); }, 0, Times(51, "SI") + "MIOSI", 200000},
        {"cut short", [&] { port.shortWrites = 49; }, 0, "SIMIOSI", 0},
        {"all cut short", [&] { port.shortWrites = 50; }, 14, "", 0},
        {"closed", [&] { port.failingOpens = 1; }, 2, "", 0},
        // A robot that has answered before is late, not lost, until it has been silent for longer
        // than an answer may take.
        {"mute for long", [&] { robot.Mute(131); }, 0, Times(132, "SI") + "MIOSI", 524000},
        {"too mute", [&] { robot.Mute(132); }, 13, Times(132, "SI"), 528000},
        // Each of the queries of the row before that got no answer may still get one, until the
        // robot echoes a new command.
        {"lost", [&] { robot.LoseCommands(49); }, 0,
         "SI" + Times(49, "MIO" + Times(132, "SI")) + "MIOSI", 24500},
        {"all lost", [&] { robot.LoseCommands(50); }, 31, "SI" + Times(50, "MIOSI"), 25000},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        robot.Refill(1);
        robot.SetBusyQueries(0);
        ASSERT_TRUE(driver->InitBurn());
        port.TakeWire();
        node.questions.clear();
        const std::uint32_t start = clock.GetTickCount();

        row.mishap();
        EXPECT_EQ(driver->Move(kNodeInputTray, kNodeOutputTray), row.result);
        EXPECT_EQ(port.wire, row.wire);
        EXPECT_EQ(clock.GetTickCount() - start, row.time);
        EXPECT_EQ(node.questions.size(), row.result == 0 ? 0u : 1u);
    }
}

TEST_F(Protocol, RepeatsALostResetAndWaitsTenSecondsEvenAcrossTheClocksEnd) {
    Create();
    clock.Sleep(UINT32_MAX - 3000);
    robot.LoseCommands(1);
    EXPECT_EQ(driver->Initialize(), 0);
    EXPECT_EQ(port.TakeWire(), "  SRESET" + Times(11, "SI") + kReset);

    robot.SetBusyQueries(kAlways);
    EXPECT_EQ(driver->Initialize(), 5);
    EXPECT_EQ(port.TakeWire(), "  SRESET" + Times(11, "SI"));
    port.shortWrites = 1;
    EXPECT_EQ(driver->Initialize(), 14);
    EXPECT_THAT(node.questions, IsEmpty());
}

// A reset echoes as the one before it did, so a late answer to that one may pass for its own until
// no answer can be that late any more.
TEST_F(Protocol, CountsALostAnswerAsOwedOnlyForTheLongestWait) {
    constexpr std::uint32_t kLongestWait = 525000;
    for (auto [wait, wire] : {std::pair{0u, kReset + "SI"},
                              {kLongestWait, kReset + "SI"},
                              {kLongestWait + 1, kReset}}) {
        SCOPED_TRACE(wait);
        Begin();
        robot.Mute(1);
        EXPECT_EQ(driver->Initialize(), 0);
        EXPECT_EQ(port.TakeWire(), "  SRESET" + Times(2, "SI"));
        clock.Sleep(wait);
        EXPECT_EQ(driver->Initialize(), 0);
        EXPECT_EQ(port.TakeWire(), wire);
    }
}

// A reset is the way back from whatever the robot was doing, and may go out again at no cost: an
// echo that is neither the reset's nor the robot's before it has the reset sent again.
TEST_F(Protocol, SendsAResetAgainWhateverTheRobotEchoes) {
    LateLine line(port, clock);
    node.line = &line;
    Begin();
    line.spoil = [](std::string& answer) { answer = "SIMXO.I.$"; };
    EXPECT_EQ(driver->Initialize(), kCommandNotEchoed);
    EXPECT_EQ(port.TakeWire(), Times(50, "  SRESET" + Times(11, "SI")));
}

TEST_F(Protocol, GivesADeviceUpAfterItsLongestWaits) {
    LateLine line(port, clock);
    node.line = &line;
    const struct {
        const char* name;
        std::function<void()> mishap;
        std::function<int()> run;
        int result;
        std::uint32_t time;
    } rows[] = {
        // A new driver may meet answers from before it, which echo none of its commands, but a
        // robot that has had none of them, or lost the move, says so at once: each command gets
        // ten further queries of 2.5 s, the status before the move as the move itself, and then
        // the move goes out, and out again.
        {"lost at the start",
         [&] {
             line.LagByTime(2500, kAlways);
             robot.LoseCommands(1);
         },
         [&] { return driver->Move(kNodeInputTray, kNodeOutputTray); }, 0, 58000},
        {"silent", [&] { robot.Mute(kAlways); }, [&] { return driver->Initialize(); }, 13, 200000},
        {"never reset", [&] { line.spoil = [](std::string& answer) { answer = "SIMXO.I.$"; }; },
         [&] { return driver->Initialize(); }, 31, 525000},
        {"busy", [&] { robot.SetBusyQueries(kAlways); },
         [&] { return driver->Move(kNodeInputTray, kNodeOutputTray); }, 5, 60000},
        {"silent firmware",
         [&] {
             robot.Mute(kAlways);
             port.onWrite = [] {};
         },
         [&] { return CPrimeraFirmwareCheck(&port).GetRoboFirmware() == nullptr ? 13 : 0; }, 13,
         15000},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each a new driver, which knows nothing of the line's earlier answers.
        Create();
        row.mishap();
        const std::uint32_t start = clock.GetTickCount();
        EXPECT_EQ(row.run(), row.result);
        EXPECT_EQ(clock.GetTickCount() - start, row.time);
        robot.Mute(0);
        line.spoil = [](std::string&) {};
        line.LagByTime(0, 0);
    }
}

TEST_F(Protocol, SendsNoMoveThatTheRobotLacks) {
    Begin();
    EXPECT_EQ(driver->Move(kNodeRecorder, kNodeInputTray), 4);
    EXPECT_EQ(port.wire, "");
    EXPECT_THAT(node.questions, ElementsAre(StartsWith("Invalid command while")));
    EXPECT_FALSE(CPrimeraComposerDriver::IsValidMovement(nullptr));
}

TEST_F(Protocol, ResetsTheRobotWhenTheHostAbortsAMove) {
    Begin();
    robot.SetBusyQueries(kAlways);
    node.aborted = [this] { return clock.GetTickCount() >= 2000; };
    EXPECT_EQ(driver->Move(kNodeInputTray, kNodeRecorder), 19);
    EXPECT_EQ(driver->Move(kNodeRecorder, kNodeOutputTray), 19);
    EXPECT_EQ(port.wire, "SIMIRSISI" + kReset);
    EXPECT_THAT(node.questions, IsEmpty());
}

TEST_F(Protocol, StopsAskingASilentRobotOnceTheHostAborts) {
    // Each query waits 2 s for its answer, and 2 s more for a late one. The abort comes after the
    // first of them, or during the last; either way the reset after it is asked once.
    for (auto [abort, queries, end] : {std::tuple{4000u, 1, 9000u}, {198000u, 50, 205000u}}) {
        SCOPED_TRACE(abort);
        Begin();
        robot.Mute(kAlways);
        const std::uint32_t start = clock.GetTickCount();
        node.aborted = [&] { return clock.GetTickCount() - start >= abort; };
        EXPECT_EQ(driver->Move(kNodeInputTray, kNodeRecorder), 19);
        EXPECT_EQ(port.TakeWire(), Times(queries, "SI") + kReset);
        EXPECT_EQ(clock.GetTickCount() - start, end);
        EXPECT_THAT(node.questions, IsEmpty());
        node.aborted = [] { return false; };
        robot.Mute(0);
    }
}

TEST_F(Protocol, SendsADiscOnTheArmToTheWasteBinInTheUsersLanguageAndLogsInEnglish) {
    node.language = "German";
    Begin();
    EXPECT_EQ(driver->Move(kNodeInputTray, kNodePrinter), 0);
    EXPECT_EQ(driver->PickCD(), 0);
    EXPECT_EQ(Discs(), "I32 X1");
    robot.Jam("MXO");
    EXPECT_EQ(driver->Move(kNodeMoveDisc, kNodeOutputTray), 9);
    EXPECT_THAT(node.log,
                ElementsAre("Move error while moving medium\n\tfrom input tray to waste bin"));

    driver->ShowMovementError(kCoverOpenError, kNodePrinter, kNodeSecondaryRecorder);
    driver->ShowMovementError(kCommandNotEchoed, EPrimeraPositionalNode('T'), kNodeOutputTray);
    EXPECT_THAT(
        node.questions,
        ElementsAre("Transportfehler beim Bewegen der Disk\nvon Quellstapel nach Abfallkorb.\n"
                    "Bitte, bewegen Sie die Disk per Hand oder dr\xC3\xBC"
                    "cken Sie auf Abbrechen.",
                    StartsWith("Fehler: Offene Abdeckung beim Bewegen der Disk\n"
                               "von Drucker nach Zweiter Rekorder."),
                    StartsWith("Genereller Fehler beim Bewegen der Disk\nvon unknown location")));
}

TEST_F(Protocol, ReadsTheFirmwareWhateverComesOfTheProbes) {
    port.onWrite = [] {};
    const char* text = "AVERSION: Q 2.17 04/17/2003 4";
    const struct {
        std::function<void()> mishap;
        const char* text;
        std::string wire;
        std::uint32_t time;
    } rows[] = {
        {[] {}, text, "SISV", 0},
        {[&] { port.failingOpens = 10; }, text, "SV", 0},
        {[&] { port.failingOpens = 11; }, nullptr, "", 0},
        {[&] { robot.Garble(14); }, text, Times(10, "SI") + Times(5, "SV"), 0},
        {[&] { robot.Garble(15); }, nullptr, Times(10, "SI") + Times(5, "SV"), 0},
        {[&] { robot.Mute(15); }, nullptr, Times(10, "SI") + Times(5, "SV"), 15000},
    };
    for (const auto& row : rows) {
        row.mishap();
        EXPECT_STREQ(CPrimeraFirmwareCheck(&port).GetRoboFirmware(), row.text);
        EXPECT_EQ(port.TakeWire(), row.wire);
        EXPECT_EQ(clock.GetTickCount(), row.time);
    }
    EXPECT_THAT(port.settings, ElementsAre(14400, 8, 2, 0));

    CPrimeraFirmwareCheck check(&port);
    const char* first = check.GetRoboFirmware();
    robot.Mute(kAlways);
    EXPECT_EQ(check.GetRoboFirmware(), first);
    EXPECT_STREQ(first, text);
}

TEST(FirmwareCheck, KnowsOnlyExactTextsAndNeedsNoPortForThat) {
    CPrimeraFirmwareCheck check(nullptr);
    EXPECT_EQ(check.GetRoboFirmware(), nullptr);
    EXPECT_TRUE(check.IsValidFirmware("AVERSION: N1 1.21 10/24/2000 "));
    EXPECT_FALSE(check.IsValidFirmware("AVERSION: N1 1.21 10/24/2000"));
    EXPECT_TRUE(check.IsValidPrinter("Optical Disc Printer"));
    EXPECT_FALSE(check.IsValidPrinter("CD Color Printer"));
    EXPECT_FALSE(check.IsValidFirmware(nullptr) || check.IsValidPrinter(nullptr));
}

}  // namespace
}  // namespace vesk::test
