#pragma once

#include <algorithm>
#include <vector>

#include "vesk/Error.h"

namespace vesk {

class CAbstractTransfer;
class CItem;

// The phases that the generators announce.
enum tag_Phase_t : int {
    kPhaseReadingDirectories = 1,
    kPhaseCreatingDirectories = 2,
    kPhaseWritingISO = 5,
    kPhaseEndingISO = 6,
    kPhasePreparingHFS = 13,
    kPhaseWritingHFS = 14,
    kPhaseEndingHFS = 15,
};

// The host's own; no generator uses their values.
enum DRIVE_PHASE : int {};
enum MESSAGEBOX_ID : int {};
enum tag_WRITE_STATE : int {};

class COnIdleOp {
public:
    virtual ~COnIdleOp() = default;
    virtual int OnIdle() = 0;
};

class CAbstractUnspecProgress {
public:
    virtual ~CAbstractUnspecProgress() = default;

    virtual void ShowNextStep() = 0;
    // A non-zero answer asks a caching pass to stop.
    virtual int Progressed(long /*value*/, long /*total*/) { return 0; }
    virtual int UserAbort() { return 0; }
};

// Where a generator reports to the host. It is called only on the thread that handed it over.
class CProgress : public CAbstractUnspecProgress {
public:
    enum WriterStatus_t : int {};

    using CAbstractUnspecProgress::Progressed;

    void ShowNextStep() override { Idle(); }
    int UserAbort() override = 0;
    // The item that is being worked on.
    virtual int Progressed(CItem* item) = 0;
    virtual void SetFileName(const char* name) = 0;
    virtual void StartPhase(tag_Phase_t phase) = 0;
    virtual void EndPhase() = 0;
    // Runs the idle handlers in the order of their installation.
    virtual void Idle() {
        // A copy, because a handler may install or remove handlers.
        for (COnIdleOp* handler : std::vector(m_idleHandlers)) {
            if (std::ranges::count(m_idleHandlers, handler) > 0) handler->OnIdle();
        }
    }
    virtual int UserSuspend() { return 0; }
    virtual void SetUserAbort(int abort) = 0;
    virtual int SetErrMessageBox(unsigned long, MESSAGEBOX_ID) = 0;
    virtual void SetReadSpeed(unsigned int, unsigned int) = 0;
    virtual void SetReadPercentage(unsigned int) = 0;
    virtual void SetWriteSpeed(unsigned int, int) = 0;
    virtual void SetRemainingTime(unsigned int, DRIVE_PHASE) {}
    virtual void SetMajorPhase(tag_Phase_t) = 0;
    virtual void SetDocSize(long, long long) = 0;
    virtual void SetOnTime(int) = 0;
    virtual void SetTransfer(CAbstractTransfer*) = 0;
    virtual void EnableSubTask(int) {}
    virtual int GetSubTaskEnabled() { return 0; }
    virtual void SetSubTaskText(const char*) {}
    virtual void SetSubTaskRecBufText(int, int, int) {}
    virtual int SetSubTaskPercent(int) { return 1; }
    virtual void AddVeskError(CErrorClone& error) = 0;
    // Hands AddVeskError each error of the calling thread's list that it has not had yet.
    virtual void PumpErrors() {
        CVeskErrorList fresh;
        ERRMyList().CopyErrorsTo(fresh, &m_lastPumped, nullptr);
        for (ErrorListPos at = fresh.GetFirst(); at.IsOK(); at = fresh.GetNext(at)) {
            CErrorClone error;
            if (fresh.GetError(error, at)) AddVeskError(error);
        }
    }
    virtual void SetWriterStatus(unsigned int, WriterStatus_t) = 0;
    virtual void SetWriterName(unsigned int, const char*) = 0;
    virtual void SetWriterPhase(unsigned int, tag_WRITE_STATE) = 0;
    virtual void SetWriterProgress(unsigned int, unsigned int, unsigned int) = 0;
    virtual void SetWriterBuffer(unsigned int, int) = 0;
    virtual void SetWriterBuffer(unsigned int, unsigned int, unsigned int) = 0;
    virtual void SetWriterReadPosition(unsigned int, unsigned int) = 0;
    // The handler is not owned, and may be installed more than once.
    virtual void InstallIdleHandler(COnIdleOp* handler) { m_idleHandlers.push_back(handler); }
    // Removes the handler's first installation. False if it has none.
    virtual bool RemoveIdleHandler(COnIdleOp* handler) {
        const auto found = std::ranges::find(m_idleHandlers, handler);
        if (found == m_idleHandlers.end()) return false;
        m_idleHandlers.erase(found);
        return true;
    }

private:
    std::vector<COnIdleOp*> m_idleHandlers;
    ErrorListPos m_lastPumped;
};

// Shows nothing and never asks to stop. A host may derive from it and override what it shows.
class CDummyProgress : public CProgress {
public:
    using CProgress::Progressed;

    int UserAbort() override { return 0; }
    int Progressed(CItem*) override { return 0; }
    void SetFileName(const char*) override {}
    void StartPhase(tag_Phase_t) override {}
    void EndPhase() override {}
    void SetUserAbort(int) override {}
    int SetErrMessageBox(unsigned long, MESSAGEBOX_ID) override { return 0; }
    void SetReadSpeed(unsigned int, unsigned int) override {}
    void SetReadPercentage(unsigned int) override {}
    void SetWriteSpeed(unsigned int, int) override {}
    void SetMajorPhase(tag_Phase_t) override {}
    void SetDocSize(long, long long) override {}
    void SetOnTime(int) override {}
    void SetTransfer(CAbstractTransfer*) override {}
    int GetSubTaskEnabled() override { return 1; }
    void AddVeskError(CErrorClone&) override {}
    void SetWriterStatus(unsigned int, WriterStatus_t) override {}
    void SetWriterName(unsigned int, const char*) override {}
    void SetWriterPhase(unsigned int, tag_WRITE_STATE) override {}
    void SetWriterProgress(unsigned int, unsigned int, unsigned int) override {}
    void SetWriterBuffer(unsigned int, int) override {}
    void SetWriterBuffer(unsigned int, unsigned int, unsigned int) override {}
    void SetWriterReadPosition(unsigned int, unsigned int) override {}
};

}  // namespace vesk
