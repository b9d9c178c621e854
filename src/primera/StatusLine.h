// Status queries on a line whose answers may come late.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "primera/Protocol.h"

namespace vesk {

// Asks for the status, and keeps count of the answers that the line still owes.
//
// Each status query is owed one answer of sizeof(StatusAnswer) bytes. Answers keep their order,
// but one may come long after its query's time-out, up to the longest that the driver waits for
// anything, or never. So every
// byte that comes in is counted, also what the flush before the next command would drop, and an
// answer describes the robot as it is after a mark (a command, or a new look at the printer) only
// once the answers owed at the mark are in or past their time, or when it echoes the command of
// the mark and no answer still owed from before can carry that echo. An answer that cannot be
// placed costs a further query. On a line whose answers come in time, nothing is asked twice.
class CStatusLine {
public:
    // The clock is the node's, not owned. An earlier user of the line, such as an earlier process,
    // may have left answers on their way.
    explicit CStatusLine(IRoboCommNode* clock) : m_clock(clock), m_mayOweFromBefore(Now()) {}

    // Sends a command whose answers the robot gives through the status, such as a reset or a move,
    // and marks it: from now on answers have to echo `echo`, or one that the robot may have had
    // before. The port is open.
    EPrimeraErrorCodes SendCommand(CSerial* port, std::string_view command, std::string_view echo);
    // Answers from now on have to describe the robot as it is from now: the printer is looked at
    // anew.
    void Mark();
    // One query and its answer, asked for again while the answer may be one owed from before the
    // mark, unless `stop` says so. Gives kCommunicationError, or kWrongResponse for an answer that
    // did not come whole, was not placed before a stop, or whose echo is neither `lastCommand` nor
    // one that the robot may have had before it (after a reset, any echo will do). The port is
    // open.
    EPrimeraErrorCodes Query(CSerial* port, StatusAnswer& answer, std::string_view lastCommand,
                             const std::function<bool()>& stop);

    // How long ago the query went out that the last answer that Query gave answers.
    std::uint32_t AgeOfAnswer();
    // Whether the line, which has answered before, has been silent for at least one query's wait
    // but not for as long as an answer may take: its answers may still come.
    bool MayStillAnswer();
    // Whether the line, which has answered before, has been silent for longer than an answer may
    // take.
    bool IsLost();

private:
    // Counts what has come in meanwhile, and gives up the answers that are past their time.
    void TakeIn(CSerial* port);
    // Sends the command after TakeIn, as the flush before it drops what has come in.
    EPrimeraErrorCodes Send(CSerial* port, std::string_view command);
    // Reads the next answer whole, or gives kWrongResponse. Sets `fromBeforeMark` if it may be
    // owed from before the mark.
    EPrimeraErrorCodes ReadAnswer(CSerial* port, StatusAnswer& answer, bool& fromBeforeMark);
    // After a byte lost on the way, every later answer lies across two that the count would read:
    // a piece of an answer that holds the end of one answer and the start of the next puts the
    // count in step again.
    void Realign(std::string_view piece);
    // Gives the bytes to the answers owed, oldest first.
    void Count(std::size_t bytes);
    void ForgetOldest();
    bool IsSpoilt(const StatusAnswer& answer, std::string_view lastCommand) const;
    // Whether the answer, which does not echo the last command, may be one that the line owed
    // before this driver's count began, so that it costs a query and never sends a command again.
    bool MayBeOwedFromBefore(const StatusAnswer& answer, std::string_view lastCommand);
    // Whether the first answer after a command of this driver echoes it, where the command before
    // was another: then the count is in step with the line.
    bool ShowsInStep(const StatusAnswer& answer, std::string_view lastCommand) const;
    // An answer from before the mark that echoes its command: the line has caught up.
    bool ShowsCaughtUp(const StatusAnswer& answer) const;
    void TakeAsCaughtUp();
    std::uint32_t Now();

    IRoboCommNode* const m_clock;
    std::optional<std::uint32_t> m_latest;  // The latest time seen, by any thread.

    // When each query was sent whose answer may still come, oldest first, and how many bytes of the
    // oldest have come. As answers keep their order, an answer is taken as the oldest one owed:
    // the guess that makes it least fresh.
    std::deque<std::uint32_t> m_owed;
    std::size_t m_bytesOfOldest = 0;
    // How many of the oldest answers owed were owed at the mark.
    std::size_t m_owedAtMark = 0;

    // The echoes that an answer still owed may carry, and those that the robot may have had when
    // the last command was marked. Unknown until an answer after a mark shows the robot's echo.
    using Echoes = std::set<std::string, std::less<>>;
    std::optional<Echoes> m_echoesOwed;
    std::optional<Echoes> m_echoesBefore;
    // The echo that only an answer after the mark can carry; empty if there is none.
    std::string m_echoOnlyAfterMark;
    // Since when the line may owe answers that the count does not know of: from the start, and
    // from a byte that came while nothing was owed, until an answer shows the count in step, or no
    // such answer can come any more. A later answer that echoes the command does not end it: the
    // count may be behind by one, and would take that answer for one to the next command.
    std::optional<std::uint32_t> m_mayOweFromBefore;
    std::string m_command;                       // The echo of the last command sent, and of the
    std::optional<std::string> m_commandBefore;  // one before it, if any.
    int m_answersSinceCommand = 0;
    std::optional<std::uint32_t> m_lastByte;  // When the line last gave a byte.
    std::uint32_t m_lastAnswerAsked = 0;
    int m_queriedForBefore = 0;  // Since the mark.
};

}  // namespace vesk
