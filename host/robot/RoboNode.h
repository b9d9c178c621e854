#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "host/robot/Clock.h"
#include "host/robot/ForwardingPort.h"
#include "vesk/RoboHost.h"

namespace vesk {

// veskhost as a robot's driver sees it. Each move that goes out on the line and each label is a
// line of output. A message box is a question on the terminal, and counts as cancelled if the
// standard input is none or the user interrupts veskhost.
class CRoboNode : public IRoboCommNode {
public:
    // A robot that gives no answer for this long while its discs are taken out after an interrupt
    // is left where it stopped, by the node's clock.
    static constexpr std::chrono::seconds kSilence{10};

    // All three outlive the node.
    CRoboNode(CSerial& port, IClock& clock, std::ostream& out)
        : m_line(*this, port), m_clock(clock), m_lastAnswer(clock.GetTickCount()), m_out(out) {}

    void RequestLabels(bool requested) { m_labelsRequested = requested; }
    // The next reset that goes out on the line is a line of output.
    void ShowNextReset() { m_showReset = true; }
    // What the last line of veskhost ends with while a disc of the job may lie in the recorder or
    // the printer, by the driver's record and the moves that went out since (RoboPlaces); empty
    // when both are known to be empty. The line of a second interrupt ends with it too.
    std::string PlacesToEmpty();
    // Writes a line that no other thread's breaks into, at once.
    void Say(const std::string& line);
    // The same for the command's last line, which goes out with the rest of the output once the
    // robot and its port have been let go, so that a slow reader of the output holds neither.
    void SayLast(const std::string& line);
    // What the driver has logged last, as one line.
    std::string LastLog();

    // For the driver's steps that take the discs of a job out once an interrupt has stopped it:
    // waits until every thread that the driver started has ended, and from then on reports no
    // abort, unless the robot gives no answer for kSilence. Only after an interrupt has been noted.
    void EndAbort();
    // Whether the robot gave no answer for kSilence after EndAbort, so that its discs are left
    // where they are.
    bool HasFallenSilent() const { return m_fallenSilent; }

    int GetIntSetting(const char* key, int defaultValue) override;
    void SetIntSetting(const char* key, int value) override;
    void SetWatchdog(IUserDialogWatchdog* /*watchdog*/) override {}

    CSerial* GetSerialPort() override { return &m_line; }
    const char* GetLanguage() override { return "English"; }
    IRoboLock* CreateLock() override;
    IRoboThread* CreateThread(IRoboThread::Entry entry, void* argument) override;
    void Sleep(std::uint32_t duration) override { m_clock.Sleep(duration); }
    std::uint32_t GetTickCount() override { return m_clock.GetTickCount(); }
    int IsLabelPrintRequested() override { return m_labelsRequested; }
    int PrintLabel() override;
    void SetHostFlag(int /*value*/) override {}
    IRoboNotification* CreateMoveNotification(Place source, Place destination) override;
    IRoboNotification* CreatePrintNotification() override { return new IRoboNotification; }
    IRoboMessageBox* CreateMessageBox(const char* text, int style) override;
    // Once the user has interrupted veskhost (PostponeInterrupts), until EndAbort.
    bool IsUserAbort() override;
    void OnPrintThreadStart() override {}
    void OnPrintThreadEnd() override {}
    void Log(const char* text) override;

private:
    // The port as the driver has it. It notes when the robot last answered, and shows the move
    // notification of the thread that sends a move.
    class CLine final : public CForwardingPort {
    public:
        CLine(CRoboNode& node, CSerial& port) : CForwardingPort(port), m_node(node) {}

        unsigned long Write(const void* bytes, unsigned long length, int timeout) override;
        unsigned long Read(void* buffer, unsigned long length, int timeout) override;

    private:
        CRoboNode& m_node;
    };

    // A move notification, shown once its thread sends a move.
    struct HeldMove {
        const IRoboNotification* notification;
        std::thread::id thread;
        std::string line;
        bool shown;
    };

    enum PlaceBits : unsigned { kRecorderBit = 1, kPrinterBit = 2 };

    void OnMoveSent();
    void OnResetSent();
    // Before the move goes out: both its ends may hold the disc until this thread's next statement.
    void OnMoveGoingOut(std::string_view move);
    void OnPlacesStated(std::string_view places);
    // Under m_mutex.
    unsigned PlacesOfDiscs() const;
    void UpdateInterruptLine();
    void EndMoveNotification(const IRoboNotification* notification);
    void OnThreadEnd();

    CLine m_line;
    IClock& m_clock;
    std::atomic<bool> m_labelsRequested = false;
    std::atomic<int> m_labelsPrinted = 0;
    std::atomic<std::uint32_t> m_lastAnswer;  // By the clock.
    std::atomic<bool> m_abortEnded = false;
    std::atomic<bool> m_fallenSilent = false;

    std::mutex m_mutex;  // For all that follows.
    std::condition_variable m_threadEnded;
    std::ostream& m_out;
    std::map<std::string, int> m_settings;
    std::string m_lastLog;
    std::vector<HeldMove> m_heldMoves;
    int m_runningThreads = 0;
    unsigned m_statedPlaces = 0;
    std::map<std::thread::id, unsigned> m_placesInFlight;
    std::atomic<bool> m_showReset = false;
};

}  // namespace vesk
