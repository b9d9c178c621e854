#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <thread>

namespace vesk {

// Time in milliseconds, as a driver gets it from its node. Any thread may call.
class IClock {
public:
    virtual ~IClock() = default;

    virtual void Sleep(std::uint32_t duration) = 0;
    virtual std::uint32_t GetTickCount() = 0;
};

class CSystemClock final : public IClock {
public:
    void Sleep(std::uint32_t duration) override;
    std::uint32_t GetTickCount() override;
};

// Sleeping only moves this clock on. Each thread has a time of its own, so that one which polls
// cannot run down another's time-out.
class CVirtualClock final : public IClock {
public:
    void Sleep(std::uint32_t duration) override;
    std::uint32_t GetTickCount() override;

private:
    std::mutex m_mutex;
    std::map<std::thread::id, std::uint32_t> m_slept;
};

}  // namespace vesk
