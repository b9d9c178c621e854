// The Composer's serial protocol. Commands are ASCII without a terminator. Only the two queries are
// answered: how a reset or a move went, the status tells.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "vesk/RoboHost.h"

namespace vesk {

constexpr std::string_view kResetCommand = "  SRESET";
constexpr std::string_view kResetEcho = "RRR";
constexpr std::string_view kCancelCommand = "MXX";
constexpr std::string_view kStatusCommand = "SI";
constexpr std::string_view kFirmwareCommand = "SV";

// A move is 'M' and two of these letters.
enum EPrimeraPositionalNode : int {
    kNodePrinter = 'P',
    kNodeRecorder = 'R',
    kNodeInputTray = 'I',
    kNodeOutputTray = 'O',
    kNodeWasteBin = 'J',
    kNodeSecondaryRecorder = 'r',
    kNodeMoveDisc = 'X',  // As a source: the disc that the arm holds.
    kNodePickDisc = 'K',  // As a destination: the arm keeps the disc.
};

enum EPrimeraErrorCodes : int {
    kPrimeraSuccess = 0,
    kGeneralError = 1,
    kPortError = 2,
    kNoRobot = 3,
    kInvalidCommand = 4,
    kRobotBusy = 5,
    kRobotPaused = 6,
    kOutOfDiscs = 7,
    kPrinterError = 8,
    kMoveError = 9,
    kSystemError = 10,
    kNoDisc = 11,
    kPrinterBusy = 12,
    kWrongResponse = 13,
    kCommunicationError = 14,
    kRobotNotResponding = 15,
    kSameCommandError = 16,
    kRobotWaiting = 17,
    kExceptionalError = 18,
    kUserAborted = 19,
    kArmMoveError = 20,
    kDiscPickerError = 21,
    kInternalCommunicationError = 22,
    kTrayMoveError = 23,
    kCartridgeCodeError = 24,
    kCartridgeEmptyError = 25,
    kCarriageMoveError = 26,
    kCoverOpenError = 30,
    kCommandNotEchoed = 31,  // The robot is idle and has not seen the last command.
};

// In English, and never null.
const char* GetErrorCodeText(EPrimeraErrorCodes code);
const char* GetPositionalNodeName(EPrimeraPositionalNode node);

// The answer to kStatusCommand.
struct StatusAnswer {
    static constexpr char kStart = 'S';
    static constexpr char kEnd = '$';

    char start;
    char robotState;
    char lastCommand[3];
    char error;
    char printerState;
    char unused;
    char end;
};
static_assert(sizeof(StatusAnswer) == 9);

// The first thing amiss, if any: the frame, then each field in turn.
EPrimeraErrorCodes DecodeStatus(const StatusAnswer& answer, bool withPrinter,
                                std::string_view lastCommand);

// False for a null text.
bool IsStringInlist(const char* const* list, std::size_t count, const char* text);

// Gives the port the robot's line settings, unless it has some already or is null.
void SetUpPort(CSerial* port);

// Keeps the port open, if there is one and it opens.
class COpenPort {
public:
    explicit COpenPort(CSerial* port) : m_port(port && port->Open() ? port : nullptr) {}
    COpenPort(const COpenPort&) = delete;
    COpenPort& operator=(const COpenPort&) = delete;
    ~COpenPort() {
        if (m_port) m_port->Close();
    }

    explicit operator bool() const { return m_port != nullptr; }

private:
    CSerial* m_port;
};

// These take an open port. They give kCommunicationError if the port is null or the command did not
// go out whole, and kWrongResponse if the answer did not come whole.
EPrimeraErrorCodes SendCommand(CSerial* port, std::string_view command);
EPrimeraErrorCodes Query(CSerial* port, std::string_view command, std::span<char> answer,
                         int timeout);
EPrimeraErrorCodes QueryStatus(CSerial* port, StatusAnswer& answer, int timeout);

}  // namespace vesk
