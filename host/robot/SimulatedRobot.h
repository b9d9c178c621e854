#pragma once

#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

// A Primera Composer as seen from its serial line. It shares no code with the driver, so that the
// two cannot be wrong together. Any thread may call.
//
// Places go by the protocol's letters. The trays 'I' and 'O' and the waste bin 'J' are stacks; the
// recorders 'R' and 'r', the printer 'P' and the arm 'X' hold one disc. A move from an empty place
// or into a full one is an error, and after an error nothing moves until a reset.
//
// Work lasts for a number of status queries, so the bytes on the wire depend on no clock.
class CSimulatedRobot {
public:
    // The discs are numbered from 1, in the order in which they leave the input tray.
    explicit CSimulatedRobot(int blanks) { Refill(blanks); }

    // Takes bytes from the line, in pieces of any size, and gives those that it sends back.
    std::string Receive(std::string_view bytes);

    // The discs at a place, from the bottom up.
    std::vector<int> DiscsAt(char place) const;
    bool HasError() const;

    // What the user does.

    void Refill(int blanks);
    // False if it cannot be done.
    bool MoveByHand(char from, char to);

    // What can go slowly or wrong.

    // Every reset and move from now on is reported as busy this many times.
    void SetBusyQueries(int queries);
    // The printer is busy for so many queries, and does not give up its disc until then.
    void KeepPrinterBusy(int queries);
    // The next so many answers are not sent, or have their first byte spoilt.
    void Mute(int answers);
    void Garble(int answers);
    // The next so many resets and moves get lost on the line.
    void LoseCommands(int commands);
    // The next time that it gets this move, the disc stays where it is.
    void Jam(std::string move);

private:
    enum Error : char {
        kNoError = '.',
        kOutOfDiscs = 'A',
        kPrinterError = 'B',
        kMoveError = 'C',
        kInvalidCommand = 'D',
        kNoDisc = 'F',
    };

    std::string Execute(const std::string& command);
    std::string Status();
    std::string Transmit(std::string answer);
    void Start(const std::string& echo, Error outcome);
    Error Move(const std::string& command);
    Error Carry(char from, char to);

    mutable std::mutex m_mutex;
    std::string m_unread;
    std::map<char, std::vector<int>> m_places = {{'I', {}}, {'O', {}}, {'J', {}}, {'R', {}},
                                                 {'r', {}}, {'P', {}}, {'X', {}}};
    int m_lastDisc = 0;
    std::string m_echo = "...";
    Error m_error = kNoError;
    int m_busyLeft = 0;

    int m_busyQueries = 0;
    int m_printerBusyLeft = 0;
    int m_muteLeft = 0;
    int m_garbleLeft = 0;
    int m_loseLeft = 0;
    std::string m_jammedMove;
};

}  // namespace vesk
