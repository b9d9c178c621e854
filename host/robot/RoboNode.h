#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <ostream>
#include <string>

#include "host/robot/Clock.h"
#include "vesk/RoboHost.h"

namespace vesk {

// veskhost as a robot's driver sees it. Each move and each label is a line of output. A message box
// is a question on the terminal, and counts as cancelled if the standard input is none or the user
// interrupts veskhost.
class CRoboNode : public IRoboCommNode {
public:
    // All three outlive the node.
    CRoboNode(CSerial& port, IClock& clock, std::ostream& out)
        : m_port(port), m_clock(clock), m_out(out) {}

    void RequestLabels(bool requested) { m_labelsRequested = requested; }
    // Writes a line that no other thread's breaks into.
    void Say(const std::string& line);
    // What the driver has logged last, as one line.
    std::string LastLog();

    int GetIntSetting(const char* key, int defaultValue) override;
    void SetIntSetting(const char* key, int value) override;
    void SetWatchdog(IUserDialogWatchdog* /*watchdog*/) override {}

    CSerial* GetSerialPort() override { return &m_port; }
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
    // Once the user has interrupted veskhost (PostponeInterrupts).
    bool IsUserAbort() override;
    void OnPrintThreadStart() override {}
    void OnPrintThreadEnd() override {}
    void Log(const char* text) override;

private:
    CSerial& m_port;
    IClock& m_clock;
    std::atomic<bool> m_labelsRequested = false;
    std::atomic<int> m_labelsPrinted = 0;

    std::mutex m_mutex;  // For all that follows.
    std::ostream& m_out;
    std::map<std::string, int> m_settings;
    std::string m_lastLog;
};

}  // namespace vesk
