// librobohub: how a host finds the drivers of disc robots and gets objects from them.
#pragma once

#include "vesk/Export.h"
#include "vesk/RoboDriver.h"

namespace vesk {

class CSerial;
class IRoboCommNode;
class IUserDialogFactory;

// Describes a driver plug-in. The empty description, which answers every failed look-up, has null
// texts and zero numbers.
class IVeskRoboDLLInfo {
public:
    virtual const char* GetIdentifier() const = 0;
    // See MajorVersion and MinorVersion.
    virtual unsigned long GetVersionNumber() const = 0;
    // 1 if the driver has a settings dialog.
    virtual int CanConfigure() const = 0;
    // The library's full path.
    virtual const char* GetDLLName() const = 0;
    virtual ~IVeskRoboDLLInfo() = default;
};

constexpr unsigned long MajorVersion(unsigned long versionNumber) { return versionNumber >> 16; }
constexpr unsigned long MinorVersion(unsigned long versionNumber) { return versionNumber & 0xFFFF; }

// For one thread at a time. A failure files no error: it gives null, or nothing happens.
//
// The caller owns the objects that it gets, and deletes them before it releases the manager, which
// keeps their code loaded.
class IRoboManagerV1 {
public:
    virtual int GetNumberOfAvailableDrivers() const = 0;
    // A description is valid until the next RefreshDriverList.
    virtual const IVeskRoboDLLInfo& GetDriverInfo(int index) const = 0;
    virtual const IVeskRoboDLLInfo& GetDriverInfo(const char* identifier) const = 0;
    // The node outlives the driver.
    virtual CVeskRoboDriver* CreateDriver(const IVeskRoboDLLInfo& info, IRoboCommNode* node) = 0;
    // Returns when the driver's settings dialog has closed.
    virtual void ConfigureDriver(const IVeskRoboDLLInfo& info, IUserDialogFactory* factory) = 0;
    // Reads the directory again. Objects already handed out stay good.
    virtual void RefreshDriverList() = 0;
    virtual ~IRoboManagerV1() = default;
};

class IRoboManager : public IRoboManagerV1 {
public:
    using IRoboManagerV1::ConfigureDriver;
    using IRoboManagerV1::CreateDriver;

    // The text goes to the driver as it is. One below interface version 4 is served without it.
    virtual CVeskRoboDriver* CreateDriver(const IVeskRoboDLLInfo& info, IRoboCommNode* node,
                                          const char* text) = 0;
    virtual void ConfigureDriver(const IVeskRoboDLLInfo& info, IUserDialogFactory* factory,
                                 const char* text) = 0;
    // Null for a driver below interface version 4. The port outlives the object.
    virtual CVeskRoboFirmwareCheck* CheckFirmware(const IVeskRoboDLLInfo& info, CSerial* port) = 0;
};

// The version of this interface, which librobohub assumes of its host. An older host says so with
// VESK_PLUGIN_SetInterfaceVersion(unsigned), and drivers loaded after that are told to step down.
constexpr unsigned kRoboManagerInterface = 4;

// The entries, to be looked up by name. Beside them librobohub answers VESK_PLUGIN_GetPluginType
// and VESK_PLUGIN_GetPluginName with "VeskCDRoboManager", and VESK_PLUGIN_GetVersion with an int.
extern "C" {

// A new manager that has listed the directory's drivers. Every libVR*.so there is loaded, and so
// runs: name only a directory that you trust. Null means the current one.
VESK_EXPORT IRoboManager* CreateVeskRoboManager(const char* directory);
// Also unloads the manager's drivers. Null is ignored.
VESK_EXPORT void ReleaseVeskRoboManager(IRoboManager* manager);
}

}  // namespace vesk
