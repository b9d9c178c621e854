// Objects of older interface versions in the shape of the current one. A proxy owns what it wraps;
// around null, every operation that it would pass on fails.
#pragma once

#include <memory>

#include "vesk/RoboDriver.h"

namespace vesk {

class CVeskRoboDriverV1Proxy : public CVeskRoboDriver {
public:
    explicit CVeskRoboDriverV1Proxy(CVeskRoboDriverV1* driver) : m_driver(driver) {}

    int InitBurn() override { return Forward(&CVeskRoboDriverV1::InitBurn); }
    int PreBurn() override { return Forward(&CVeskRoboDriverV1::PreBurn); }
    int InsertCD() override { return Forward(&CVeskRoboDriverV1::InsertCD); }
    int RemoveNonWriteableCD() override {
        return Forward(&CVeskRoboDriverV1::RemoveNonWriteableCD);
    }
    int RemoveUntouchedCD() override { return Forward(&CVeskRoboDriverV1::RemoveUntouchedCD); }
    int PostBurnOK() override { return Forward(&CVeskRoboDriverV1::PostBurnOK); }
    int PostBurnFAILURE() override { return Forward(&CVeskRoboDriverV1::PostBurnFAILURE); }
    int ExitBurn() override { return Forward(&CVeskRoboDriverV1::ExitBurn); }

private:
    int Forward(int (CVeskRoboDriverV1::*operation)()) {
        return m_driver ? (*m_driver.*operation)() : 0;
    }

    std::unique_ptr<CVeskRoboDriverV1> m_driver;
};

class CVeskRoboDriverV3Proxy : public CVeskRoboDriverV1Proxy {
public:
    explicit CVeskRoboDriverV3Proxy(CVeskRoboDriverV2* driver)
        : CVeskRoboDriverV1Proxy(driver), m_driverV2(driver) {}

    int CleanUp() override { return m_driverV2 ? m_driverV2->CleanUp() : 0; }

private:
    CVeskRoboDriverV2* m_driverV2;  // The object that the base owns.
};

class CVeskRoboFirmwareCheckProxy : public CVeskRoboFirmwareCheck {
public:
    explicit CVeskRoboFirmwareCheckProxy(CVeskRoboFirmwareCheckV1* check) : m_check(check) {}

    char* GetRoboFirmware() override { return m_check ? m_check->GetRoboFirmware() : nullptr; }
    bool IsValidFirmware(const char* text) override {
        return m_check && m_check->IsValidFirmware(text);
    }
    bool IsValidPrinter(const char* name) override {
        return m_check && m_check->IsValidPrinter(name);
    }
    int GetInterfaceType() override { return 0; }

private:
    std::unique_ptr<CVeskRoboFirmwareCheckV1> m_check;
};

// Each takes what a plug-in of that version has delivered and gives what the host gets. For null,
// or a version that it does not serve, it gives null and abandons the object: of a class that no
// version defines, not even the destructor can be found.

// Versions 1 to 3. The driver of version 1 is really only a CVeskRoboDriverV1.
CVeskRoboDriver* CreateDriverProxy(unsigned version, CVeskRoboDriverV2* driver);
// Version 4, whose driver needs no wrapping.
CVeskRoboDriver* CreateDriverProxyV2(int version, CVeskRoboDriver* driver);
// Version 4.
CVeskRoboFirmwareCheck* CreateFirmwareCheckProxy(int version, CVeskRoboFirmwareCheckV1* check);

}  // namespace vesk
