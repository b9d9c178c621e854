#pragma once

#include <gmock/gmock.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/robot/RoboNode.h"
#include "host/robot/SimulatedPort.h"
#include "primera/PrimeraComposerDriver.h"

namespace vesk::test {

constexpr int kAlways = 1000000;

// Bytes on the wire, for a robot that is never busy: each move is between two status queries.
inline const std::string kReset = "  SRESETSI";
std::string Moves(std::initializer_list<const char*> moves);
std::string Times(int count, const std::string& bytes);

// Records what is sent, and fails the test if a command is not prepared for or the port is opened
// twice.
//
// A driver that loops without end, as it may on a virtual clock that no short read moves on, must
// fail its test at once rather than keep it until ctest's limit: its kMostCommands-th command fails
// the test, and from then on every write goes out short, which ends each of the driver's loops. A
// driver that neither writes nor reads for kMostIdle ends the test program with a failure, as no
// test leaves its port alone for that long.
struct TappedPort : CSimulatedPort {
    // Some thirty times as many as the longest job of a test sends.
    static constexpr long kMostCommands = 100000;
    static constexpr std::chrono::seconds kMostIdle{10};

    TappedPort(CSimulatedRobot& robot, IClock& clock);

    void Configure(int baud, int dataBits, int stopBits, int parity) override;
    bool Open() override;
    void Close() override;
    void PrepareFirst() override { preparation += '1'; }
    void PrepareSecond() override;
    unsigned long Write(const void* bytes, unsigned long length, int timeout) override;
    unsigned long Read(void* buffer, unsigned long length, int timeout) override;

    std::string TakeWire() { return std::exchange(wire, {}); }

    std::vector<int> settings;
    std::string wire;
    std::string preparation;
    bool open = false;
    int failingOpens = 0;
    int shortWrites = 0;
    std::function<void()> onWrite = [] {};
    std::atomic<long> commands = 0;

private:
    void Watch(const std::stop_token& stop);

    std::atomic<long> m_calls = 0;  // Reads and writes.
    std::jthread m_watchdog;        // Last, so that it ends first.
};

// A host with a scripted user, which records what the driver tells it. It fails the test if the
// driver talks to the robot or the user without the lock.
struct ScriptedNode : CRoboNode {
    // What the user does while a question is shown. True confirms it.
    using Reply = std::function<bool()>;

    ScriptedNode(TappedPort& port, CSimulatedRobot& robot, IClock& clock);

    CSerial* GetSerialPort() override {
        return hasPort ? (line ? line : CRoboNode::GetSerialPort()) : nullptr;
    }
    const char* GetLanguage() override { return language; }
    IRoboLock* CreateLock() override;
    IRoboThread* CreateThread(IRoboThread::Entry entry, void* argument) override;
    int PrintLabel() override;
    void SetHostFlag(int value) override { Note("flag " + std::to_string(value)); }
    IRoboNotification* CreateMoveNotification(Place source, Place destination) override;
    IRoboNotification* CreatePrintNotification() override { return Notify("print"); }
    IRoboMessageBox* CreateMessageBox(const char* text, int style) override;
    bool IsUserAbort() override;
    void Sleep(std::uint32_t duration) override;
    void OnPrintThreadStart() override { Note("thread"); }
    void OnPrintThreadEnd() override {
        Note("/thread");
        onThreadEnd();
    }
    // What the driver says of its places goes to `places`.
    void Log(const char* text) override;

    IRoboNotification* Notify(const std::string& what);
    void Note(const std::string& event);

    std::ostringstream unused;
    CSimulatedRobot& robot;

    const char* language = nullptr;
    bool hasPort = true;
    CSerial* line = nullptr;  // Between the driver and the port, if set.
    bool hasThreads = true;
    bool hasWindows = true;     // Notifications and message boxes.
    std::deque<Reply> replies;  // When they run out, the user cancels.
    std::function<int()> onLabel = [] { return 0; };
    std::function<bool()> aborted = [] { return false; };
    std::function<void()> onUnlock = [] {};  // The other thread's chance.
    // Once the calling thread holds the lock no longer, and as it sleeps without it.
    std::function<void()> onLockFree = [] {};
    std::function<void()> onThreadEnd = [] {};      // On the print thread, under the lock.
    std::function<void()> onThreadStarted = [] {};  // On the host's, before CreateThread returns.

    std::vector<std::string> events;  // A move is "0>1", with the places' numbers.
    std::vector<std::string> questions;
    std::vector<std::string> log;
    std::vector<std::string> places;
    std::vector<int> labelled;  // The discs that lay in the printer.
    std::atomic<int> shown = 0;
    std::atomic<int> threadsCreated = 0;
};

// The driver, a simulated robot with three blanks, and a virtual clock.
class Rig : public testing::Test {
public:
    enum Labels { kNoLabels, kBefore, kAfter, kAfterInParallel };

protected:
    ~Rig() override;

    void Create(Labels labels = kNoLabels, unsigned version = kCurrentRoboInterface);
    // Also begins a job, and forgets the bytes of that.
    void Begin(Labels labels = kNoLabels, unsigned version = kCurrentRoboInterface);
    bool Burn() { return driver->PreBurn() && driver->InsertCD() && driver->PostBurnOK(); }
    // The places that hold discs, with those from the bottom up: "I32 O1".
    std::string Discs() const;

    CVirtualClock clock;
    CSimulatedRobot robot{3};
    TappedPort port{robot, clock};
    ScriptedNode node{port, robot, clock};
    std::unique_ptr<CPrimeraComposerDriver> driver;
};

}  // namespace vesk::test
