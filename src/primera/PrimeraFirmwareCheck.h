#pragma once

#include <array>
#include <optional>

#include "vesk/RoboDriver.h"
#include "vesk/RoboHost.h"

namespace vesk {

class CPrimeraFirmwareCheck : public CVeskRoboFirmwareCheck {
public:
    // The port is not owned, and may be null.
    explicit CPrimeraFirmwareCheck(CSerial* port);

    // 29 characters that begin with "AVERSION". Once read, the text is kept.
    char* GetRoboFirmware() override;
    bool IsValidFirmware(const char* text) override;
    bool IsValidPrinter(const char* name) override;
    int GetInterfaceType() override { return 0; }

private:
    using FirmwareAnswer = std::array<char, 30>;

    bool Probe();
    void QueryFirmware();

    std::optional<FirmwareAnswer> m_firmware;
    CSerial* const m_port;
};

}  // namespace vesk
