/*
 * C entry points that tell a host the plug-in's type, name and versions, and that create and
 * release its robot manager.
 */
#include "robohub/VeskRoboManager.h"

namespace vesk {
namespace {

constexpr char kPluginType[] = "VeskCDRoboManager";
constexpr int kPluginVersion = 4;

}  // namespace

extern "C" {

unsigned dwCurrentInterfaceVersion = kRoboManagerInterface;

VESK_EXPORT const char* VESK_PLUGIN_GetPluginType() { return kPluginType; }
VESK_EXPORT const char* VESK_PLUGIN_GetPluginName() { return kPluginType; }
VESK_EXPORT int VESK_PLUGIN_GetVersion() { return kPluginVersion; }
VESK_EXPORT unsigned VESK_PLUGIN_GetInterfaceVersion() { return dwCurrentInterfaceVersion; }

// A version above kRoboManagerInterface is ignored and the earlier value stays; reading it back
// shows which one holds.
VESK_EXPORT void VESK_PLUGIN_SetInterfaceVersion(unsigned version) {
    if (version <= kRoboManagerInterface) dwCurrentInterfaceVersion = version;
}

VESK_EXPORT void VESK_PLUGIN_SetVendorInformations() {}

IRoboManager* CreateVeskRoboManager(const char* directory) {
    return new CVeskRoboManager(directory);
}

// Ends in delete, so it takes only what CreateVeskRoboManager gave, and only once; null does
// nothing.
void ReleaseVeskRoboManager(IRoboManager* manager) { delete manager; }
}

}  // namespace vesk
