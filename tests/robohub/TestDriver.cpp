// A driver plug-in as it would have been built for interface version INTERFACE. It tells of every
// call by counting it in the settings of the node or the factory, and keeps the versions that it is
// told for as long as it stays loaded.

#include <string>
#include <type_traits>
#include <utility>

#include "vesk/Export.h"
#include "vesk/RoboDialog.h"
#include "vesk/RoboDriver.h"

#ifndef VERSION
#define VERSION 0x00010000
#endif

using namespace vesk;

extern "C" VESK_EXPORT const char* VESK_PLUGIN_GetPluginName() { return NAME; }
extern "C" VESK_EXPORT unsigned long VESK_PLUGIN_GetVersion() { return VERSION; }

#ifdef INTERFACE
static unsigned announced = 0;
static std::string told;  // Each announcement, followed by a space.

extern "C" VESK_EXPORT unsigned VESK_PLUGIN_GetInterfaceVersion() { return INTERFACE; }
extern "C" VESK_EXPORT void VESK_PLUGIN_SetInterfaceVersion(unsigned version) {
    announced = version;
    told += std::to_string(version) + ' ';
}
// The announcements since the last call. The text stays valid until the next one.
extern "C" VESK_EXPORT const char* TakeAnnouncements() {
    static std::string taken;
    taken = std::exchange(told, {});
    return taken.c_str();
}
#endif

#ifndef IDENTITY_ONLY
namespace {

void Tell(IRoboSettings* settings, const std::string& event) {
    settings->SetIntSetting(event.c_str(), settings->GetIntSetting(event.c_str(), 0) + 1);
    settings->SetIntSetting("announced", announced);
}

using DriverBase =
    std::conditional_t<INTERFACE == 1, CVeskRoboDriverV1,
                       std::conditional_t<INTERFACE <= 3, CVeskRoboDriverV2, CVeskRoboDriver>>;
using CheckBase =
    std::conditional_t<INTERFACE <= 4, CVeskRoboFirmwareCheckV1, CVeskRoboFirmwareCheck>;

// Each operation answers 100 and its slot. Those that the base lacks are not virtual.
struct Driver : DriverBase {
    explicit Driver(IRoboCommNode* node) : node(node) {}
    ~Driver() override { Tell(node, "deleted"); }
    int InitBurn() override { return 101; }
    int PreBurn() override { return 102; }
    int InsertCD() override { return 103; }
    int RemoveNonWriteableCD() override { return 104; }
    int RemoveUntouchedCD() override { return 105; }
    int PostBurnOK() override { return 106; }
    int PostBurnFAILURE() override { return 107; }
    int ExitBurn() override { return 108; }
    int CleanUp() { return 110; }
    int StartPrintLabel() { return 111; }
    int StartRoboTest() { return 112; }
    IRoboCommNode* node;
};

struct Check : CheckBase {
    char* GetRoboFirmware() override { return text.data(); }
    bool IsValidFirmware(const char* firmware) override { return text == firmware; }
    bool IsValidPrinter(const char* name) override { return name == std::string("printer"); }
    int GetInterfaceType() { return 105; }
    std::string text = "firmware";
};

DriverBase* Create(IRoboCommNode* node, const std::string& event) {
    if (!node) return nullptr;
    Tell(node, event);
    return new Driver(node);
}

}  // namespace

extern "C" {

VESK_EXPORT DriverBase* veskrobodriver_createdriver(IRoboCommNode* node) {
    return Create(node, "created");
}
VESK_EXPORT DriverBase* veskrobodriverV2_createdriver(IRoboCommNode* node, const char* text) {
    return Create(node, std::string("created with ") + text);
}
VESK_EXPORT void veskrobodriver_configuredriver(IUserDialogFactory* factory) {
    Tell(factory, "configured");
}
VESK_EXPORT void veskrobodriverV2_configuredriver(IUserDialogFactory* factory, const char* text) {
    Tell(factory, std::string("configured with ") + text);
}
VESK_EXPORT CheckBase* veskrobodriver_firmwarecheck(CSerial* port) {
    static Check abandoned;
    if (!port) return nullptr;
    return INTERFACE <= 3 ? &abandoned : new Check;
}
}
#endif
