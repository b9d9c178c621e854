/*
 * Sends commands to the robot over the serial port and turns its status letters into error codes
 * and English texts. QueryStatus goes through Query, which goes through SendCommand, and a failure
 * at any step ends the exchange with its code. The answer comes back raw; DecodeStatus then
 * interprets it separately, using the letter tables. Success is zero throughout, so a code tested
 * as a condition is true only on failure.
 */
#include "primera/Protocol.h"

#include <algorithm>
#include <utility>

namespace vesk {
namespace {

constexpr int kBaud = 14400;
constexpr int kDataBits = 8;
constexpr int kStopBits = 2;
constexpr int kWriteTimeout = 500;

constexpr std::pair<EPrimeraPositionalNode, const char*> PrimeraPositionNames[] = {
    {kNodePrinter, "printer"},      {kNodeRecorder, "recorder"},
    {kNodeInputTray, "input tray"}, {kNodeOutputTray, "output tray"},
    {kNodeWasteBin, "waste bin"},   {kNodeSecondaryRecorder, "secondary recorder"},
    {kNodeMoveDisc, "move disc"},   {kNodePickDisc, "pick disc"},
};

// Codes without a row, such as kPrimeraSuccess and kCommandNotEchoed, come out as "General error".
// Some texts appear twice, so a text does not identify its code.
constexpr std::pair<EPrimeraErrorCodes, const char*> PrimeraErrorTexts[] = {
    {kGeneralError, "General error"},
    {kPortError, "Port error"},
    {kNoRobot, "No robot"},
    {kInvalidCommand, "Invalid command"},
    {kRobotBusy, "Robot was busy"},
    {kRobotPaused, "Robot was paused"},
    {kOutOfDiscs, "Out of disc"},
    {kPrinterError, "Printer error"},
    {kMoveError, "Move error"},
    {kSystemError, "System error"},
    {kNoDisc, "No disc"},
    {kPrinterBusy, "Printer busy"},
    {kWrongResponse, "Wrong response"},
    {kCommunicationError, "Communication error"},
    {kRobotNotResponding, "Robot not responding"},
    {kSameCommandError, "Same command error"},
    {kRobotWaiting, "Robot was waiting"},
    {kExceptionalError, "Exceptional error"},
    {kUserAborted, "User aborted"},
    {kArmMoveError, "Move error"},
    {kDiscPickerError, "Disc picker error"},
    {kInternalCommunicationError, "Communication error"},
    {kTrayMoveError, "Tray move error"},
    {kCartridgeCodeError, "Cartridge code error"},
    {kCartridgeEmptyError, "Cartridge empty error"},
    {kCarriageMoveError, "Carriage move error"},
    {kCoverOpenError, "Cover open error"},
};

using StatusLetter = std::pair<char, EPrimeraErrorCodes>;

constexpr StatusLetter kRobotStates[] = {
    {'I', kPrimeraSuccess}, {'B', kRobotBusy}, {'P', kRobotPaused}, {'W', kRobotWaiting}};
constexpr StatusLetter kErrors[] = {
    {'.', kPrimeraSuccess}, {'A', kOutOfDiscs},  {'B', kPrinterError}, {'C', kMoveError},
    {'D', kInvalidCommand}, {'E', kSystemError}, {'F', kNoDisc}};
constexpr StatusLetter kPrinterStates[] = {{'I', kPrimeraSuccess}, {'B', kPrinterBusy}};

template <typename Key, typename Value, std::size_t kRows>
Value LookUp(const std::pair<Key, Value> (&table)[kRows], Key key, Value otherwise) {
    // Searches by the first member of each pair; the first matching row wins, and a key without a
    // row gives the fallback.
    const auto* row = std::ranges::find(table, key, &std::pair<Key, Value>::first);
    return row != std::end(table) ? row->second : otherwise;
}

}  // namespace

const char* GetErrorCodeText(EPrimeraErrorCodes code) {
    return LookUp(PrimeraErrorTexts, code, "General error");
}

const char* GetPositionalNodeName(EPrimeraPositionalNode node) {
    return LookUp(PrimeraPositionNames, node, "unknown location");
}

EPrimeraErrorCodes DecodeStatus(const StatusAnswer& answer, bool withPrinter,
                                std::string_view lastCommand) {
    // A frame that does not hold together says nothing through any of its fields.
    if (answer.start != StatusAnswer::kStart || answer.end != StatusAnswer::kEnd) {
        return kWrongResponse;
    }
    // Zero means nothing amiss and falls through to the next field, while an unknown letter gives
    // kWrongResponse. The order sets the priority: with robot state 'B' and error 'F' the result
    // is kRobotBusy, and kNoDisc shows only once the state is 'I'.
    if (auto code = LookUp(kRobotStates, answer.robotState, kWrongResponse)) return code;
    if (auto code = LookUp(kErrors, answer.error, kWrongResponse)) return code;
    if (withPrinter) {
        // Without withPrinter a printer letter of 'B' is ignored, so a caller that only cares
        // about the arm is not held up by printing.
        if (auto code = LookUp(kPrinterStates, answer.printerState, kWrongResponse)) return code;
    }
    // Lengths must agree too, so only a three-character text can match. After a move "MIP" the
    // field must read MIP; a reset has to be compared with kResetEcho, because the eight
    // characters of kResetCommand could never match.
    return std::ranges::equal(answer.lastCommand, lastCommand) ? kPrimeraSuccess
                                                               : kCommandNotEchoed;
}

bool IsStringInlist(const char* const* list, std::size_t count, const char* text) {
    // The null test must come first, as a string_view cannot be built from null. The view makes
    // the search compare characters, not pointers.
    return text && std::find(list, list + count, std::string_view(text)) != list + count;
}

void SetUpPort(CSerial* port) {
    if (port && !port->IsConfigured()) {
        port->Configure(kBaud, kDataBits, kStopBits, CSerial::kNoParity);
    }
}

EPrimeraErrorCodes SendCommand(CSerial* port, std::string_view command) {
    if (!port) return kCommunicationError;
    port->PrepareFirst();
    port->PrepareSecond();
    const unsigned long written = port->Write(command.data(), command.size(), kWriteTimeout);
    // A partial write counts as a failure, since the robot would have only a piece of the command.
    return written == command.size() ? kPrimeraSuccess : kCommunicationError;
}

EPrimeraErrorCodes Query(CSerial* port, std::string_view command, std::span<char> answer,
                         int timeout) {
    // Nothing is read unless the whole command went out, so a failed write does not cost the read
    // timeout.
    if (auto code = SendCommand(port, command)) return code;
    const unsigned long read = port->Read(answer.data(), answer.size(), timeout);
    // A short answer is rejected whole: 8 of the 9 status bytes give kWrongResponse.
    return read == answer.size() ? kPrimeraSuccess : kWrongResponse;
}

EPrimeraErrorCodes QueryStatus(CSerial* port, StatusAnswer& answer, int timeout) {
    // The bytes land directly in the struct, which works because it has only char members and its
    // size is asserted to be 9. Adding or reordering fields changes what is read.
    return Query(port, kStatusCommand, {reinterpret_cast<char*>(&answer), sizeof answer}, timeout);
}

}  // namespace vesk
