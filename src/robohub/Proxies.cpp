/*
 * Chooses by interface version whether an object from a plug-in reaches the host wrapped,
 * unchanged or as null.
 */
#include "robohub/Proxies.h"

namespace vesk {

CVeskRoboDriver* CreateDriverProxy(unsigned version, CVeskRoboDriverV2* driver) {
    if (!driver) return nullptr;
    switch (version) {
        case kRoboInterfaceV1:
            // This object is no real CVeskRoboDriverV2, so it must not get the proxy that calls
            // CleanUp through that type.
            return new CVeskRoboDriverV1Proxy(driver);
        case kRoboInterfaceV2:
        case kRoboInterfaceV3:
            return new CVeskRoboDriverV3Proxy(driver);
        default:
            return nullptr;
    }
}

CVeskRoboDriver* CreateDriverProxyV2(int version, CVeskRoboDriver* driver) {
    return version == kRoboInterfaceV4 ? driver : nullptr;
}

CVeskRoboFirmwareCheck* CreateFirmwareCheckProxy(int version, CVeskRoboFirmwareCheckV1* check) {
    return check && version == kRoboInterfaceV4 ? new CVeskRoboFirmwareCheckProxy(check) : nullptr;
}

}  // namespace vesk
