#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "host/image/OutputFile.h"

namespace vesk {

// Writes buffers to the output in their order on a thread of its own, while the caller fills the
// next one. The failure of a write is thrown by a later call.
class CBackgroundWriter {
public:
    static constexpr std::size_t kBufferSize = 512 * 1024;

    explicit CBackgroundWriter(COutputFile& output);
    // Drops what has not been written yet.
    ~CBackgroundWriter();

    // Waits for a free buffer, which is the caller's until Write.
    unsigned char* NextBuffer();
    void Write(long long offset, std::size_t length);
    void WaitUntilWritten();

private:
    static constexpr unsigned int kJobCount = 4;

    struct Job {
        std::array<unsigned char, kBufferSize> buffer;
        long long offset;
        std::size_t length;
    };

    void WaitUntilFewerThan(unsigned int pendingJobs);
    void Run();

    COutputFile& m_output;
    std::unique_ptr<Job[]> m_jobs = std::make_unique_for_overwrite<Job[]>(kJobCount);  // A ring.

    std::mutex m_mutex;
    std::condition_variable m_changed;
    unsigned int m_queued = 0;
    unsigned int m_written = 0;
    bool m_stopping = false;
    std::exception_ptr m_failure;

    std::thread m_thread;
};

}  // namespace vesk
