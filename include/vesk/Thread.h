// Threads and semaphores. Implemented by libVeskErr, which gives each thread its error list.
#pragma once

#include "vesk/Export.h"

namespace vesk {

// What a thread runs.
class CAbstractRunable {
public:
    virtual ~CAbstractRunable() = default;

    virtual int Execute() { return Main(); }
    virtual int Main() = 0;
    virtual const char* GetName() const = 0;
};

// One thread owns the object and starts and awaits it. Its destructor waits for the end.
class CVeskThread {
public:
    enum State : int { kNotStarted, kRunning, kEnded };

    virtual ~CVeskThread() = default;

    // A scheduling wish, which need not be honoured.
    virtual int SetThreadOption(int option) = 0;
    // Runs Execute on a new thread, once an earlier run has ended. Non-zero if it started.
    virtual int Start(CAbstractRunable* runable) = 0;
    // The first call of the new thread.
    virtual void OnThreadStart() = 0;
    virtual const char* GetName() = 0;
    // The same for every run of this object.
    virtual unsigned long GetThreadID() = 0;
    virtual State QueryThreadState() = 0;
    // Returns what Execute returned; at once if nothing runs.
    virtual int WaitForEnd() = 0;
};

// A counting semaphore.
class CVeskSemaphore {
public:
    virtual ~CVeskSemaphore() = default;

    virtual void Wait() = 0;
    virtual void Post() = 0;
    // Takes a count and returns non-zero if there is one. Never blocks.
    virtual int TryWait() = 0;
};

// The caller owns these objects. Null if there is no memory.
VESK_EXPORT CVeskThread* CreateVeskThread();
VESK_EXPORT CVeskSemaphore* CreateVeskSemaphore(long initialCount);

// The calling thread's own object, whoever started the thread. Not owned.
VESK_EXPORT CVeskThread* MyVeskThread();

}  // namespace vesk
