// What a robot driver exports. The manager looks these up by name in every libVR*.so of its
// directory. It loads and unloads a library many times, and announces a version after each load
// but the one for veskrobodriver_configuredriver.
#pragma once

#include "vesk/Export.h"
#include "vesk/RoboDialog.h"
#include "vesk/RoboDriver.h"
#include "vesk/RoboHost.h"

namespace vesk {
extern "C" {

// A library is listed only with these three.

// The driver's identifier. Of several libraries with one identifier the highest version is listed.
VESK_EXPORT const char* VESK_PLUGIN_GetPluginName();
// The major number in the upper 16 bits and the minor in the lower: 0x00010003 is 1.3.
VESK_EXPORT unsigned long VESK_PLUGIN_GetVersion();
// The RoboInterfaceVersion in use, which decides the class of every object delivered.
VESK_EXPORT unsigned VESK_PLUGIN_GetInterfaceVersion();

// The others are optional.

// The newest version that the host understands. A driver should step down to it.
VESK_EXPORT void VESK_PLUGIN_SetInterfaceVersion(unsigned version);
// "VeskCDRobo"
VESK_EXPORT const char* VESK_PLUGIN_GetPluginType();
VESK_EXPORT void VESK_PLUGIN_SetVendorInformations();

// A new driver that the caller owns, or null. The node outlives it.
VESK_EXPORT CVeskRoboDriver* veskrobodriver_createdriver(IRoboCommNode* node);
// Shows the settings dialog and returns when it has closed.
VESK_EXPORT void veskrobodriver_configuredriver(IUserDialogFactory* factory);

// From version 4 on, these take the place of the two above whenever the host passes a text. Its
// meaning is between the host and the driver.
VESK_EXPORT CVeskRoboDriver* veskrobodriverV2_createdriver(IRoboCommNode* node, const char* text);
VESK_EXPORT void veskrobodriverV2_configuredriver(IUserDialogFactory* factory, const char* text);

// From version 4 on. A new object that the caller owns, or null. The port outlives it.
VESK_EXPORT CVeskRoboFirmwareCheck* veskrobodriver_firmwarecheck(CSerial* port);
}
}  // namespace vesk
