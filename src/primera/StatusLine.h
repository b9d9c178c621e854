// Status queries on a line whose answers may come late.
#pragma once

#include <string>
#include <string_view>

#include "primera/Protocol.h"

namespace vesk {

// Asks for the status, and keeps in mind what may still be on its way.
//
// An answer that misses its time-out is not lost: it may still come, and the next query would read
// it in place of its own. So a query waits out a late answer as long again, and a query whose
// answer did not come even then leaves the line behind by one answer. Until something shows that
// the line has caught up, the first answer after a mark (a command, or a new look at the printer)
// may describe the robot as it was before the mark. On a line whose answers come in time, nothing
// is asked twice.
class CStatusLine {
public:
    // Answers from now on have to describe the robot as it is after this point: a command has gone
    // out, or the printer is looked at anew.
    void Mark();
    // One query and its answer, asked for again if it may describe the robot before the mark, or
    // kCommunicationError or kWrongResponse. The port is open.
    EPrimeraErrorCodes Query(CSerial* port, StatusAnswer& answer, std::string_view lastCommand);

private:
    // Whether the answer is surely to a query sent after the mark.
    bool IsAfterMark(const StatusAnswer& answer, std::string_view lastCommand);

    bool m_behind = false;
    bool m_behindAtMark = false;
    int m_queriesSinceMark = 0;
    int m_answersSinceMark = 0;
    // What the robot echoed last, by the answers that were taken, and by those before the mark.
    std::string m_echo;
    std::string m_echoAtMark;
};

}  // namespace vesk
