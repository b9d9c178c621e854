#pragma once

#include <string>

#include "host/robot/Clock.h"
#include "host/robot/SimulatedRobot.h"
#include "vesk/RoboHost.h"

namespace vesk {

// The line to a simulated robot. It carries bytes only while it is open, and a read that comes
// short spends its time-out on the clock.
class CSimulatedPort : public CSerial {
public:
    CSimulatedPort(CSimulatedRobot& robot, IClock& clock) : m_robot(robot), m_clock(clock) {}

    bool IsConfigured() override { return m_configured; }
    void Configure(int, int, int, int) override { m_configured = true; }
    bool Open() override;
    void Close() override { m_open = false; }
    void PrepareFirst() override {}
    void PrepareSecond() override { m_unread.clear(); }
    unsigned long Write(const void* bytes, unsigned long length, int timeout) override;
    unsigned long Read(void* buffer, unsigned long length, int timeout) override;

private:
    CSimulatedRobot& m_robot;
    IClock& m_clock;
    bool m_configured = false;
    bool m_open = false;
    std::string m_unread;
};

}  // namespace vesk
