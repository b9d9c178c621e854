/*
 * Tells time in milliseconds, either from the steady clock or as the sum of each thread's own
 * sleeps.
 */
#include "host/robot/Clock.h"

#include <chrono>

namespace vesk {

void CSystemClock::Sleep(std::uint32_t duration) {
    std::this_thread::sleep_for(std::chrono::milliseconds(duration));
}

std::uint32_t CSystemClock::GetTickCount() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    // The cast wraps after about 49.7 days, so only unsigned differences stay right.
    return static_cast<std::uint32_t>(now / std::chrono::milliseconds(1));
}

void CVirtualClock::Sleep(std::uint32_t duration) {
    // The sleeper may be waiting for another thread.
    std::this_thread::yield();
    const std::lock_guard lock(m_mutex);
    m_slept[std::this_thread::get_id()] += duration;
}

std::uint32_t CVirtualClock::GetTickCount() {
    const std::lock_guard lock(m_mutex);
    // A thread that has not slept yet gets an entry of 0.
    return m_slept[std::this_thread::get_id()];
}

}  // namespace vesk
