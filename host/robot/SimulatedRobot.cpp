/*
 * Cuts the incoming bytes into commands and carries them out on stacks of numbered discs. A reset
 * or move takes effect at once but sends nothing back; its echo, outcome and busy count are
 * stored, and later status queries report them. Counters for faults and delays are used up as
 * commands and answers pass. Public methods take the mutex, which is not recursive, so the private
 * ones rely on their caller holding it.
 */
#include "host/robot/SimulatedRobot.h"

#include <numeric>
#include <utility>

namespace vesk {
namespace {

constexpr std::string_view kReset = "SRESET";
constexpr std::string_view kCancel = "MXX";
constexpr char kFirmware[] = "AVERSION: Q 2.17 04/17/2003 4$";

// Whatever begins no command, such as the spaces before a reset, is dropped byte by byte.
std::size_t CommandLength(std::string_view bytes) {
    // Asked again after each byte: "S" alone waits for a second, and "SR" then raises the target
    // from 2 to 6.
    if (bytes.starts_with("SR")) return kReset.size();
    if (bytes.starts_with('M')) return kCancel.size();
    return bytes.starts_with('S') ? 2 : 1;
}

bool IsStack(char place) { return place == 'I' || place == 'O' || place == 'J'; }

// Whether there was one left.
bool UseUp(int& left) {
    if (left == 0) return false;
    --left;
    return true;
}

}  // namespace

std::string CSimulatedRobot::Receive(std::string_view bytes) {
    const std::lock_guard lock(m_mutex);
    std::string answers;
    for (const char byte : bytes) {
        m_unread += byte;
        if (m_unread.size() == CommandLength(m_unread)) {
            answers += Execute(std::exchange(m_unread, {}));
        }
    }
    return answers;
}

std::string CSimulatedRobot::Execute(const std::string& command) {
    if (command == "SI") return Transmit(Status());
    if (command == "SV") return Transmit(kFirmware);
    // The command is tested first, so that status and firmware queries use up none of the losses.
    if (command == kReset && !UseUp(m_loseLeft)) Start("RRR", kNoError);
    if (command.starts_with('M') && !UseUp(m_loseLeft)) {
        // An earlier error is kept, even for a cancel; only a reset clears it.
        Start(command, m_error == kNoError ? Move(command) : m_error);
    }
    return {};
}

std::string CSimulatedRobot::Status() {
    // Each query counts down, even if its answer is then muted: with a count of 2, two report 'B'
    // and the third 'I'.
    const char arm = UseUp(m_busyLeft) ? 'B' : 'I';
    const char printer = UseUp(m_printerBusyLeft) ? 'B' : 'I';
    return std::string{'S', arm} + m_echo + std::string{m_error, printer, '.', '$'};
}

std::string CSimulatedRobot::Transmit(std::string answer) {
    if (UseUp(m_muteLeft)) return {};
    if (UseUp(m_garbleLeft)) answer.front() = '?';
    return answer;
}

void CSimulatedRobot::Start(const std::string& echo, Error outcome) {
    m_echo = echo;
    m_error = outcome;
    m_busyLeft = m_busyQueries;
}

CSimulatedRobot::Error CSimulatedRobot::Move(const std::string& command) {
    if (command == kCancel) return kNoError;
    if (command == m_jammedMove) {
        // Jams once; the error it leaves still blocks further moves until a reset.
        m_jammedMove.clear();
        return kMoveError;
    }
    const char from = command[1];
    const char to = command[2] == 'K' ? 'X' : command[2];
    return from == 'P' && m_printerBusyLeft > 0 ? kPrinterError : Carry(from, to);
}

CSimulatedRobot::Error CSimulatedRobot::Carry(char from, char to) {
    // Checked first, since operator[] would add an unknown place to the map.
    if (!m_places.contains(from) || !m_places.contains(to)) return kInvalidCommand;
    std::vector<int>& source = m_places[from];
    std::vector<int>& destination = m_places[to];
    if (source.empty()) return from == 'I' ? kOutOfDiscs : kNoDisc;
    if (!destination.empty() && !IsStack(to)) return kMoveError;

    destination.push_back(source.back());
    source.pop_back();
    return kNoError;
}

std::vector<int> CSimulatedRobot::DiscsAt(char place) const {
    const std::lock_guard lock(m_mutex);
    return m_places.at(place);
}

bool CSimulatedRobot::HasError() const {
    const std::lock_guard lock(m_mutex);
    return m_error != kNoError;
}

void CSimulatedRobot::Refill(int blanks) {
    const std::lock_guard lock(m_mutex);
    std::vector<int> discs(blanks);
    // Filled from the back, as the top disc is last: Refill(3) on a new robot gives 3, 2, 1. A
    // later Refill(2) puts 5, 4 beneath them.
    std::iota(discs.rbegin(), discs.rend(), m_lastDisc + 1);
    m_lastDisc += blanks;
    std::vector<int>& tray = m_places['I'];
    tray.insert(tray.begin(), discs.begin(), discs.end());
}

bool CSimulatedRobot::MoveByHand(char from, char to) {
    const std::lock_guard lock(m_mutex);
    // Bypasses the stored error: a hand can move discs after a failure, and its own failure is not
    // reported on the line.
    return Carry(from, to) == kNoError;
}

void CSimulatedRobot::SetBusyQueries(int queries) {
    const std::lock_guard lock(m_mutex);
    // Read when a command starts, so one already under way keeps its count.
    m_busyQueries = queries;
}

void CSimulatedRobot::KeepPrinterBusy(int queries) {
    const std::lock_guard lock(m_mutex);
    m_printerBusyLeft = queries;
}

void CSimulatedRobot::Mute(int answers) {
    const std::lock_guard lock(m_mutex);
    m_muteLeft = answers;
}

void CSimulatedRobot::Garble(int answers) {
    const std::lock_guard lock(m_mutex);
    m_garbleLeft = answers;
}

void CSimulatedRobot::LoseCommands(int commands) {
    const std::lock_guard lock(m_mutex);
    m_loseLeft = commands;
}

void CSimulatedRobot::Jam(std::string move) {
    const std::lock_guard lock(m_mutex);
    m_jammedMove = std::move(move);
}

}  // namespace vesk
