/*
 * Runs a Primera driver against a simulated robot and fails the test when the driver breaks the
 * rules of its host. The driver's calls go to a node that notes them as events, and its bytes go
 * through a port that records them before the simulated robot answers. A depth counter for each
 * thread ties the two together: the watched lock moves it, and writes, questions and events check
 * it. Hooks at unlocking, sleeping and thread start let a test act between the driver's steps. The
 * rig builds the driver last and destroys it first, then checks that nothing was left behind.
 */
#include "primera/Rig.h"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace vesk::test {
namespace {

// Each thread counts only its own holds, so a check fails when some other thread has the lock.
thread_local int lockDepth = 0;

struct WatchedLock : IRoboLock {
    WatchedLock(IRoboLock* lock, ScriptedNode& node) : lock(lock), node(node) {}
    // The depth grows only after the lock was obtained, so a timeout leaves it alone. The new
    // depth is at least 1, which makes the result true.
    bool Lock(int timeout) override { return lock->Lock(timeout) && ++lockDepth; }
    void Unlock() override {
        const bool last = --lockDepth == 0;
        // Runs while the lock is still held, though the depth is already 0, so a hook that calls
        // Note() from here fails the test.
        if (last) node.onUnlock();
        lock->Unlock();
        if (last) node.onLockFree();
    }
    RoboPtr<IRoboLock> lock;
    ScriptedNode& node;
};

struct CountedNotification : IRoboNotification {
    explicit CountedNotification(std::atomic<int>& shown) : shown(shown) { ++shown; }
    ~CountedNotification() override { --shown; }
    std::atomic<int>& shown;
};

struct ScriptedBox : IRoboMessageBox {
    void Show() override { confirmed = reply(); }
    // Zero stands for a confirmed question, 1 for any other, also for a box that was never shown.
    int GetResult() override { return !confirmed; }
    ScriptedNode::Reply reply = [] { return false; };
    bool confirmed = false;
};

}  // namespace

// Neighbouring moves do not share a query: Moves({"A", "B"}) gives "SIASISIBSI".
std::string Moves(std::initializer_list<const char*> moves) {
    std::string bytes;
    for (const std::string move : moves) bytes += "SI" + move + "SI";
    return bytes;
}

std::string Times(int count, const std::string& bytes) {
    std::string all;
    while (count-- > 0) all += bytes;
    return all;
}

TappedPort::TappedPort(CSimulatedRobot& robot, IClock& clock)
    : CSimulatedPort(robot, clock),
      m_watchdog([this](const std::stop_token& stop) { Watch(stop); }) {}

// Takes real time, as the virtual clock may stand still. Nobody notifies the condition variable:
// the wait ends after each glance, or at once when the destructor of the thread requests a stop.
// Only a changed call count restarts the idle time, so a stall is noticed at the first glance
// after kMostIdle.
void TappedPort::Watch(const std::stop_token& stop) {
    using Clock = std::chrono::steady_clock;
    constexpr auto kGlance = std::chrono::milliseconds(100);
    std::mutex mutex;
    std::condition_variable_any glance;
    std::unique_lock lock(mutex);
    long calls = m_calls;
    Clock::time_point since = Clock::now();
    while (!glance.wait_for(lock, stop, kGlance, [&] { return stop.stop_requested(); })) {
        if (const long now = m_calls; now != calls) {
            calls = now;
            since = Clock::now();
        } else if (Clock::now() - since >= kMostIdle) {
            const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
            std::fprintf(stderr, "%s: the driver has not used its port for %lld s, and loops\n",
                         test ? test->name() : "", static_cast<long long>(kMostIdle.count()));
            // _Exit runs no destructors, which could wait for the stuck driver, and need not flush
            // streams, so the test's output is flushed by hand.
            std::fflush(stdout);
            std::_Exit(EXIT_FAILURE);
        }
    }
}

void TappedPort::Configure(int baud, int dataBits, int stopBits, int parity) {
    settings.insert(settings.end(), {baud, dataBits, stopBits, parity});
    CSimulatedPort::Configure(baud, dataBits, stopBits, parity);
}

bool TappedPort::Open() {
    EXPECT_FALSE(open);
    // With failingOpens at 2, two calls fail and the third reaches the robot. A failed call leaves
    // `open` false, so trying again does not count as opening twice.
    open = failingOpens-- <= 0 && CSimulatedPort::Open();
    return open;
}

void TappedPort::Close() {
    EXPECT_TRUE(std::exchange(open, false));
    CSimulatedPort::Close();
}

void TappedPort::PrepareSecond() {
    preparation += '2';
    CSimulatedPort::PrepareSecond();
}

unsigned long TappedPort::Write(const void* bytes, unsigned long length, int timeout) {
    // Each write needs its own PrepareFirst() and then PrepareSecond(). The exchange clears the
    // record, so an earlier preparation does not serve a second write.
    EXPECT_EQ(std::exchange(preparation, {}), "12");
    EXPECT_EQ(timeout, 500);
    onWrite();
    ++m_calls;
    if (const long command = ++commands; command >= kMostCommands) {
        // Reported once, at the limit itself, while later writes just come back short.
        if (command == kMostCommands) ADD_FAILURE() << "The driver goes on sending without end";
        return 0;
    }
    // A short write neither enters `wire` nor reaches the robot, though it counts as a command.
    if (shortWrites-- > 0) return length - 1;
    wire.append(static_cast<const char*>(bytes), length);
    return CSimulatedPort::Write(bytes, length, timeout);
}

unsigned long TappedPort::Read(void* buffer, unsigned long length, int timeout) {
    ++m_calls;
    return CSimulatedPort::Read(buffer, length, timeout);
}

ScriptedNode::ScriptedNode(TappedPort& port, CSimulatedRobot& robot, IClock& clock)
    : CRoboNode(port, clock, unused), robot(robot) {
    port.onWrite = [] { EXPECT_GT(lockDepth, 0); };
}

IRoboLock* ScriptedNode::CreateLock() { return new WatchedLock(CRoboNode::CreateLock(), *this); }

IRoboThread* ScriptedNode::CreateThread(IRoboThread::Entry entry, void* argument) {
    if (!hasThreads) return nullptr;
    IRoboThread* thread = CRoboNode::CreateThread(entry, argument);
    if (thread) {
        ++threadsCreated;
        // Called on the creating thread, when the new one may already be running.
        onThreadStarted();
    }
    return thread;
}

int ScriptedNode::PrintLabel() {
    const std::vector<int> discs = robot.DiscsAt('P');
    // The lowest disc in the printer, or 0 if there is none.
    labelled.push_back(discs.empty() ? 0 : discs.front());
    return onLabel();
}

IRoboNotification* ScriptedNode::CreateMoveNotification(Place source, Place destination) {
    return Notify(std::to_string(source) + ">" + std::to_string(destination));
}

IRoboMessageBox* ScriptedNode::CreateMessageBox(const char* text, int /*style*/) {
    EXPECT_GT(lockDepth, 0);
    if (!hasWindows) return nullptr;
    questions.push_back(text);
    auto* box = new ScriptedBox;
    // A reply is used up when its box is created, even if that is never shown. Without windows the
    // replies stay, and ~Rig() reports them.
    if (!replies.empty()) {
        box->reply = replies.front();
        replies.pop_front();
    }
    return box;
}

bool ScriptedNode::IsUserAbort() {
    EXPECT_GT(lockDepth, 0);
    return aborted();
}

void ScriptedNode::Sleep(std::uint32_t duration) {
    CRoboNode::Sleep(duration);
    if (lockDepth == 0) onLockFree();
}

void ScriptedNode::Log(const char* text) {
    const std::string_view line(text);
    const bool aboutPlaces =
        line.starts_with(RoboPlaces::kDiscsMayLieIn) || line.starts_with(RoboPlaces::kFoundEmpty);
    (aboutPlaces ? places : log).emplace_back(line);
}

IRoboNotification* ScriptedNode::Notify(const std::string& what) {
    // The event is recorded even when there is no window to show it.
    Note(what);
    return hasWindows ? new CountedNotification(shown) : nullptr;
}

void ScriptedNode::Note(const std::string& event) {
    EXPECT_GT(lockDepth, 0) << event;
    events.push_back(event);
}

Rig::~Rig() {
    // The driver goes first, as it uses the node and the port, and its end must give back what the
    // checks below look for.
    driver.reset();
    EXPECT_EQ(node.shown, 0);
    EXPECT_EQ(lockDepth, 0);
    EXPECT_FALSE(port.open);
    EXPECT_TRUE(node.replies.empty());
}

void Rig::Create(Labels labels, unsigned version) {
    // kAfterInParallel requests labels but changes neither setting. All this is done before the
    // driver is constructed.
    node.RequestLabels(labels != kNoLabels);
    if (labels == kBefore) node.SetIntSetting("PrintBeforeBurn", 1);
    if (labels == kAfter) node.SetIntSetting("Parallelize", 0);
    driver = std::make_unique<CPrimeraComposerDriver>(&node, version);
}

void Rig::Begin(Labels labels, unsigned version) {
    Create(labels, version);
    EXPECT_TRUE(driver->InitBurn());
    // Taking the bytes also empties the record, so a test then compares only what its own steps
    // send.
    EXPECT_EQ(port.TakeWire(), kReset);
}

std::string Rig::Discs() const {
    std::string text;
    for (const char place : std::string("IRrPXOJ")) {
        const std::vector<int> discs = robot.DiscsAt(place);
        // Empty places are left out, and the discs follow their place without separators, so the
        // text is clear only for numbers of one digit.
        if (!discs.empty()) text += (text.empty() ? "" : " ") + std::string{place};
        for (const int disc : discs) text += std::to_string(disc);
    }
    return text;
}

}  // namespace vesk::test
