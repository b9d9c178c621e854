#include <condition_variable>
#include <mutex>
#include <new>

#include "vesk/Thread.h"

namespace vesk {
namespace {

// Not std::counting_semaphore: in the library of GCC 12 it can miss a wake-up.
class CSemaphore final : public CVeskSemaphore {
public:
    explicit CSemaphore(long count) : m_count(count) {}

    void Wait() override {
        std::unique_lock lock(m_mutex);
        m_posted.wait(lock, [this] { return m_count > 0; });
        --m_count;
    }

    void Post() override {
        const std::lock_guard lock(m_mutex);
        ++m_count;
        m_posted.notify_one();
    }

    int TryWait() override {
        const std::lock_guard lock(m_mutex);
        if (m_count <= 0) return 0;
        --m_count;
        return 1;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_posted;
    long m_count;
};

}  // namespace

CVeskSemaphore* CreateVeskSemaphore(long initialCount) {
    return new (std::nothrow) CSemaphore(initialCount);
}

}  // namespace vesk
