/*
 * Hands written bytes straight to the robot and keeps its answers until reads fetch them.
 */
#include "host/robot/SimulatedPort.h"

namespace vesk {

bool CSimulatedPort::Open() {
    m_open = true;
    return true;
}

unsigned long CSimulatedPort::Write(const void* bytes, unsigned long length, int /*timeout*/) {
    if (!m_open) return 0;
    m_unread += m_robot.Receive({static_cast<const char*>(bytes), length});
    return length;
}

unsigned long CSimulatedPort::Read(void* buffer, unsigned long length, int timeout) {
    if (!m_open) return 0;
    const std::size_t count = m_unread.copy(static_cast<char*>(buffer), length);
    m_unread.erase(0, count);
    // A partial read pays too: 5 bytes where 9 were asked for still cost the whole time-out.
    if (count < length) m_clock.Sleep(timeout);
    return count;
}

}  // namespace vesk
