// Which disc goes where in each step of a job.

#include "primera/PrimeraComposerDriver.h"

namespace vesk {

int CPrimeraComposerDriver::InitBurn() {
    SetUserAbortedAfterError(0);
    m_labelFailed = false;
    return Initialize() == kPrimeraSuccess && (!m_discWaitingInPrinter || TakeOutKeptDisc());
}

// Kept in mind by an earlier job, which could not take it out. The robot finds no disc there if
// the user has taken it out by hand since.
bool CPrimeraComposerDriver::TakeOutKeptDisc() {
    const Notification notification = ShowEmptying(m_waitingDiscGoesTo);
    EPrimeraErrorCodes result = MoveExpecting(kNodePrinter, m_waitingDiscGoesTo, kNoDisc);
    if (result == kNoDisc) {
        m_discWaitingInPrinter = false;
        // After an error the robot moves nothing until it is reset.
        result = ForceInitialize();
    }
    if (m_discWaitingInPrinter) Log("A printed disc of an earlier job still waits in the printer");
    return result == kPrimeraSuccess;
}

bool CPrimeraComposerDriver::PrintsBeforeBurning() {
    return m_printBeforeBurn && m_node->IsLabelPrintRequested();
}

void CPrimeraComposerDriver::MarkWaitingDisc(EPrimeraPositionalNode goesTo) {
    m_waitingDiscGoesTo = goesTo;
    m_discWaitingInPrinter = true;
}

int CPrimeraComposerDriver::InsertCD() {
    bool ok = !m_discWaitingInPrinter;
    if (ok && PrintsBeforeBurning()) ok = FetchAndPrint();
    m_discInRecorder = ok && LoadRecorder();
    return m_discInRecorder;
}

bool CPrimeraComposerDriver::FetchAndPrint() {
    WaitForPrintThread();
    // One that the print thread could not take out.
    if (m_discWaitingInPrinter) return false;
    Notification notification = ShowMove(Place::kInputTray, Place::kPrinter);
    SetHostFlag(0);
    // Unless it goes on into the recorder, it is thrown away: it holds nothing yet.
    if (GetCDFromInput(kNodePrinter)) MarkWaitingDisc(kNodeWasteBin);
    notification.reset();

    if (!m_discWaitingInPrinter) CleanUp();
    const bool printed = m_discWaitingInPrinter && DoPrint() == 0;
    if (!IsAborted()) SetHostFlag(1);
    return printed;
}

bool CPrimeraComposerDriver::LoadRecorder() {
    const Place source = m_discWaitingInPrinter ? Place::kPrinter : Place::kInputTray;
    // Released without the lock, so that the burn need not wait for a move of the print thread.
    const RoboPtr<IRoboNotification> notification(ShowMove(source, Place::kRecorder).release());
    SetHostFlag(1);
    if (!m_discWaitingInPrinter) return GetCDFromInput(GetRecorderDeviceNode());

    m_discWaitingInPrinter = RemoveCDFromPrinter(GetRecorderDeviceNode(), 0) != kPrimeraSuccess;
    return !m_discWaitingInPrinter;
}

// Takes the result of emptying the recorder, and says whether that succeeded.
bool CPrimeraComposerDriver::NoteRemoval(EPrimeraErrorCodes result) {
    m_discInRecorder = result != kPrimeraSuccess;
    return !m_discInRecorder;
}

int CPrimeraComposerDriver::RemoveNonWriteableCD() {
    const Notification notification = ShowMove(Place::kRecorder, Place::kWasteBin);
    return NoteRemoval(MoveCDToWasteBin(GetRecorderDeviceNode()));
}

int CPrimeraComposerDriver::RemoveUntouchedCD() {
    if (!m_discInRecorder) return 0;
    if (PrintsBeforeBurning()) return RemoveNonWriteableCD();

    const Notification notification = ShowMove(Place::kRecorder, Place::kInputTray);
    // The only way back is over the output tray. If the print thread laid its disc there between
    // the two moves, that one would go to the blanks and the blank to the finished ones.
    const HeldLock held = HoldLock();
    EPrimeraErrorCodes result = MoveCDToOutput(GetRecorderDeviceNode());
    if (result == kPrimeraSuccess) result = Move(kNodeOutputTray, kNodeInputTray);
    return NoteRemoval(result);
}

int CPrimeraComposerDriver::PostBurnOK() {
    if (!m_printBeforeBurn && m_node->IsLabelPrintRequested()) return PrintAfterBurning();

    const Notification notification = ShowMove(Place::kRecorder, Place::kOutputTray);
    return NoteRemoval(MoveCDToOutput(GetRecorderDeviceNode()));
}

bool CPrimeraComposerDriver::PrintAfterBurning() {
    WaitForPrintThread();
    // The previous disc, which its print thread could not take out.
    if (m_discWaitingInPrinter) return false;
    Notification notification = ShowMove(Place::kRecorder, Place::kPrinter);
    if (!NoteRemoval(MoveCDToPrinter(GetRecorderDeviceNode()))) {
        CleanUp();
        return false;
    }

    if (!m_parallelize) SetHostFlag(0);
    if (m_robotTestRunning) {
        notification.reset();
        DoPrint();
        if (EmptyPrinter(kNodeOutputTray)) return true;
        // A test disc is neither burned nor labelled.
        MarkWaitingDisc(kNodeWasteBin);
        return false;
    }

    const bool started = StartPrintThread();
    // Burned, but without its label.
    if (!started) MarkWaitingDisc(kNodeWasteBin);
    notification.reset();
    return started && (m_parallelize || WaitForPrintThread());
}

int CPrimeraComposerDriver::PostBurnFAILURE() {
    if (const HeldLock held = HoldLock(); !m_discInRecorder || IsUserAbortedAfterError()) return 1;

    const Notification notification = ShowMove(Place::kRecorder, Place::kWasteBin);
    SetHostFlag(1);
    return NoteRemoval(MoveCDToWasteBin(GetRecorderDeviceNode()));
}

int CPrimeraComposerDriver::ExitBurn() {
    const bool printed = WaitForPrintThread() && !m_labelFailed;
    if (m_discWaitingInPrinter) m_discWaitingInPrinter = !EmptyPrinter(m_waitingDiscGoesTo);
    return printed;
}

int CPrimeraComposerDriver::CleanUp() {
    const EPrimeraPositionalNode to = m_discWaitingInPrinter ? m_waitingDiscGoesTo : kNodeWasteBin;
    return IsAborted() || RemoveCDFromPrinter(to, 0) == kPrimeraSuccess ||
           Initialize() == kPrimeraSuccess;
}

int CPrimeraComposerDriver::StartRoboTest() {
    // A print thread that saw the test running would leave out a real disc's label.
    WaitForPrintThread();
    m_robotTestRunning = true;
    PreBurn();
    const bool ok = InitBurn() && InsertCD() && PostBurnOK();
    if (ok) SetHostFlag(0);
    m_robotTestRunning = false;
    return ok;
}

}  // namespace vesk
