#include "primera/StatusLine.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace vesk {
namespace {

constexpr int kStatusTimeout = 2000;
constexpr int kLateAnswerTimeout = kStatusTimeout;
// The longest that the driver waits for anything: 50 resets of 10.5 s. An answer that has not
// come by then is taken for lost.
constexpr std::uint32_t kLongestLateness = 525000;
constexpr std::size_t kAnswerSize = sizeof(StatusAnswer);
constexpr std::size_t kTakenInAtOnce = 4 * kAnswerSize;
// Further queries after a mark for answers that the line may owe from before the count began: as
// many as an earlier process asks for in the longest wait for one answer of a late line.
constexpr int kQueriesForBefore = 10;

bool IsFramed(const StatusAnswer& answer) {
    return answer.start == StatusAnswer::kStart && answer.end == StatusAnswer::kEnd;
}

std::string_view EchoOf(const StatusAnswer& answer) {
    return {answer.lastCommand, sizeof answer.lastCommand};
}

// On a clock that wraps.
bool IsLater(std::uint32_t time, std::uint32_t than) {
    return static_cast<std::int32_t>(time - than) > 0;
}

}  // namespace

EPrimeraErrorCodes CStatusLine::SendCommand(CSerial* port, std::string_view command,
                                            std::string_view echo) {
    if (auto code = Send(port, command)) return code;
    Mark();
    m_commandBefore = std::exchange(m_command, std::string(echo));
    m_answersSinceCommand = 0;
    m_echoesBefore = m_echoesOwed;
    if (m_echoesOwed) {
        if (!m_echoesOwed->contains(echo)) m_echoOnlyAfterMark = echo;
        m_echoesOwed->emplace(echo);
    }
    return kPrimeraSuccess;
}

void CStatusLine::Mark() {
    m_owedAtMark = m_owed.size();
    m_queriedForBefore = 0;
    m_echoOnlyAfterMark.clear();
}

EPrimeraErrorCodes CStatusLine::Query(CSerial* port, StatusAnswer& answer,
                                      std::string_view lastCommand,
                                      const std::function<bool()>& stop) {
    for (;;) {
        if (auto code = Send(port, kStatusCommand)) return code;
        m_owed.push_back(Now());
        bool fromBeforeMark = false;
        if (auto code = ReadAnswer(port, answer, fromBeforeMark)) return code;
        if (!fromBeforeMark) ++m_answersSinceCommand;
        if (ShowsInStep(answer, lastCommand)) m_mayOweFromBefore.reset();
        if (!fromBeforeMark && !MayBeOwedFromBefore(answer, lastCommand)) break;
        if (fromBeforeMark && ShowsCaughtUp(answer)) {
            TakeAsCaughtUp();
            break;
        }
        // A line that owes many answers may take minutes to give them.
        if (stop()) return kWrongResponse;
    }
    if (IsSpoilt(answer, lastCommand)) return kWrongResponse;
    // A reset lets a spoilt echo pass. Taken for the robot's own, it would have a late answer to
    // the reset pass for a fresh one to the next reset.
    if (!IsFramed(answer)) return kPrimeraSuccess;
    const std::string_view echo = EchoOf(answer);
    if (lastCommand == kResetEcho && echo != lastCommand &&
        !(m_echoesBefore && m_echoesBefore->contains(echo))) {
        // Spoilt, or the robot's own: the answers still owed may carry either, or the reset's.
        Echoes owed = m_echoesBefore.value_or(Echoes{});
        owed.emplace(echo);
        owed.emplace(kResetEcho);
        m_echoesOwed = std::move(owed);
    } else {
        m_echoesOwed = Echoes{std::string(echo)};
    }
    return kPrimeraSuccess;
}

bool CStatusLine::ShowsInStep(const StatusAnswer& answer, std::string_view lastCommand) const {
    // The robot echoes the last command that it got, and answers in order: an answer to a query
    // from before the command carries an echo from before it.
    return m_answersSinceCommand == 1 && lastCommand == m_command && lastCommand != kResetEcho &&
           m_commandBefore && *m_commandBefore != m_command && IsFramed(answer) &&
           EchoOf(answer) == lastCommand;
}

bool CStatusLine::MayBeOwedFromBefore(const StatusAnswer& answer, std::string_view lastCommand) {
    if (!m_mayOweFromBefore) return false;
    if (Now() - *m_mayOweFromBefore > kLongestLateness) {
        m_mayOweFromBefore.reset();
        return false;
    }
    // An answer that says the robot has the last command is taken as it comes; one that says
    // otherwise would have the command sent again, which costs nothing for a reset.
    if (lastCommand == kResetEcho || (IsFramed(answer) && EchoOf(answer) == lastCommand)) {
        return false;
    }
    // A robot that never got the command says so at once; it gets it again after so many.
    if (m_queriedForBefore == kQueriesForBefore) return false;
    ++m_queriedForBefore;
    return true;
}

std::uint32_t CStatusLine::AgeOfAnswer() { return Now() - m_lastAnswerAsked; }

bool CStatusLine::MayStillAnswer() {
    if (!m_lastByte) return false;
    const std::uint32_t silence = Now() - *m_lastByte;
    return silence >= kStatusTimeout + kLateAnswerTimeout && silence <= kLongestLateness;
}

bool CStatusLine::IsLost() { return m_lastByte && Now() - *m_lastByte > kLongestLateness; }

void CStatusLine::TakeIn(CSerial* port) {
    const std::uint32_t now = Now();
    std::array<char, kTakenInAtOnce> bytes{};
    while (const unsigned long count = port->Read(bytes.data(), bytes.size(), 0)) Count(count);
    while (!m_owed.empty() && now - m_owed.front() > kLongestLateness) ForgetOldest();
}

EPrimeraErrorCodes CStatusLine::Send(CSerial* port, std::string_view command) {
    if (port) TakeIn(port);
    return vesk::SendCommand(port, command);
}

EPrimeraErrorCodes CStatusLine::ReadAnswer(CSerial* port, StatusAnswer& answer,
                                           bool& fromBeforeMark) {
    // The rest of an answer that came in part is no answer to read.
    const std::size_t rest = m_bytesOfOldest > 0 ? kAnswerSize - m_bytesOfOldest : 0;
    const std::size_t answersBefore = rest > 0 ? 1 : 0;
    fromBeforeMark = answersBefore < m_owedAtMark;

    std::array<char, 2 * kAnswerSize> bytes{};
    const std::size_t wanted = rest + kAnswerSize;
    unsigned long count = port->Read(bytes.data(), wanted, kStatusTimeout);
    // Waited out, as the flush before the next command would drop it.
    if (count < wanted) {
        count += port->Read(bytes.data() + count, wanted - count, kLateAnswerTimeout);
    }
    Count(count);
    if (count < wanted) {
        // Every answer ends in kEnd. A line that has nothing more to give just after one, where
        // the count is in the middle of an answer, has lost a byte on the way: that answer is over.
        if (count > 0 && bytes[count - 1] == StatusAnswer::kEnd && m_bytesOfOldest > 0) {
            ForgetOldest();
        }
        return kWrongResponse;
    }
    std::memcpy(&answer, bytes.data() + rest, kAnswerSize);
    if (!IsFramed(answer)) Realign({bytes.data() + rest, kAnswerSize});
    return kPrimeraSuccess;
}

void CStatusLine::Realign(std::string_view piece) {
    // An answer ends where kEnd meets the kStart of the next. The bytes after it are the next
    // answer's, whatever the count had them for.
    for (std::size_t end = piece.size() - 1; end-- > 0;) {
        if (piece[end] == StatusAnswer::kEnd && piece[end + 1] == StatusAnswer::kStart) {
            if (!m_owed.empty()) m_bytesOfOldest = piece.size() - 1 - end;
            return;
        }
    }
}

void CStatusLine::Count(std::size_t bytes) {
    if (bytes > 0) m_lastByte = Now();
    // Owed to a query from before, of an earlier process or one whose answer was taken as lost.
    if (bytes > 0 && m_owed.empty()) m_mayOweFromBefore = Now();
    while (bytes > 0 && !m_owed.empty()) {
        const std::size_t taken = std::min(bytes, kAnswerSize - m_bytesOfOldest);
        bytes -= taken;
        m_bytesOfOldest += taken;
        if (m_bytesOfOldest == kAnswerSize) {
            m_lastAnswerAsked = m_owed.front();
            ForgetOldest();
        }
    }
}

void CStatusLine::ForgetOldest() {
    m_owed.pop_front();
    m_bytesOfOldest = 0;
    if (m_owedAtMark > 0) --m_owedAtMark;
}

bool CStatusLine::IsSpoilt(const StatusAnswer& answer, std::string_view lastCommand) const {
    // A frame that does not hold together is left to the decoding. A reset may go out again at no
    // cost, and it is the way back from anything the robot may have been doing.
    if (!IsFramed(answer) || lastCommand == kResetEcho) return false;
    const std::string_view echo = EchoOf(answer);
    return echo != lastCommand && m_echoesBefore && !m_echoesBefore->contains(echo);
}

bool CStatusLine::ShowsCaughtUp(const StatusAnswer& answer) const {
    return !m_echoOnlyAfterMark.empty() && IsFramed(answer) &&
           EchoOf(answer) == m_echoOnlyAfterMark;
}

void CStatusLine::TakeAsCaughtUp() {
    // The answers owed from before the mark are lost, and this one is owed to a query since.
    while (m_owedAtMark > 0) ForgetOldest();
    if (m_owed.empty()) return;
    m_lastAnswerAsked = m_owed.front();
    ForgetOldest();
}

std::uint32_t CStatusLine::Now() {
    const std::uint32_t now = m_clock->GetTickCount();
    if (!m_latest || IsLater(now, *m_latest)) m_latest = now;
    return *m_latest;
}

}  // namespace vesk
