// Printing a label, and the thread that does it beside the next burn.

#include "primera/PrimeraComposerDriver.h"

namespace vesk {
namespace {

constexpr int kPrintPollInterval = 100;
// A port that is closed for this many polls in a row counts as lost.
constexpr int kClosedPolls = 50;
constexpr int kWithPrinter = 1;

enum ExitCode : int { kThreadSucceeded = 0, kThreadFailed = 1 };

}  // namespace

int CPrimeraComposerDriver::DoPrint() {
    const Notification notification = ShowPrinting();
    // Each label gets its minute.
    m_labelEndUsed = 0;
    const int result = m_robotTestRunning ? 0 : m_node->PrintLabel();
    WaitForPrinter();
    return result;
}

// Whatever else ends the wait, the move that follows meets it too and reports it.
EPrimeraErrorCodes CPrimeraComposerDriver::WaitForPrinter(bool forTheLabelsEnd) {
    const std::uint32_t start = m_node->GetTickCount();
    const std::uint32_t timeout = forTheLabelsEnd ? LabelEndLeft() : UINT32_MAX;
    int closedPolls = 0;
    EPrimeraErrorCodes state = kPrinterBusy;
    do {
        state = PollPrinter();
        // The arm may be at a reset or a move, which says nothing of the printer.
        if (state != kPrinterBusy && state != kPortError && state != kRobotBusy) break;
        closedPolls = state == kPortError ? closedPolls + 1 : 0;
        m_node->Sleep(kPrintPollInterval);
    } while (closedPolls < kClosedPolls && !IsAborted() &&
             m_node->GetTickCount() - start < timeout);
    m_printerMayBeBusy = state != kPrimeraSuccess;
    if (forTheLabelsEnd) UseLabelEnd(start);
    return state;
}

EPrimeraErrorCodes CPrimeraComposerDriver::OutwaitPrinter() {
    const std::uint32_t start = m_node->GetTickCount();
    const std::uint32_t timeout = LabelEndLeft();
    EPrimeraErrorCodes state = kPrinterBusy;
    do {
        m_node->Sleep(kPrintPollInterval);
        state = AnalyseStatus(kWithPrinter);
    } while ((state == kPrinterBusy || state == kRobotBusy) && !IsAborted() &&
             m_node->GetTickCount() - start < timeout);
    UseLabelEnd(start);
    return state;
}

// Also a wait that found the printer done has used its time: the printer may have said so only in
// a spoilt answer, and the label still gets no more than its minute.
std::uint32_t CPrimeraComposerDriver::LabelEndLeft() const {
    const std::uint32_t used = m_labelEndUsed;
    return used < kLabelEndTimeout ? kLabelEndTimeout - used : 0;
}

void CPrimeraComposerDriver::UseLabelEnd(std::uint32_t since) {
    m_labelEndUsed += m_node->GetTickCount() - since;
}

EPrimeraErrorCodes CPrimeraComposerDriver::PollPrinter() {
    const HeldLock held = HoldLock();
    const COpenPort port(m_port);
    return port ? AnalyseStatus(kWithPrinter) : kPortError;
}

// Into the output tray or the waste bin.
EPrimeraErrorCodes CPrimeraComposerDriver::EmptyPrinter(EPrimeraPositionalNode to) {
    const Notification notification = ShowTakingOut(kNodePrinter, to);
    return RemoveCDFromPrinter(to, 0);
}

CPrimeraComposerDriver::Notification CPrimeraComposerDriver::ShowTakingOut(
    EPrimeraPositionalNode from, EPrimeraPositionalNode to) {
    const Place destination = to == kNodeOutputTray  ? Place::kOutputTray
                              : to == kNodeInputTray ? Place::kInputTray
                                                     : Place::kWasteBin;
    return ShowMove(from == kNodePrinter ? Place::kPrinter : Place::kRecorder, destination);
}

bool CPrimeraComposerDriver::StartPrintThread() {
    m_printThread.reset(m_node->CreateThread(PrintThreadEntry, this));
    return m_printThread != nullptr;
}

int CPrimeraComposerDriver::PrintThreadEntry(void* driver) {
    return driver ? static_cast<CPrimeraComposerDriver*>(driver)->PrintThread() : kThreadFailed;
}

int CPrimeraComposerDriver::PrintThread() {
    if (const HeldLock held = HoldLock(); m_hostHasExtendedServices) m_node->OnPrintThreadStart();
    const bool printed = DoPrint() == 0;
    const EPrimeraPositionalNode to = printed ? kNodeOutputTray : kNodeWasteBin;
    const EPrimeraErrorCodes removed = EmptyPrinter(to);
    // Not into m_discs: the host's thread may be loading the next disc meanwhile, and would take
    // this one for it.
    if (!LastMoveWasMade(removed)) {
        m_printThreadLeftDisc = to;
    } else {
        NoteThreadDiscInPrinter(false);
    }
    StateDiscs(false);
    if (const HeldLock held = HoldLock(); m_hostHasExtendedServices) m_node->OnPrintThreadEnd();
    return printed && removed == kPrimeraSuccess ? kThreadSucceeded : kThreadFailed;
}

void CPrimeraComposerDriver::NoteThreadDiscInPrinter(bool inPrinter) {
    const HeldLock held = HoldLock();
    m_threadDiscInPrinter = inPrinter;
}

int CPrimeraComposerDriver::WaitForPrintThread() {
    if (!m_printThread) return 0;
    int exitCode = kThreadFailed;
    while (!m_printThread->GetExitCode(&exitCode)) m_node->Sleep(kPrintPollInterval);
    m_printThread.reset();
    if (m_printThreadLeftDisc) m_discs.printer = m_printThreadLeftDisc;
    m_printThreadLeftDisc.reset();
    NoteThreadDiscInPrinter(false);
    StateDiscs();
    if (exitCode != kThreadSucceeded) m_labelFailed = true;
    return exitCode == kThreadSucceeded;
}

}  // namespace vesk
