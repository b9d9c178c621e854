#include "primera/StatusLine.h"

namespace vesk {
namespace {

constexpr int kStatusTimeout = 2000;
constexpr int kLateAnswerTimeout = kStatusTimeout;

bool IsFramed(const StatusAnswer& answer) {
    return answer.start == StatusAnswer::kStart && answer.end == StatusAnswer::kEnd;
}

}  // namespace

void CStatusLine::Mark() {
    m_behindAtMark = m_behind;
    m_echoAtMark = m_echo;
    m_queriesSinceMark = 0;
    m_answersSinceMark = 0;
}

EPrimeraErrorCodes CStatusLine::Query(CSerial* port, StatusAnswer& answer,
                                      std::string_view lastCommand) {
    for (;;) {
        if (auto code = SendCommand(port, kStatusCommand)) return code;
        ++m_queriesSinceMark;
        auto* bytes = reinterpret_cast<char*>(&answer);
        unsigned long count = port->Read(bytes, sizeof answer, kStatusTimeout);
        // Waited out, or the next query would read it as its own.
        if (count < sizeof answer) {
            count += port->Read(bytes + count, sizeof answer - count, kLateAnswerTimeout);
        }
        if (count < sizeof answer) {
            m_behind = true;
            return kWrongResponse;
        }
        ++m_answersSinceMark;
        if (IsAfterMark(answer, lastCommand)) break;
    }
    if (IsFramed(answer)) m_echo.assign(answer.lastCommand, sizeof answer.lastCommand);
    return kPrimeraSuccess;
}

bool CStatusLine::IsAfterMark(const StatusAnswer& answer, std::string_view lastCommand) {
    // A line at most one answer behind has given its old one up by now.
    if (!m_behindAtMark || m_answersSinceMark > 1) return true;
    // Only a query sent after the command can echo it, unless the robot echoed it already, and
    // then this query is the only one sent since: the line has caught up.
    const std::string_view echo(answer.lastCommand, sizeof answer.lastCommand);
    const bool caughtUp = m_queriesSinceMark == 1 && IsFramed(answer) && echo == lastCommand &&
                          !m_echoAtMark.empty() && m_echoAtMark != lastCommand;
    if (caughtUp) m_behind = false;
    return caughtUp;
}

}  // namespace vesk
