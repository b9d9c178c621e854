/*
 * Runs the command-line program as a child process and plays the robot at the other end of its
 * serial line, a pseudo-terminal. During a run a background thread reads the line, records the
 * bytes in the wire record, passes them to the simulated robot and sends its answers back after a
 * lag. A separate runner reads the child's output and error in one polling loop, in which it also
 * sends signals, can fill the output pipe and takes times. The two meet through flags: a stall in
 * the thread tells the runner when to signal, and the runner's check tells the thread that the
 * signal is coming. Further helpers turn the wire record and the printed text into the same move
 * codes, so that they can be compared.
 */
#include "host/robot/TerminalRobot.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <utility>

#include "host/Program.h"

namespace vesk::test {

PseudoTerminal::PseudoTerminal() : m_master(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC)) {
    // A failed posix_openpt ends up here too, since grantpt fails on a descriptor of -1.
    if (grantpt(m_master) != 0 || unlockpt(m_master) != 0) throw CFailure("no terminal", errno);
    m_device = ptsname(m_master);
    // Or the master would see a hang-up whenever the port is closed.
    m_slave.Reset(open(m_device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
}

void PseudoTerminal::Send(std::string_view bytes) {
    // A short write is not retried but counts as a test failure.
    EXPECT_EQ(write(m_master, bytes.data(), bytes.size()), ssize_t(bytes.size()));
}

// Waits at most the given milliseconds and returns what one read yields, up to 256 bytes. An empty
// string stands for a timeout as well as for a failed read.
std::string PseudoTerminal::Receive(int timeout) {
    pollfd request = {m_master, POLLIN, 0};
    char bytes[256];
    const ssize_t count = poll(&request, 1, timeout) > 0 ? read(m_master, bytes, 256) : 0;
    return std::string(bytes, std::max<ssize_t>(count, 0));
}

namespace {

// `sh` gives the command its input and becomes it, so that its process is the command's.
std::vector<std::string> WithInput(const std::vector<std::string>& command,
                                   const std::string& input) {
    // With -c, sh takes the word after the script as $0, here the input's path, and the rest as
    // "$@". env then puts the signals back to their defaults, because a signal ignored by the
    // test's parent would stay ignored across exec. Both sh and env replace themselves by exec, so
    // the process number stays the same.
    std::vector<std::string> words{"sh",  "-c",  R"(exec "$@" <"$0")",
                                   input, "env", "--default-signal"};
    words.insert(words.end(), command.begin(), command.end());
    return words;
}

}  // namespace

CommandResult Robot(std::vector<std::string> arguments, const std::string& input) {
    arguments.insert(arguments.begin(), "robot");
    return RunCommand(WithInput(BuiltProgram("veskhost", arguments), input));
}

namespace {

// The kernel's name for where the process's first thread waits.
std::string WaitOfTheFirstThread(pid_t process) {
    // Stays empty if the process has gone and the file cannot be opened.
    std::string wait;
    std::getline(std::ifstream("/proc/" + std::to_string(process) + "/wchan"), wait);
    return wait;
}

}  // namespace

bool SleepsInItsFirstThread(pid_t process) {
    return WaitOfTheFirstThread(process) == "hrtimer_nanosleep";
}

bool WritesToAFullPipeInItsFirstThread(pid_t process) {
    // Compares the ending, so that a longer kernel name such as anon_pipe_write matches too.
    return WaitOfTheFirstThread(process).ends_with("pipe_write");
}

// True once the stopping message is in err, or once a pipe that the process holds at both ends has
// unread bytes. Descriptors of one pipe link to the same "pipe:[number]" target, so grouping them
// by target finds the pipes the process keeps to itself.
bool HasNotedASignal(pid_t process, const std::string& err) {
    if (err.find(kStopping) != std::string::npos) return true;
    std::map<std::filesystem::path, std::vector<std::filesystem::path>> pipes;
    std::error_code error;
    const std::filesystem::path folder = "/proc/" + std::to_string(process) + "/fd";
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::filesystem::path target = std::filesystem::read_symlink(entry.path(), error);
        // A descriptor closed since the folder was listed gives an error here and is passed over.
        if (!error && target.string().starts_with("pipe:")) pipes[target].push_back(entry.path());
    }
    for (const auto& [pipe, ends] : pipes) {
        // The ends of the pipes to the test are the test's.
        if (ends.size() < 2) continue;
        // Opening the /proc entry gives a new descriptor for the same pipe. FIONREAD counts the
        // waiting bytes without taking them, so the process still finds them.
        const CDescriptor end(open(ends.front().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        int bytes = 0;
        if (end.IsOpen() && ioctl(end, FIONREAD, &bytes) == 0 && bytes > 0) return true;
    }
    return false;
}

SignalledResult RunAndSignal(const std::vector<std::string>& command, const std::string& input,
                             const Signalling& signalling) {
    std::vector<std::string> words = WithInput(command, input);
    std::vector<char*> argv;
    // These point into the strings of words, which must stay unchanged until the spawn.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    int out[2];
    int err[2];
    // The child keeps just the copies made by dup2. If it inherited the read ends as well, closing
    // out[0] here would not break its output pipe.
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) throw CFailure("no pipe", errno);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_adddup2(&files, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&files, err[1], STDERR_FILENO);
    pid_t child = 0;
    const int failure = posix_spawnp(&child, argv[0], &files, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    // The test's end, to fill the output with.
    CDescriptor filler(signalling.fillOutWhen ? out[1] : -1);
    if (!signalling.fillOutWhen) close(out[1]);
    // While the test holds a write end, reading that pipe never reports its end.
    close(err[1]);
    if (failure) throw CFailure("cannot run sh", failure);
    // One page, so that its room is known.
    const int outSize = signalling.fillOutWhen ? fcntl(out[0], F_SETPIPE_SZ, 1) : 0;
    if (outSize < 0) throw CFailure("cannot size the pipe", errno);
    std::size_t fillerLeft = 0;

    using Clock = std::chrono::steady_clock;
    using std::chrono::milliseconds;
    SignalledResult result;
    std::optional<Clock::time_point> firstSignal;
    std::size_t errAtSignal = 0;
    std::size_t signalsSent = 0;
    bool killed = false;
    const auto sinceSignal = [&] {
        return std::chrono::duration_cast<milliseconds>(Clock::now() - *firstSignal);
    };
    pollfd streams[] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* texts[] = {&result.out, &result.err};
    // Reads a piece of what the stream has, and closes it at its end.
    const auto readStream = [&](std::size_t index) {
        char piece[4096];
        const ssize_t count = read(streams[index].fd, piece, sizeof piece);
        if (count <= 0) {
            close(streams[index].fd);
            streams[index].fd = -1;
            return;
        }
        // The filler is the first thing in the pipe, so it is cut from the front. With 30 filler
        // bytes left, a piece of 100 loses 30 and adds 70 to the text.
        const std::size_t dropped = index == 0 ? std::min<std::size_t>(fillerLeft, count) : 0;
        fillerLeft -= dropped;
        texts[index]->append(piece + dropped, count - dropped);
        const std::size_t line = result.err.find("veskhost: ", errAtSignal);
        // A negative time means not yet taken. The line must be complete, newline included, and
        // start after the text that was there at the signal.
        if (index == 1 && firstSignal && result.untilFirstLine < milliseconds(0) &&
            line != std::string::npos && result.err.find('\n', line) != std::string::npos) {
            result.untilFirstLine = sinceSignal();
        }
    };
    while (streams[0].fd >= 0 || streams[1].fd >= 0) {
        // The command has ended without the output being filled.
        if (streams[1].fd < 0) filler.Reset();
        if (filler.IsOpen() && signalling.fillOutWhen(result)) {
            // Empty first, so that the filler is what comes first.
            for (pollfd ready = {out[0], POLLIN, 0};
                 poll(&ready, 1, 0) > 0 && streams[0].fd >= 0;) {
                readStream(0);
            }
            const std::string bytes(outSize, '-');
            // The filler takes the whole room of the pipe, so the command's next write has to wait
            // until the test reads.
            EXPECT_EQ(write(filler, bytes.data(), bytes.size()), ssize_t(bytes.size()));
            fillerLeft = bytes.size();
            filler.Reset();
            if (signalling.onOutFilled) signalling.onOutFilled();
        }
        if (signalling.observe) signalling.observe(result, child);
        if (!firstSignal && signalling.ready && signalling.ready(result)) {
            firstSignal = Clock::now();
            errAtSignal = result.err.size();
            result.signalled = true;
        }
        // Signal number n is due n times apart after the first: with 200 ms these are 0, 200 and
        // 400 ms. A pass that comes late sends all that are due.
        while (firstSignal && signalsSent < signalling.signals.size() &&
               sinceSignal() >= signalling.apart * signalsSent) {
            // The child is not reaped before the loop ends, so its number cannot yet belong to
            // another process.
            kill(child, signalling.signals[signalsSent++]);
        }
        if (firstSignal && result.untilNoted < milliseconds(0) &&
            HasNotedASignal(child, result.err)) {
            result.untilNoted = sinceSignal();
            if (signalling.onNoted) signalling.onNoted();
        }
        if (firstSignal && !killed && sinceSignal() >= signalling.patience) {
            kill(child, SIGKILL);
            killed = true;
            ADD_FAILURE() << "still running " << signalling.patience.count()
                          << " s after the signal";
        }
        // Short, so that the signals go out close to their time, and a second one apart.
        constexpr int kGlance = 10;
        // Until the first signal the filled output is left unread, which keeps the command stuck
        // in its write.
        const bool holdsOut = fillerLeft > 0 && !firstSignal;
        if (fillerLeft > 0 && !holdsOut && signalling.closesOutOnceSignalled &&
            streams[0].fd >= 0) {
            // With the last read end gone, the command's write fails with a broken pipe instead of
            // waiting.
            close(std::exchange(streams[0].fd, -1));
        }
        // poll skips negative descriptors and leaves their revents at 0, so a held or closed
        // stream is not read below.
        pollfd waits[] = {{holdsOut ? -1 : streams[0].fd, POLLIN, 0}, streams[1]};
        poll(waits, std::size(waits), kGlance);
        for (std::size_t index = 0; index < std::size(streams); ++index) {
            if (waits[index].revents != 0) readStream(index);
        }
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (firstSignal) result.untilEnd = sinceSignal();
    // A death by signal is given as a shell gives it: SIGKILL, number 9, becomes 137.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

int Occurrences(const std::string& text, const std::string& part) {
    int count = 0;
    // Moves on by one character, so overlapping matches count: "aa" occurs twice in "aaa".
    for (std::size_t at = text.find(part); at != text.npos; at = text.find(part, at + 1)) ++count;
    return count;
}

std::function<bool(const std::string&)> Sent(const std::string& command, int times) {
    // Captures copies, since the predicate can outlive the arguments.
    return [=](const std::string& wire) { return Occurrences(wire, command) >= times; };
}

std::vector<std::string> MovesOn(const std::string& wire) {
    std::vector<std::string> moves;
    for (std::size_t at = 0; at < wire.size();) {
        const std::string_view rest = std::string_view(wire).substr(at);
        // Must come before the plain S case, which would skip two characters and read the rest of
        // the word as commands. "SRESETMIRS1MRO" gives MIR and MRO.
        if (rest.starts_with("SR")) {
            at += std::string_view("SRESET").size();
        } else if (rest.starts_with('S')) {
            at += 2;
        } else if (rest.starts_with('M')) {
            // MXX is skipped over without being listed as a move.
            if (rest.substr(0, 3) != "MXX") moves.emplace_back(rest.substr(0, 3));
            at += 3;
        } else {
            ++at;
        }
    }
    return moves;
}

std::vector<std::string> MovesShownIn(const std::string& out) {
    const std::map<std::string, char> letters = {{"input tray", 'I'},
                                                 {"recorder", 'R'},
                                                 {"output tray", 'O'},
                                                 {"printer", 'P'},
                                                 {"waste bin", 'J'}};
    std::vector<std::string> moves;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with("move   ")) continue;
        const std::size_t arrow = line.find(" -> ");
        // The name starts after the 7 characters of "move   ", so "move   recorder -> printer"
        // gives MRP. A name missing from the table throws.
        const char from = letters.at(line.substr(7, arrow - 7));
        const char to = letters.at(line.substr(arrow + 4));
        // A blank goes back into the input tray over the output tray.
        moves.push_back({'M', from, to == 'I' ? 'O' : to});
    }
    return moves;
}

// The shown moves must appear in sent in the same order, with others allowed between. MIR, MRO is
// found in MIR, MRP, MRO, but MRO, MIR is not. A move shown twice must be sent twice.
bool AreAllSent(const std::vector<std::string>& shown, const std::vector<std::string>& sent) {
    auto next = sent.begin();
    for (const std::string& move : shown) {
        next = std::find(next, sent.end(), move);
        if (next == sent.end()) return false;
        ++next;
    }
    return true;
}

CommandResult TerminalRobot::Run(std::vector<std::string> arguments, const std::string& input) {
    // Its destructor asks the thread to stop and joins it, after the command has ended.
    const std::jthread farEnd = FarEnd();
    return Robot(WithPort(arguments), input);
}

std::jthread TerminalRobot::FarEnd() {
    return std::jthread([this](std::stop_token stop) {
        using Clock = std::chrono::steady_clock;
        std::deque<std::pair<Clock::time_point, std::string>> late;
        while (!stop.stop_requested()) {
            // The short timeout keeps the loop turning on a silent line, so that the hooks, late
            // answers and a stop request get their turn.
            const std::string bytes = line.Receive(10);
            const std::string sofar = [&] {
                const std::lock_guard lock(m_wireMutex);
                // Returns a copy, so the hooks below run without the lock and may call WireSoFar
                // themselves.
                return wire += bytes;
            }();
            if (beforeReading && !bytes.empty()) beforeReading(sofar, robot);
            const bool stallsNow = stall && !stalled && stallWhen(sofar);
            if (stallsNow) stall(robot);
            // The exchange takes the flag down as it reads it, so one setting runs the hook once.
            if (afterSignal && signalled.exchange(false)) afterSignal(robot);
            if (onceNoted && noted.exchange(false)) onceNoted(robot);
            late.emplace_back(Clock::now() + lag.load(), robot.Receive(bytes));
            // Only once the robot has the stalled work, so that nothing done after the signal can
            // come before it.
            if (stallsNow) stalled = true;
            // Looks just at the front, so answers keep their order even if the lag is shortened
            // meanwhile.
            for (; !late.empty() && late.front().first <= Clock::now(); late.pop_front()) {
                if (!late.front().second.empty()) line.Send(late.front().second);
            }
        }
    });
}

// Asks whether the stall has happened and, unless shown is empty, whether that text is in either
// output. A true answer also sets off afterSignal in the far end's thread, so ask only when the
// signal follows at once.
bool TerminalRobot::IsAtTheWait(const CommandResult& sofar, const std::string& shown) {
    const bool there = stalled && (shown.empty() || sofar.out.find(shown) != std::string::npos ||
                                   sofar.err.find(shown) != std::string::npos);
    // Before the signal, so that the robot cannot read a byte that the stopped driver writes
    // before it has changed.
    if (there) signalled = true;
    return there;
}

std::string TerminalRobot::WireSoFar() {
    const std::lock_guard lock(m_wireMutex);
    return wire;
}

std::vector<std::string> TerminalRobot::WithPort(std::vector<std::string> arguments) const {
    arguments.insert(arguments.end(), {"--port", line.Device()});
    return arguments;
}

}  // namespace vesk::test
