// Resets and moves, with their retries and the recovery from errors.

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <utility>

#include "primera/PrimeraComposerDriver.h"

namespace vesk {
namespace {

constexpr int kAttempts = 50;
// Queries in a row that count as no attempt, on a line that has fallen silent while an answer may
// still come. Each waits 4 s, so some 130 fill the longest that an answer may take; the bound
// holds for a port whose reads return at once.
constexpr int kLateLineWaits = 300;
constexpr int kResetTimeout = 10000;
constexpr int kMoveTimeout = 60000;
constexpr int kPollInterval = 1000;
constexpr int kResendDelay = 500;

constexpr int kWithoutPrinter = 0;
constexpr int kWithPrinter = 1;
constexpr int kOutwaitErrors = 0;
constexpr int kStopOnError = 1;

bool IsLineFault(EPrimeraErrorCodes code) {
    return code == kWrongResponse || code == kCommunicationError || code == kRobotNotResponding;
}

// Results with which the wait for a command that went out may end before the robot has said
// whether it carried the command out. A robot carries out a move once it has taken it.
bool LeavesInDoubt(EPrimeraErrorCodes code) {
    return code == kUserAborted || code == kRobotBusy || IsLineFault(code);
}

// Per thread, as both the host's thread and the print thread move discs, and each step reads what
// its own move did.
thread_local bool lastMoveInDoubt = false;
thread_local bool lastMoveByHand = false;

// Picking a disc up, or laying down the one that the arm holds.
bool IsHalfMove(EPrimeraPositionalNode from, EPrimeraPositionalNode to) {
    return from == kNodeMoveDisc || to == kNodePickDisc;
}

}  // namespace

const char* const CPrimeraComposerDriver::ValidMovements[] = {
    "MIP", "MPO", "MIO", "MOI", "MPJ", "MIR", "MRP", "MPR", "MRO", "MRJ", "MIr", "MrP", "MPr",
    "MrO", "MrJ", "MXP", "MXR", "MXr", "MXO", "MXI", "MXJ", "MTO", "MTI", "MXX", "MPK"};

int CPrimeraComposerDriver::IsValidMovement(const char* command) {
    return IsStringInlist(ValidMovements, std::size(ValidMovements), command);
}

EPrimeraErrorCodes CPrimeraComposerDriver::AnalyseStatus(int withPrinter) {
    // The printer works on its own, so an answer from before this poll may be out of date.
    if (withPrinter) m_statusLine.Mark();
    EPrimeraErrorCodes result = kRobotNotResponding;
    int waits = 0;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        StatusAnswer answer = {};
        result = m_statusLine.Query(m_port, answer, m_lastCommand, [this] { return IsAborted(); });
        if (result == kPrimeraSuccess) result = DecodeStatus(answer, withPrinter, m_lastCommand);
        if (!IsLineFault(result)) break;
        // A line that stays silent, or owes many answers, would otherwise keep an abort waiting
        // through every attempt.
        if (IsAborted()) return kUserAborted;
        // A line that has answered is late, not lost, until it has been silent for as long as an
        // answer may take. Given up sooner, it would leave a move that the robot may have made in
        // doubt, and a disc where the user cannot tell it.
        if (m_statusLine.MayStillAnswer()) {
            if (++waits <= kLateLineWaits) --attempt;
        } else if (m_statusLine.IsLost()) {
            if (waits > 0) break;
        } else {
            // It has given bytes since, and may fall silent anew.
            waits = 0;
        }
    }
    return result;
}

EPrimeraErrorCodes CPrimeraComposerDriver::WaitForRobo(int timeout, int stopOnError) {
    const std::uint32_t start = m_node->GetTickCount();
    do {
        const EPrimeraErrorCodes status = AnalyseStatus(kWithoutPrinter);
        if (status == kPrimeraSuccess || (stopOnError && status != kRobotBusy)) return status;
        // An answer that came late tells of the robot as it was when it was asked: busy then, it
        // may have ended since.
        const std::uint32_t waited = m_node->GetTickCount() - start;
        const std::uint32_t age = status == kRobotBusy ? m_statusLine.AgeOfAnswer() : 0;
        if (waited - std::min(waited, age) >= static_cast<std::uint32_t>(timeout)) return status;
        m_node->Sleep(kPollInterval);
    } while (!IsAborted());
    return kUserAborted;
}

EPrimeraErrorCodes CPrimeraComposerDriver::SendUntilEchoed(std::string_view command, int timeout,
                                                           int stopOnError) {
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        EPrimeraErrorCodes result = m_statusLine.SendCommand(m_port, command, m_lastCommand);
        m_commandWentOut = result == kPrimeraSuccess;
        if (result == kPrimeraSuccess) result = WaitForRobo(timeout, stopOnError);
        if (result != kCommandNotEchoed) return result;
        m_node->Sleep(kResendDelay);
    }
    return kCommandNotEchoed;
}

EPrimeraErrorCodes CPrimeraComposerDriver::Initialize() {
    const HeldLock held = HoldLock();
    EPrimeraErrorCodes result = kPortError;
    if (const COpenPort port(m_port); port) {
        m_lastCommand = kResetEcho;
        result = SendUntilEchoed(kResetCommand, kResetTimeout, kOutwaitErrors);
    }
    SetUserAbortedAfterError(0);
    if (result == kPrimeraSuccess) m_lastSource = kNodePrinter;
    return result;
}

int CPrimeraComposerDriver::CancelLastCommand(char* /*command*/) {
    m_lastCommand = kCancelCommand;
    return m_statusLine.SendCommand(m_port, kCancelCommand, kCancelCommand) != kPrimeraSuccess;
}

EPrimeraErrorCodes CPrimeraComposerDriver::Move(EPrimeraPositionalNode from,
                                                EPrimeraPositionalNode to) {
    return MoveExpecting(from, to, kOutOfDiscs);
}

EPrimeraErrorCodes CPrimeraComposerDriver::MoveExpecting(EPrimeraPositionalNode from,
                                                         EPrimeraPositionalNode to,
                                                         EPrimeraErrorCodes expected) {
    const HeldLock held = HoldLock();
    lastMoveInDoubt = false;
    lastMoveByHand = false;
    if (IsAborted()) return kUserAborted;
    // The user who declined to refill the tray wants no further blank.
    if (from == kNodeInputTray && IsUserAbortedAfterError()) return kUserAborted;

    m_commandWentOut = false;
    EPrimeraErrorCodes result = TryMove(from, to);
    const bool wentOut = m_commandWentOut;
    const bool inDoubt = wentOut && LeavesInDoubt(result);
    m_moveInDoubt = inDoubt;
    // The arm may be anywhere.
    if (result == kUserAborted) ForceInitialize();
    // A user who has finished the move by hand has settled the doubt.
    if (result != kPrimeraSuccess && result != expected) result = Recover(result, from, to);
    lastMoveInDoubt = inDoubt && result != kPrimeraSuccess;
    if ((from == kNodeOutputTray || to == kNodeOutputTray) && (wentOut || lastMoveByHand)) {
        m_blankOnOutputTray = false;
    }
    return result;
}

bool CPrimeraComposerDriver::LastMoveLeftDoubt() { return lastMoveInDoubt; }

bool CPrimeraComposerDriver::LastMoveWasMade(EPrimeraErrorCodes result) {
    return result == kPrimeraSuccess || lastMoveByHand;
}

EPrimeraErrorCodes CPrimeraComposerDriver::Recover(EPrimeraErrorCodes result,
                                                   EPrimeraPositionalNode from,
                                                   EPrimeraPositionalNode to) {
    if (IsAborted()) return kUserAborted;
    if (ShowMovementError(result, from, to)) {
        SetUserAbortedAfterError(kCancelledQuestion);
        return result;
    }
    // The user has made the move, whatever the reset after it answers.
    lastMoveByHand = true;
    return ForceInitialize();
}

EPrimeraErrorCodes CPrimeraComposerDriver::TryMove(EPrimeraPositionalNode from,
                                                   EPrimeraPositionalNode to) {
    const std::string command = {'M', static_cast<char>(from), static_cast<char>(to)};
    // The robot carries out a move that it has taken, also when the wait for it ended before the
    // robot said how it ended. Sent again, it would carry the next disc.
    const bool sentAlready = std::exchange(m_moveInDoubt, false) && m_lastCommand == command;
    if (!IsValidMovement(command.c_str())) return kInvalidCommand;

    const COpenPort port(m_port);
    if (!port) return kPortError;
    // The printer keeps its disc while it prints, whoever started the print.
    const int withPrinter = from == kNodePrinter ? kWithPrinter : kWithoutPrinter;
    EPrimeraErrorCodes status = AnalyseStatus(withPrinter);
    // Still at a reset or a move whose wait an abort cut short, which the robot carries out all
    // the same.
    if (status == kRobotBusy) {
        status = WaitForRobo(kMoveTimeout, kStopOnError);
        if (withPrinter && (status == kPrimeraSuccess || status == kCommandNotEchoed)) {
            status = AnalyseStatus(kWithPrinter);
        }
    }
    if (status == kPrinterBusy) status = OutwaitPrinter();
    // Idle, with its echo and no error: it has carried the move out.
    if (sentAlready && status == kPrimeraSuccess) return status;
    if (status != kPrimeraSuccess && status != kCommandNotEchoed) return status;

    if (!IsHalfMove(from, to)) m_lastSource = from;
    m_lastCommand = command;
    return SendUntilEchoed(command, kMoveTimeout, kStopOnError);
}

int CPrimeraComposerDriver::ShowMovementError(EPrimeraErrorCodes code, EPrimeraPositionalNode from,
                                              EPrimeraPositionalNode to) {
    const bool halfMove = IsHalfMove(from, to);
    const char* error = GetErrorCodeText(code);
    const char* source = GetPositionalNodeName(halfMove ? m_lastSource : from);
    const char* destination = GetPositionalNodeName(halfMove ? kNodeWasteBin : to);

    Log(FillIn("%s while moving medium\n\tfrom %s to %s", {error, source, destination}).c_str());
    const std::string question =
        FillIn(m_translate("%s while moving disc\nfrom %s to %s.\n"
                           "Please move disc manually or press cancel to abort."),
               {m_translate(error), m_translate(source), m_translate(destination)});
    return Ask(question.c_str()) != Answer::kConfirmed;
}

EPrimeraErrorCodes CPrimeraComposerDriver::MoveCDToPrinter(EPrimeraPositionalNode from) {
    return Move(from, kNodePrinter);
}

EPrimeraErrorCodes CPrimeraComposerDriver::MoveCDToOutput(EPrimeraPositionalNode from) {
    return Move(from, kNodeOutputTray);
}

EPrimeraErrorCodes CPrimeraComposerDriver::MoveCDToWasteBin(EPrimeraPositionalNode from) {
    return Move(from, kNodeWasteBin);
}

EPrimeraErrorCodes CPrimeraComposerDriver::RemoveCDFromPrinter(EPrimeraPositionalNode to, int) {
    if (to == kNodeWasteBin) return MoveCDToWasteBin(kNodePrinter);
    if (to == kNodeOutputTray) return MoveCDToOutput(kNodePrinter);
    return Move(kNodePrinter, to);
}

int CPrimeraComposerDriver::GetCDFromInput(EPrimeraPositionalNode to) {
    const auto fetch = [&] {
        if (to == kNodeOutputTray) return MoveCDToOutput(kNodeInputTray);
        if (to == kNodePrinter) return MoveCDToPrinter(kNodeInputTray);
        return Move(kNodeInputTray, to);
    };

    // The robot reports the empty tray until it is reset. The print thread must not see that, or
    // it would give up and leave its disc in the printer.
    const HeldLock held = HoldLock();
    EPrimeraErrorCodes result = fetch();
    while (result == kOutOfDiscs && AskForRefill() && ForceInitialize() == kPrimeraSuccess) {
        result = fetch();
    }
    return result == kPrimeraSuccess;
}

bool CPrimeraComposerDriver::AskForRefill() {
    Log("No writable medium found in input tray");
    const Answer answer = Ask(m_translate("No writable disc found.\nPlease refill input tray."));
    if (answer == Answer::kConfirmed) return true;
    // The robot reports the empty tray until it is reset, and would move no other disc: the print
    // thread's still has to leave the printer.
    ForceInitialize();
    if (answer == Answer::kCancelled) SetUserAbortedAfterError(kDeclinedRefill);
    return false;
}

}  // namespace vesk
