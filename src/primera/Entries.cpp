/*
 * These are the functions through which a host sets up the plug-in: it may lower the interface
 * version, then asks for a driver, the settings dialog or a firmware check. The V2 forms ignore
 * their text and pass on to the first ones.
 */
#include <memory>

#include "primera/PrimeraComposerDriver.h"
#include "primera/PrimeraConfig.h"
#include "primera/PrimeraFirmwareCheck.h"
#include "primera/Settings.h"
#include "vesk/RoboDriverEntries.h"

namespace vesk {
namespace {

constexpr unsigned long kDriverVersion = 0x00010003;

// Each driver takes this value when it is created, so a later change does not reach drivers that
// already exist.
unsigned interfaceVersion = kCurrentRoboInterface;

}  // namespace

const char* VESK_PLUGIN_GetPluginName() { return kComposerName; }
unsigned long VESK_PLUGIN_GetVersion() { return kDriverVersion; }
unsigned VESK_PLUGIN_GetInterfaceVersion() { return interfaceVersion; }

void VESK_PLUGIN_SetInterfaceVersion(unsigned version) {
    // A version above the current one is ignored and the earlier value stays.
    if (version <= kCurrentRoboInterface) interfaceVersion = version;
}

const char* VESK_PLUGIN_GetPluginType() { return "VeskCDRobo"; }
void VESK_PLUGIN_SetVendorInformations() {}

CVeskRoboDriver* veskrobodriver_createdriver(IRoboCommNode* node) {
    if (!node) return nullptr;
    auto driver = std::make_unique<CPrimeraComposerDriver>(node, interfaceVersion);
    // A driver without a lock is deleted here; otherwise the caller owns it.
    return driver->HasLock() ? driver.release() : nullptr;
}

void veskrobodriver_configuredriver(IUserDialogFactory* factory) { CPrimeraConfig(factory).Exec(); }

CVeskRoboDriver* veskrobodriverV2_createdriver(IRoboCommNode* node, const char* /*text*/) {
    return veskrobodriver_createdriver(node);
}

void veskrobodriverV2_configuredriver(IUserDialogFactory* factory, const char* /*text*/) {
    veskrobodriver_configuredriver(factory);
}

CVeskRoboFirmwareCheck* veskrobodriver_firmwarecheck(CSerial* port) {
    return new CPrimeraFirmwareCheck(port);
}

}  // namespace vesk
