// veskhost processes on a simulated robot at the far end of a pseudo-terminal, which keeps its
// discs from one process to the next.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "host/robot/SimulatedRobot.h"
#include "pal/Posix.h"
#include "support/Command.h"

namespace vesk::test {

class PseudoTerminal {
public:
    PseudoTerminal();

    const std::string& Device() const { return m_device; }
    void HangUp() { m_master.Reset(); }
    void Send(std::string_view bytes);
    std::string Receive(int timeout);

private:
    CDescriptor m_master;
    CDescriptor m_slave;
    std::string m_device;
};

// `veskhost robot ARGUMENTS...` with its standard input from that file, started with default
// signal handling whatever the test inherited.
CommandResult Robot(std::vector<std::string> arguments, const std::string& input = "/dev/null");

// What veskhost writes at once when the first signal stops a job.
inline constexpr char kStopping[] = "veskhost: stopping; ";

// Whether the process's first thread sleeps, as it does only while it waits for a driver's thread
// in a job of `robot run` once the port has taken the command that a test holds.
bool SleepsInItsFirstThread(pid_t process);

// Whether the process's first thread waits to write into a full pipe.
bool WritesToAFullPipeInItsFirstThread(pid_t process);

// Whether the process has noted the signal that stops its job: it has said so, or its handler has
// written the byte that wakes its waits into the pipe that it keeps for them.
bool HasNotedASignal(pid_t process, const std::string& err);

// When to signal a command, and what to do then.
struct Signalling {
    // Once this holds for what the command has written so far, the signals are sent.
    std::function<bool(const CommandResult& sofar)> ready{};
    std::vector<int> signals{};
    // The time between two signals.
    std::chrono::milliseconds apart{0};
    // Once the command has noted the first signal, if set.
    std::function<void()> onNoted{};
    // At every glance at what the command has written so far, if set, with its process.
    std::function<void(const CommandResult& sofar, pid_t process)> observe{};
    // The command is killed if it takes longer than this after the first signal.
    std::chrono::seconds patience{60};
    // Once this holds for what the command has written so far, if set, its standard output is
    // filled up and left unread until the first signal has gone out, so that the next write to it
    // waits; the bytes that filled it are dropped. The command must write nothing meanwhile. A
    // thread-sanitized command may take the signal only once that write has returned.
    std::function<bool(const CommandResult& sofar)> fillOutWhen{};
    // Once the output is full, if set.
    std::function<void()> onOutFilled{};
    // Whether the filled output is closed once the first signal has gone out, as by a reader that
    // has gone, rather than read.
    bool closesOutOnceSignalled = false;
};

// What a signalled command did, with the times from the first signal, on the steady clock.
struct SignalledResult : CommandResult {
    bool signalled = false;
    std::chrono::milliseconds untilNoted{-1};
    std::chrono::milliseconds untilFirstLine{-1};  // Of veskhost's on stderr after the signal.
    std::chrono::milliseconds untilEnd{-1};
};

// Runs the command to its end, with the standard input from that file.
SignalledResult RunAndSignal(const std::vector<std::string>& command, const std::string& input,
                             const Signalling& signalling);

int Occurrences(const std::string& text, const std::string& part);

// Whether the command has gone out so many times.
std::function<bool(const std::string&)> Sent(const std::string& command, int times = 1);

// The moves on the wire, in order, without the cancel.
std::vector<std::string> MovesOn(const std::string& wire);
// The first move that each "move" line of veskhost's output stands for.
std::vector<std::string> MovesShownIn(const std::string& out);
// Whether each of the shown moves went out on the wire, in their order.
bool AreAllSent(const std::vector<std::string>& shown, const std::vector<std::string>& sent);

// veskhost and both built libraries, with the simulated robot at the far end of a terminal.
struct TerminalRobot {
    explicit TerminalRobot(int blanks = 2) : robot(blanks) {}

    CommandResult Run(std::vector<std::string> arguments, const std::string& input = "/dev/null");

    // `beforeReading` sees each piece of bytes and the wire up to it before the robot reads them.
    // Once the bytes on the wire satisfy `stallWhen`, `stall` is done to the robot before it reads
    // them; `afterSignal` once `signalled` is set, and `onceNoted` once `noted` is set, each before
    // it reads any further byte. Answers go back `lag` late.
    std::jthread FarEnd();

    // Whether the job is at the wait that the test holds: the robot has the stalled work, and
    // veskhost has written `shown` on either stream, if it is given. A stalled command stays busy
    // until veskhost gives the robot another, which it does only once it has noted the signal; a
    // signal sent before the robot has the command could meet a robot that `afterSignal` has
    // already let go, and the job would outrun it. Once it holds, the far end is `signalled`.
    bool IsAtTheWait(const CommandResult& sofar, const std::string& shown = "");

    std::vector<std::string> WithPort(std::vector<std::string> arguments) const;
    // While the far end runs.
    std::string WireSoFar();

    PseudoTerminal line;
    CSimulatedRobot robot;
    std::string wire;
    std::function<void(const std::string& wire, CSimulatedRobot& robot)> beforeReading;
    std::function<bool(const std::string&)> stallWhen;
    std::function<void(CSimulatedRobot&)> stall;
    std::atomic<bool> stalled = false;
    std::function<void(CSimulatedRobot&)> afterSignal;
    std::atomic<bool> signalled = false;
    std::function<void(CSimulatedRobot&)> onceNoted;
    std::atomic<bool> noted = false;
    std::atomic<std::chrono::milliseconds> lag{};

private:
    std::mutex m_wireMutex;
};

}  // namespace vesk::test
