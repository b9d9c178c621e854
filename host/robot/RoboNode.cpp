#include "host/robot/RoboNode.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string_view>
#include <utility>

#include "host/Interrupts.h"
#include "host/Program.h"
#include "pal/Posix.h"
#include "vesk/Thread.h"

namespace vesk {
namespace {

class CLock final : public IRoboLock {
public:
    bool Lock(int timeout) override {
        if (timeout != kNoTimeout) return m_mutex.try_lock_for(std::chrono::milliseconds(timeout));
        m_mutex.lock();
        return true;
    }
    void Unlock() override { m_mutex.unlock(); }

private:
    std::recursive_timed_mutex m_mutex;
};

class CDriverThread final : public IRoboThread, private CAbstractRunable {
public:
    // `onEnd` is called on the thread, once the entry has returned.
    CDriverThread(Entry entry, void* argument, std::function<void()> onEnd)
        : m_entry(entry), m_argument(argument), m_onEnd(std::move(onEnd)) {}

    bool Start() { return m_thread && m_thread->Start(this); }

    int GetExitCode(int* exitCode) override {
        if (m_thread->QueryThreadState() != CVeskThread::kEnded) return 0;
        *exitCode = m_thread->WaitForEnd();
        return 1;
    }

private:
    int Main() override {
        const int exitCode = m_entry(m_argument);
        m_onEnd();
        return exitCode;
    }
    const char* GetName() const override { return "robot driver"; }

    const Entry m_entry;
    void* const m_argument;
    const std::function<void()> m_onEnd;
    const std::unique_ptr<CVeskThread> m_thread{CreateVeskThread()};
};

class CTerminalQuestion final : public IRoboMessageBox {
public:
    explicit CTerminalQuestion(const char* text) : m_text(text) {}

    void Show() override {
        if (!isatty(STDIN_FILENO)) return;
        PrintPrompt(m_text + "\nType y to go on, or anything else to cancel: ");
        std::optional<std::string> answer = ReadAnswer();
        // The terminal shows the typed line, with its end, only where it shows the prompt too.
        const bool typedLine = answer && answer->ends_with('\n');
        EndPrompt(typedLine && isatty(STDERR_FILENO));
        if (typedLine) answer->pop_back();
        m_cancelled = answer != "y" && answer != "Y" && answer != "yes";
    }
    int GetResult() override { return m_cancelled; }

private:
    // The line that the user types, with its end, or what came before the input ended; nothing
    // once the user has interrupted veskhost, whose signal may have gone to another thread than
    // this one.
    static std::optional<std::string> ReadAnswer() {
        std::string line;
        for (char byte = 0;;) {
            pollfd waits[] = {{STDIN_FILENO, POLLIN, 0}, {InterruptNotice(), POLLIN, 0}};
            if (Uninterrupted([&] { return poll(waits, std::size(waits), -1); }) < 0 ||
                waits[1].revents != 0) {
                return std::nullopt;
            }
            if (Uninterrupted([&] { return read(STDIN_FILENO, &byte, 1); }) != 1) return line;
            line += byte;
            if (byte == '\n') return line;
        }
    }

    const std::string m_text;
    bool m_cancelled = true;
};

// Released by the node's own function.
class CEndingNotification final : public IRoboNotification {
public:
    explicit CEndingNotification(std::function<void(const IRoboNotification*)> onRelease)
        : m_onRelease(std::move(onRelease)) {}

    void Release() override {
        m_onRelease(this);
        delete this;
    }

private:
    const std::function<void(const IRoboNotification*)> m_onRelease;
};

// Whether the bytes are a command that moves a disc. The cancel moves nothing.
bool IsMove(std::string_view bytes) {
    constexpr std::string_view kCancel = "MXX";
    return bytes.size() == kCancel.size() && bytes.front() == 'M' && bytes != kCancel;
}

std::string NameOf(IRoboCommNode::Place place) {
    switch (place) {
        case IRoboCommNode::kInputTray:
            return "input tray";
        case IRoboCommNode::kRecorder:
            return "recorder";
        case IRoboCommNode::kOutputTray:
            return "output tray";
        case IRoboCommNode::kPrinter:
            return "printer";
        case IRoboCommNode::kWasteBin:
            return "waste bin";
    }
    return "unknown place";
}

}  // namespace

void CRoboNode::Say(const std::string& line) {
    const std::lock_guard lock(m_mutex);
    m_out << line << std::endl;
}

void CRoboNode::SayLast(const std::string& line) {
    const std::lock_guard lock(m_mutex);
    m_out << line << '\n';
}

void CRoboNode::Log(const char* text) {
    const std::string_view said(text);
    if (said.starts_with(RoboPlaces::kDiscsMayLieIn)) {
        return OnPlacesStated(said.substr(std::string_view(RoboPlaces::kDiscsMayLieIn).size()));
    }
    if (said.starts_with(RoboPlaces::kFoundEmpty)) {
        std::string place(said.substr(std::string_view(RoboPlaces::kFoundEmpty).size()));
        std::erase(place, ' ');
        return Say("empty  " + place);
    }
    std::istringstream words(text);
    std::string line;
    for (std::string word; words >> word;) line += (line.empty() ? "" : " ") + word;
    const std::lock_guard lock(m_mutex);
    m_lastLog = line;
}

std::string CRoboNode::LastLog() {
    const std::lock_guard lock(m_mutex);
    return m_lastLog;
}

void CRoboNode::OnPlacesStated(std::string_view places) {
    unsigned stated = 0;
    if (places.find(RoboPlaces::kRecorder) != std::string_view::npos) stated |= kRecorderBit;
    if (places.find(RoboPlaces::kPrinter) != std::string_view::npos) stated |= kPrinterBit;
    const std::lock_guard lock(m_mutex);
    m_statedPlaces = stated;
    // The statement covers the moves that this thread has sent; another thread's may still be on
    // their way.
    m_placesInFlight.erase(std::this_thread::get_id());
    UpdateInterruptLine();
}

void CRoboNode::OnMoveGoingOut(std::string_view move) {
    unsigned places = 0;
    for (const char end : move.substr(1)) {
        if (end == 'R') places |= kRecorderBit;
        if (end == 'P') places |= kPrinterBit;
    }
    const std::lock_guard lock(m_mutex);
    m_placesInFlight[std::this_thread::get_id()] |= places;
    UpdateInterruptLine();
}

unsigned CRoboNode::PlacesOfDiscs() const {
    unsigned places = m_statedPlaces;
    for (const auto& [thread, inFlight] : m_placesInFlight) places |= inFlight;
    return places;
}

namespace {

constexpr const char* kPlacesToEmpty[] = {
    nullptr,
    "; a disc may still lie in the recorder: take it out before the next job",
    "; a disc may still lie in the printer: take it out before the next job",
    "; discs may still lie in the recorder and the printer: take them out before the next job",
};

}  // namespace

void CRoboNode::UpdateInterruptLine() { EndInterruptLineWith(kPlacesToEmpty[PlacesOfDiscs()]); }

std::string CRoboNode::PlacesToEmpty() {
    const std::lock_guard lock(m_mutex);
    const char* ending = kPlacesToEmpty[PlacesOfDiscs()];
    return ending ? ending : "";
}

int CRoboNode::GetIntSetting(const char* key, int defaultValue) {
    const std::lock_guard lock(m_mutex);
    const auto found = m_settings.find(key);
    return found != m_settings.end() ? found->second : defaultValue;
}

void CRoboNode::SetIntSetting(const char* key, int value) {
    const std::lock_guard lock(m_mutex);
    m_settings[key] = value;
}

IRoboLock* CRoboNode::CreateLock() { return new CLock; }

bool CRoboNode::IsUserAbort() {
    if (NotedInterrupt() == 0) return false;
    if (!m_abortEnded || m_fallenSilent) return true;
    // Every step would wait out its time-outs and retries, for minutes.
    if (m_clock.GetTickCount() - m_lastAnswer < std::chrono::milliseconds(kSilence).count()) {
        return false;
    }
    m_fallenSilent = true;
    return true;
}

void CRoboNode::EndAbort() {
    // A thread that went on after the abort had ended would meet the cleanup's moves unprepared.
    std::unique_lock lock(m_mutex);
    m_threadEnded.wait(lock, [&] { return m_runningThreads == 0; });
    // The silence counts from here, by this thread's clock, which an ended thread's may not match.
    m_lastAnswer = m_clock.GetTickCount();
    m_abortEnded = true;
}

IRoboThread* CRoboNode::CreateThread(IRoboThread::Entry entry, void* argument) {
    auto thread = std::make_unique<CDriverThread>(entry, argument, [this] { OnThreadEnd(); });
    {
        const std::lock_guard lock(m_mutex);
        ++m_runningThreads;
    }
    if (thread->Start()) return thread.release();
    OnThreadEnd();
    Log("Cannot start a thread for the driver");
    return nullptr;
}

void CRoboNode::OnThreadEnd() {
    const std::lock_guard lock(m_mutex);
    --m_runningThreads;
    m_threadEnded.notify_all();
}

int CRoboNode::PrintLabel() {
    Say("label  disc " + std::to_string(++m_labelsPrinted));
    return 0;
}

// The driver may create a notification and then send nothing, such as when it has met an abort.
IRoboNotification* CRoboNode::CreateMoveNotification(Place source, Place destination) {
    auto notification = std::make_unique<CEndingNotification>(
        [this](const IRoboNotification* ended) { EndMoveNotification(ended); });
    const std::lock_guard lock(m_mutex);
    m_heldMoves.push_back({notification.get(), std::this_thread::get_id(),
                           "move   " + NameOf(source) + " -> " + NameOf(destination), false});
    return notification.release();
}

void CRoboNode::EndMoveNotification(const IRoboNotification* notification) {
    const std::lock_guard lock(m_mutex);
    std::erase_if(m_heldMoves,
                  [&](const HeldMove& held) { return held.notification == notification; });
}

// A notification stands for one way from a place to another, which may take two moves. Each of the
// driver's threads shows its own.
void CRoboNode::OnMoveSent() {
    const std::lock_guard lock(m_mutex);
    const auto latest = std::find_if(
        m_heldMoves.rbegin(), m_heldMoves.rend(),
        [](const HeldMove& held) { return held.thread == std::this_thread::get_id(); });
    if (latest == m_heldMoves.rend() || latest->shown) return;
    latest->shown = true;
    m_out << latest->line << std::endl;
}

void CRoboNode::OnResetSent() {
    if (m_showReset.exchange(false)) Say("reset");
}

unsigned long CRoboNode::CLine::Write(const void* bytes, unsigned long length, int timeout) {
    const std::string_view command(static_cast<const char*>(bytes), length);
    // Named before a byte of it goes out, as veskhost may end at any moment.
    if (IsMove(command)) m_node.OnMoveGoingOut(command);
    const unsigned long written = CForwardingPort::Write(bytes, length, timeout);
    if (written == length && IsMove(command)) m_node.OnMoveSent();
    if (written == length && command.ends_with("SRESET")) m_node.OnResetSent();
    return written;
}

unsigned long CRoboNode::CLine::Read(void* buffer, unsigned long length, int timeout) {
    const unsigned long count = CForwardingPort::Read(buffer, length, timeout);
    if (count > 0) m_node.m_lastAnswer = m_node.m_clock.GetTickCount();
    return count;
}

IRoboMessageBox* CRoboNode::CreateMessageBox(const char* text, int /*style*/) {
    return new CTerminalQuestion(text);
}

}  // namespace vesk
