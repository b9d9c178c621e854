#include "vesk/Thread.h"

#include <pthread.h>

#include <atomic>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>

#include "vesk/Error.h"

namespace vesk {
namespace {

// Finds the error list of every living thread object by its number.
class CListRegistry {
public:
    // Never destroyed: thread objects may end after the statics of this library have.
    static CListRegistry& Instance() {
        static auto* const registry = new CListRegistry;
        return *registry;
    }

    unsigned long Add(CVeskErrorList& list) {
        const std::lock_guard lock(m_mutex);
        m_lists[++m_lastID] = &list;
        return m_lastID;
    }
    void Remove(unsigned long id) {
        const std::lock_guard lock(m_mutex);
        m_lists.erase(id);
    }
    CVeskErrorList* Find(unsigned long id) {
        const std::lock_guard lock(m_mutex);
        const auto found = m_lists.find(id);
        return found == m_lists.end() ? nullptr : found->second;
    }

private:
    std::mutex m_mutex;
    std::map<unsigned long, CVeskErrorList*> m_lists;
    unsigned long m_lastID = 0;
};

class CThread final : public CVeskThread {
public:
    explicit CThread(State state) : m_state(state) {}
    ~CThread() override {
        WaitForEnd();
        CListRegistry::Instance().Remove(m_id);
    }

    // A thread that someone else started gets its object when it first needs one.
    static CThread& Current() {
        if (s_current) return *s_current;
        thread_local CThread adopted(kRunning);
        return adopted;
    }

    CVeskErrorList& Errors() { return m_errors; }

    int SetThreadOption(int /*option*/) override { return 1; }

    int Start(CAbstractRunable* runable) override {
        if (!runable) return 0;
        WaitForEnd();
        m_state = kRunning;
        try {
            m_thread = std::thread([this, runable] {
                s_current = this;
                m_result = runable->Execute();
                m_state = kEnded;
            });
        } catch (const std::system_error&) {
            m_state = kNotStarted;
            return 0;
        }
        return 1;
    }

    void OnThreadStart() override { pthread_setname_np(pthread_self(), m_name.c_str()); }
    const char* GetName() override { return m_name.c_str(); }
    unsigned long GetThreadID() override { return m_id; }
    State QueryThreadState() override { return m_state; }

    int WaitForEnd() override {
        if (m_thread.joinable()) m_thread.join();
        return m_result;
    }

private:
    static inline thread_local CThread* s_current = nullptr;

    CVeskErrorList m_errors;
    const unsigned long m_id = CListRegistry::Instance().Add(m_errors);
    const std::string m_name = "thread " + std::to_string(m_id);
    std::atomic<State> m_state;
    int m_result = 0;
    std::thread m_thread;
};

}  // namespace

CVeskThread* CreateVeskThread() {
    try {
        return new CThread(CVeskThread::kNotStarted);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

CVeskThread* MyVeskThread() { return &CThread::Current(); }

CVeskErrorList& ERRMyList() { return CThread::Current().Errors(); }

CVeskErrorList* GetVeskErrorList(unsigned long threadID) {
    return CListRegistry::Instance().Find(threadID);
}

}  // namespace vesk
