// The driver's life, and its dealings with the host.

#include "primera/PrimeraComposerDriver.h"

#include "primera/Settings.h"

namespace vesk {

// Members are initialised in the order of their declaration, so m_printBeforeBurn has to stay
// declared ahead of m_parallelize, which reads it. Printing before burning turns parallel work
// off.
CPrimeraComposerDriver::CPrimeraComposerDriver(IRoboCommNode* node, unsigned interfaceVersion)
    : m_node(node),
      m_port(node->GetSerialPort()),
      m_lock(node->CreateLock()),
      m_statusLine(node),
      m_printBeforeBurn(kPrintBeforeBurn.IsOnIn(*node)),
      m_parallelize(kParallelize.IsOnIn(*node) && !m_printBeforeBurn),
      m_hostHasExtendedServices(interfaceVersion >= kRoboInterfaceV4) {
    SetUpPort(m_port);
    InitTransTables(m_translate, node->GetLanguage());
}

// The print thread uses the members, so it has to end before they are destroyed.
CPrimeraComposerDriver::~CPrimeraComposerDriver() { CPrimeraComposerDriver::WaitForPrintThread(); }

CPrimeraComposerDriver::HeldLock CPrimeraComposerDriver::HoldLock() {
    // Holds nest, as when StateDiscs calls Log, so the lock must let its own thread take it again.
    m_lock->Lock(IRoboLock::kNoTimeout);
    return HeldLock(m_lock.get());
}

CPrimeraComposerDriver::Notification CPrimeraComposerDriver::ShowMove(Place source,
                                                                      Place destination) {
    const HeldLock held = HoldLock();
    // The notification keeps a pointer to this driver and must not outlive it.
    return {m_node->CreateMoveNotification(source, destination), {this}};
}

CPrimeraComposerDriver::Notification CPrimeraComposerDriver::ShowPrinting() {
    const HeldLock held = HoldLock();
    return {m_node->CreatePrintNotification(), {this}};
}

void CPrimeraComposerDriver::NotificationEnder::operator()(IRoboNotification* notification) const {
    const HeldLock held = driver->HoldLock();
    notification->Release();
}

void CPrimeraComposerDriver::SetHostFlag(int value) {
    const HeldLock held = HoldLock();
    m_node->SetHostFlag(value);
}

void CPrimeraComposerDriver::Log(const char* text) {
    const HeldLock held = HoldLock();
    // A host without the extended services gets no text, so StateDiscs tells it nothing either.
    if (m_hostHasExtendedServices) m_node->Log(text);
}

void CPrimeraComposerDriver::StateDiscs(bool onHostThread) {
    const HeldLock held = HoldLock();
    // m_discs belongs to the host's thread. The print thread passes false and reuses the flags
    // last copied from it.
    if (onHostThread) {
        m_recorderStated = m_discs.recorder.has_value();
        m_printerStated = m_discs.printer.has_value();
    }
    std::string text = RoboPlaces::kDiscsMayLieIn;
    if (m_recorderStated) text += std::string(" ") + RoboPlaces::kRecorder;
    // A disc handed to the print thread is no longer in m_discs, yet the printer still has to be
    // named.
    if (m_printerStated || m_threadDiscInPrinter) text += std::string(" ") + RoboPlaces::kPrinter;
    if (!m_recorderStated && !m_printerStated && !m_threadDiscInPrinter) {
        text += std::string(" ") + RoboPlaces::kNowhere;
    }
    Log(text.c_str());
}

void CPrimeraComposerDriver::SayFoundEmpty(EPrimeraPositionalNode place) {
    Log((std::string(RoboPlaces::kFoundEmpty) + " " +
         (place == kNodePrinter ? RoboPlaces::kPrinter : RoboPlaces::kRecorder))
            .c_str());
}

CPrimeraComposerDriver::Answer CPrimeraComposerDriver::Ask(const char* question) {
    // Held until the answer is in, so the other thread cannot start a move or a second question
    // meanwhile.
    const HeldLock held = HoldLock();
    const RoboPtr<IRoboMessageBox> box(m_node->CreateMessageBox(question, 0));
    // Without a box, ShowMovementError reports a cancel, while AskForRefill gives up without
    // noting a declined refill.
    if (!box) return Answer::kNotAsked;
    box->Show();
    return box->GetResult() ? Answer::kCancelled : Answer::kConfirmed;
}

bool CPrimeraComposerDriver::IsAborted() {
    const HeldLock held = HoldLock();
    // Only value 1 counts here. After a declined refill, value 2, this stays false while IsStopped
    // is true, so a burned disc can still be moved out.
    return IsUserAbortedAfterError() == kCancelledQuestion ||
           (m_hostHasExtendedServices && m_node->IsUserAbort());
}

bool CPrimeraComposerDriver::IsStopped() {
    const HeldLock held = HoldLock();
    return IsUserAbortedAfterError() || (m_hostHasExtendedServices && m_node->IsUserAbort());
}

}  // namespace vesk
