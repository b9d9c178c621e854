// Which disc goes where in each step of a job.

#include "primera/PrimeraComposerDriver.h"

namespace vesk {

int CPrimeraComposerDriver::InitBurn() {
    const StatedOnReturn stated{this};
    // The thread may have left a disc of the earlier job, and its failure is no failure of this
    // job.
    WaitForPrintThread();
    SetUserAbortedAfterError(0);
    m_labelFailed = false;
    m_labelEndUsed = 0;
    return Initialize() == kPrimeraSuccess && FinishGivingBack() == kPrimeraSuccess &&
           FinishKnownDisc(kNodePrinter) && FinishKnownDisc(GetRecorderDeviceNode());
}

bool CPrimeraComposerDriver::FinishKnownDisc(EPrimeraPositionalNode place) {
    if (!KnownDiscAt(place)) return true;
    const Notification notification = ShowTakingOut(place, *KnownDiscAt(place));
    const bool finished = FinishDisc(place) == kPrimeraSuccess;
    if (KnownDiscAt(place) == kNodeInputTray) {
        Log("A blank of an earlier job still waits in the printer");
    } else if (KnownDiscAt(place)) {
        Log(place == kNodePrinter ? "A printed disc of an earlier job still waits in the printer"
                                  : "A disc of an earlier job still waits in the recorder");
    }
    return finished;
}

std::optional<EPrimeraPositionalNode>& CPrimeraComposerDriver::KnownDiscAt(
    EPrimeraPositionalNode place) {
    return place == kNodePrinter ? m_discs.printer : m_discs.recorder;
}

// A disc that the driver does not know of, such as one that the user has laid into the printer,
// goes to the waste bin.
EPrimeraErrorCodes CPrimeraComposerDriver::FinishDisc(EPrimeraPositionalNode from) {
    const EPrimeraPositionalNode to = KnownDiscAt(from).value_or(kNodeWasteBin);
    return to == kNodeInputTray ? GiveBack(from) : TakeOut(from, to);
}

EPrimeraErrorCodes CPrimeraComposerDriver::GiveBack(EPrimeraPositionalNode from) {
    // The only way back is over the output tray. If the print thread laid its disc there between
    // the two moves, that one would go to the blanks and the blank to the finished ones.
    const HeldLock held = HoldLock();
    // A blank left on top of the output tray would be covered by this one.
    if (const EPrimeraErrorCodes before = FinishGivingBack()) return before;
    // A place that the robot finds empty has nothing to give back.
    bool foundEmpty = false;
    const EPrimeraErrorCodes out = TakeOut(from, kNodeOutputTray, &foundEmpty);
    if (foundEmpty || KnownDiscAt(from)) return out;
    // Out of its place, also by the user's hand after a question whose reset then failed: it goes
    // on to the blanks, now or, if the move on cannot go out now, at the next step.
    m_blankOnOutputTray = true;
    const EPrimeraErrorCodes back = FinishGivingBack();
    return out != kPrimeraSuccess ? out : back;
}

EPrimeraErrorCodes CPrimeraComposerDriver::FinishGivingBack() {
    const HeldLock held = HoldLock();
    return m_blankOnOutputTray ? Move(kNodeOutputTray, kNodeInputTray) : kPrimeraSuccess;
}

EPrimeraErrorCodes CPrimeraComposerDriver::TakeOut(EPrimeraPositionalNode from,
                                                   EPrimeraPositionalNode to, bool* foundEmpty) {
    std::optional<EPrimeraPositionalNode>& known = KnownDiscAt(from);
    // The printer keeps its disc until the label is done, and one that stays busy keeps it for the
    // next attempt, without a question.
    if (from == kNodePrinter && m_printerMayBeBusy && WaitForPrinter(true) != kPrimeraSuccess) {
        StateDiscs();
        return kPrinterBusy;
    }
    EPrimeraErrorCodes result = MoveExpecting(from, to, kNoDisc);
    const bool made = LastMoveWasMade(result);
    if (foundEmpty) *foundEmpty = result == kNoDisc;
    if (result == kNoDisc) {
        known.reset();
        SayFoundEmpty(from);
        // After an error the robot moves nothing until it is reset.
        result = ForceInitialize();
    }
    if (made || result == kPrimeraSuccess) known.reset();
    StateDiscs();
    return result;
}

bool CPrimeraComposerDriver::NoteMove(bool succeeded, EPrimeraPositionalNode from,
                                      EPrimeraPositionalNode to, EPrimeraPositionalNode goesOnTo) {
    const bool made = succeeded || LastMoveWasMade(kGeneralError);
    const bool maybeMade = made || LastMoveLeftDoubt();
    if (maybeMade && IsKnownPlace(to)) KnownDiscAt(to) = goesOnTo;
    if (made && IsKnownPlace(from)) KnownDiscAt(from).reset();
    StateDiscs();
    return succeeded;
}

bool CPrimeraComposerDriver::IsKnownPlace(EPrimeraPositionalNode place) {
    return place == kNodePrinter || place == GetRecorderDeviceNode();
}

bool CPrimeraComposerDriver::PrintsBeforeBurning() {
    return m_printBeforeBurn && m_node->IsLabelPrintRequested();
}

int CPrimeraComposerDriver::InsertCD() {
    const StatedOnReturn stated{this};
    // The new disc would meet it.
    if (m_discs.recorder || m_discs.printer) return 0;
    if (PrintsBeforeBurning() && !FetchAndPrint()) return 0;
    return LoadRecorder();
}

bool CPrimeraComposerDriver::FetchAndPrint() {
    WaitForPrintThread();
    Notification notification = ShowMove(Place::kInputTray, Place::kPrinter);
    SetHostFlag(0);
    const bool loaded = GetCDFromInput(kNodePrinter);
    // Untouched until its label goes to the printer: unless it goes on, a blank that the robot has
    // carried there goes back to the blanks. One that the user has laid there by hand may be none,
    // as a user who finds the tray empty has nothing to do, and the way back would take whatever
    // disc lies on top of the output tray.
    const bool fetched = NoteMove(loaded, kNodeInputTray, kNodePrinter,
                                  LastMoveWasMade(kGeneralError) ? kNodeWasteBin : kNodeInputTray);
    notification.reset();

    if (!fetched) CleanUp();
    // A job that stops now keeps its blank untouched.
    const bool printing = fetched && !IsAborted();
    // From here on the label may have begun, and a disc with part of a label is of no use.
    if (printing) m_discs.printer = kNodeWasteBin;
    const bool printed = printing && DoPrint() == 0;
    if (!IsStopped()) SetHostFlag(1);
    return printed;
}

bool CPrimeraComposerDriver::LoadRecorder() {
    const Place source = m_discs.printer ? Place::kPrinter : Place::kInputTray;
    // Released without the lock, so that the burn need not wait for a move of the print thread.
    const RoboPtr<IRoboNotification> notification(ShowMove(source, Place::kRecorder).release());
    SetHostFlag(1);
    const EPrimeraPositionalNode recorder = GetRecorderDeviceNode();
    const bool loaded = m_discs.printer ? RemoveCDFromPrinter(recorder, 0) == kPrimeraSuccess
                                        : GetCDFromInput(recorder) != 0;
    // A blank, until the host has burned it.
    return NoteMove(loaded, m_discs.printer ? kNodePrinter : kNodeInputTray, recorder,
                    kNodeWasteBin);
}

int CPrimeraComposerDriver::RemoveNonWriteableCD() {
    const StatedOnReturn stated{this};
    const Notification notification = ShowMove(Place::kRecorder, Place::kWasteBin);
    m_discs.recorder = kNodeWasteBin;
    return FinishDisc(GetRecorderDeviceNode()) == kPrimeraSuccess;
}

int CPrimeraComposerDriver::RemoveUntouchedCD() {
    const StatedOnReturn stated{this};
    if (!m_discs.recorder) return 0;
    if (PrintsBeforeBurning()) return RemoveNonWriteableCD();

    const Notification notification = ShowMove(Place::kRecorder, Place::kInputTray);
    return GiveBack(GetRecorderDeviceNode()) == kPrimeraSuccess;
}

int CPrimeraComposerDriver::PostBurnOK() {
    const StatedOnReturn stated{this};
    if (!m_printBeforeBurn && m_node->IsLabelPrintRequested()) return PrintAfterBurning();

    // Burned, and labelled already if it was to be.
    m_discs.recorder = kNodeOutputTray;
    const Notification notification = ShowMove(Place::kRecorder, Place::kOutputTray);
    const EPrimeraPositionalNode recorder = GetRecorderDeviceNode();
    return NoteMove(MoveCDToOutput(recorder) == kPrimeraSuccess, recorder, kNodeOutputTray);
}

bool CPrimeraComposerDriver::PrintAfterBurning() {
    WaitForPrintThread();
    // Burned, but without its label until the print thread has it.
    m_discs.recorder = kNodeWasteBin;
    // The previous disc, which its print thread could not take out.
    if (m_discs.printer) return false;
    Notification notification = ShowMove(Place::kRecorder, Place::kPrinter);
    const EPrimeraPositionalNode recorder = GetRecorderDeviceNode();
    // Burned, but without its label, until it is printed.
    if (!NoteMove(MoveCDToPrinter(recorder) == kPrimeraSuccess, recorder, kNodePrinter,
                  kNodeWasteBin)) {
        CleanUp();
        return false;
    }

    if (!m_parallelize) SetHostFlag(0);
    if (m_robotTestRunning) {
        notification.reset();
        DoPrint();
        // A test disc that stays is neither burned nor labelled.
        const EPrimeraErrorCodes removed = EmptyPrinter(kNodeOutputTray);
        if (LastMoveWasMade(removed)) m_discs.printer.reset();
        return removed == kPrimeraSuccess;
    }

    // Before the thread starts, as it clears it once its disc has left the printer.
    NoteThreadDiscInPrinter(true);
    const bool started = StartPrintThread();
    if (started) {
        // The thread's from now on.
        m_discs.printer.reset();
    } else {
        NoteThreadDiscInPrinter(false);
    }
    notification.reset();
    return started && (m_parallelize || WaitForPrintThread());
}

int CPrimeraComposerDriver::PostBurnFAILURE() {
    const StatedOnReturn stated{this};
    if (!m_discs.recorder) return 1;
    // Whatever an earlier step meant for it, the host has found it spoilt: also the job after a
    // cancelled question, which moves nothing now, takes it to the waste bin.
    m_discs.recorder = kNodeWasteBin;
    if (const HeldLock held = HoldLock(); IsUserAbortedAfterError()) return 1;

    const Notification notification = ShowMove(Place::kRecorder, Place::kWasteBin);
    SetHostFlag(1);
    return FinishDisc(GetRecorderDeviceNode()) == kPrimeraSuccess;
}

int CPrimeraComposerDriver::ExitBurn() {
    const StatedOnReturn stated{this};
    const bool printed = WaitForPrintThread() && !m_labelFailed;
    FinishGivingBack();
    if (m_discs.printer) {
        const Notification notification = ShowTakingOut(kNodePrinter, *m_discs.printer);
        FinishDisc(kNodePrinter);
    }
    // A finished disc that its step could not take out, such as one whose move an abort stopped.
    if (m_discs.recorder == kNodeOutputTray) {
        const Notification notification = ShowTakingOut(GetRecorderDeviceNode(), kNodeOutputTray);
        FinishDisc(GetRecorderDeviceNode());
    }
    return printed;
}

int CPrimeraComposerDriver::CleanUp() {
    const StatedOnReturn stated{this};
    WaitForPrintThread();
    if (IsStopped()) return 1;
    FinishGivingBack();
    const Notification notification =
        ShowTakingOut(kNodePrinter, m_discs.printer.value_or(kNodeWasteBin));
    return FinishDisc(kNodePrinter) == kPrimeraSuccess || Initialize() == kPrimeraSuccess;
}

int CPrimeraComposerDriver::StartRoboTest() {
    const StatedOnReturn stated{this};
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
