#include "host/image/BackgroundWriter.h"

namespace vesk {

CBackgroundWriter::CBackgroundWriter(COutputFile& output)
    : m_output(output), m_thread([this] { Run(); }) {}

CBackgroundWriter::~CBackgroundWriter() {
    std::unique_lock lock(m_mutex);
    m_stopping = true;
    lock.unlock();
    m_changed.notify_all();
    m_thread.join();
}

unsigned char* CBackgroundWriter::NextBuffer() {
    WaitUntilFewerThan(kJobCount);
    return m_jobs[m_queued % kJobCount].buffer.data();
}

void CBackgroundWriter::Write(long long offset, std::size_t length) {
    std::unique_lock lock(m_mutex);
    Job& job = m_jobs[m_queued++ % kJobCount];
    job.offset = offset;
    job.length = length;
    lock.unlock();
    m_changed.notify_all();
}

void CBackgroundWriter::WaitUntilWritten() { WaitUntilFewerThan(1); }

void CBackgroundWriter::WaitUntilFewerThan(unsigned int pendingJobs) {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_failure || m_queued - m_written < pendingJobs; });
    if (m_failure) std::rethrow_exception(m_failure);
}

void CBackgroundWriter::Run() {
    std::unique_lock lock(m_mutex);
    while (!m_failure) {
        m_changed.wait(lock, [&] { return m_stopping || m_written != m_queued; });
        if (m_stopping) return;

        const Job& job = m_jobs[m_written % kJobCount];
        std::exception_ptr failure;
        lock.unlock();
        try {
            m_output.Write(job.offset, job.buffer.data(), job.length);
        } catch (const std::exception&) {
            failure = std::current_exception();
        }
        lock.lock();
        m_failure = failure;
        ++m_written;
        m_changed.notify_all();
    }
}

}  // namespace vesk
