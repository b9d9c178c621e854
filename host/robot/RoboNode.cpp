#include "host/robot/RoboNode.h"

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>

#include "host/Interrupts.h"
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
    CDriverThread(Entry entry, void* argument) : m_entry(entry), m_argument(argument) {}

    bool Start() { return m_thread && m_thread->Start(this); }

    int GetExitCode(int* exitCode) override {
        if (m_thread->QueryThreadState() != CVeskThread::kEnded) return 0;
        *exitCode = m_thread->WaitForEnd();
        return 1;
    }

private:
    int Main() override { return m_entry(m_argument); }
    const char* GetName() const override { return "robot driver"; }

    const Entry m_entry;
    void* const m_argument;
    const std::unique_ptr<CVeskThread> m_thread{CreateVeskThread()};
};

class CTerminalQuestion final : public IRoboMessageBox {
public:
    explicit CTerminalQuestion(const char* text) : m_text(text) {}

    void Show() override {
        if (!isatty(STDIN_FILENO)) return;
        std::cerr << m_text + "\nType y to go on, or anything else to cancel: " << std::flush;
        const std::optional<std::string> answer = ReadAnswer();
        // The line that says why veskhost stops must not follow the question on its line.
        if (!answer) std::cerr << std::endl;
        m_cancelled = answer != "y" && answer != "Y" && answer != "yes";
    }
    int GetResult() override { return m_cancelled; }

private:
    // The line that the user types, or what came before the input ended; nothing once the user has
    // interrupted veskhost, whose signal may have gone to another thread than this one.
    static std::optional<std::string> ReadAnswer() {
        std::string line;
        for (char byte = 0;; line += byte) {
            pollfd waits[] = {{STDIN_FILENO, POLLIN, 0}, {InterruptNotice(), POLLIN, 0}};
            if (Uninterrupted([&] { return poll(waits, std::size(waits), -1); }) < 0 ||
                waits[1].revents != 0) {
                return std::nullopt;
            }
            if (Uninterrupted([&] { return read(STDIN_FILENO, &byte, 1); }) != 1) return line;
            if (byte == '\n') return line;
        }
    }

    const std::string m_text;
    bool m_cancelled = true;
};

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

void CRoboNode::Log(const char* text) {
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

bool CRoboNode::IsUserAbort() { return NotedInterrupt() != 0; }

IRoboThread* CRoboNode::CreateThread(IRoboThread::Entry entry, void* argument) {
    auto thread = std::make_unique<CDriverThread>(entry, argument);
    if (thread->Start()) return thread.release();
    Log("Cannot start a thread for the driver");
    return nullptr;
}

int CRoboNode::PrintLabel() {
    Say("label  disc " + std::to_string(++m_labelsPrinted));
    return 0;
}

IRoboNotification* CRoboNode::CreateMoveNotification(Place source, Place destination) {
    Say("move   " + NameOf(source) + " -> " + NameOf(destination));
    return new IRoboNotification;
}

IRoboMessageBox* CRoboNode::CreateMessageBox(const char* text, int /*style*/) {
    return new CTerminalQuestion(text);
}

}  // namespace vesk
