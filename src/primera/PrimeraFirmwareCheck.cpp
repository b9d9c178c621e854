/*
 * Reads the robot's firmware text over the serial port and checks firmware and printer names
 * against fixed lists. GetRoboFirmware first probes with status queries, then opens the port again
 * and asks for the version until one answer is accepted. That answer stays in m_firmware, so later
 * calls probe again but send no further version query.
 */
#include "primera/PrimeraFirmwareCheck.h"

#include <iterator>
#include <string_view>

#include "primera/Protocol.h"

namespace vesk {
namespace {

constexpr int kProbes = 10;
constexpr int kQueries = 5;
constexpr int kAnswerTimeout = 1000;

// Compared whole, so the padding counts: each entry has 29 characters, the length that
// QueryFirmware leaves.
constexpr const char* KnownFirmwareVersions[] = {
    "AVERSION: N1 1.21 10/24/2000 ", "AVERSION: N2 1.28 01/04/2001 ",
    "AVERSION: N2 1.30 07/17/2002 ", "AVERSION: N2 1.31 08/23/2002 ",
    "AVERSION: Q 2.12 05/28/2002  ", "AVERSION: Q 2.10 01/04/2002  ",
    "AVERSION: Q 2.12 05/28/2002 Y", "AVERSION: Q 2.10 01/04/2002 Y",
    "AVERSION: Q 2.17 04/17/2003 4",
};

constexpr const char* KnownPrinterModels[] = {
    "CD Color Printer III",
    "CD Color Printer IV",
    "CD Color Printer PRO",
    "Optical Disc Printer",
};

}  // namespace

CPrimeraFirmwareCheck::CPrimeraFirmwareCheck(CSerial* port) : m_port(port) { SetUpPort(port); }

char* CPrimeraFirmwareCheck::GetRoboFirmware() {
    // The probes only give the line time to settle: the query goes out whatever comes of them.
    for (int probe = 0; probe < kProbes; ++probe) {
        if (Probe()) break;
    }
    if (const COpenPort port(m_port); port) {
        for (int query = 0; query < kQueries && !m_firmware; ++query) QueryFirmware();
    }
    // Points into this object, so it is valid only as long as the object is.
    return m_firmware ? m_firmware->data() : nullptr;
}

bool CPrimeraFirmwareCheck::Probe() {
    const COpenPort port(m_port);
    StatusAnswer answer = {};
    // Only the frame matters here: a busy robot, or one reporting an error, still counts as
    // answering.
    return port && QueryStatus(m_port, answer, kAnswerTimeout) == kPrimeraSuccess &&
           answer.start == StatusAnswer::kStart && answer.end == StatusAnswer::kEnd;
}

void CPrimeraFirmwareCheck::QueryFirmware() {
    FirmwareAnswer answer = {};
    if (Query(m_port, kFirmwareCommand, answer, kAnswerTimeout) != kPrimeraSuccess) return;
    // Query succeeds only with all 30 bytes, and the last one gives way to the terminator.
    answer.back() = '\0';
    if (std::string_view(answer.data()).starts_with("AVERSION")) m_firmware = answer;
}

bool CPrimeraFirmwareCheck::IsValidFirmware(const char* text) {
    return IsStringInlist(KnownFirmwareVersions, std::size(KnownFirmwareVersions), text);
}

bool CPrimeraFirmwareCheck::IsValidPrinter(const char* name) {
    return IsStringInlist(KnownPrinterModels, std::size(KnownPrinterModels), name);
}

}  // namespace vesk
