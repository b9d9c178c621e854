#include "robohub/VeskRoboManager.h"

#include <cstring>
#include <optional>
#include <utility>

#include "pal/DebugOut.h"
#include "pal/DirEntry.h"
#include "robohub/Proxies.h"
#include "vesk/RoboDriverEntries.h"

// A library's entry of that name, with the type of its declaration. Null if the library lacks it or
// was not loaded.
#define VESK_ENTRY(library, name) \
    reinterpret_cast<decltype(&(name))>(GetProcAddress((library).get(), #name))

namespace vesk {
namespace {

constexpr char kDriverMask[] = "libVR*.so";

// Announces our version and gives the one that the plug-in then reports, if it reports any.
std::optional<unsigned> Negotiate(const Library& library) {
    const auto report = VESK_ENTRY(library, VESK_PLUGIN_GetInterfaceVersion);
    if (const auto announce = VESK_ENTRY(library, VESK_PLUGIN_SetInterfaceVersion)) {
        announce(MapManagerInterfaceToRoboVersion(kCurrentRoboInterface));
    }
    return report ? std::optional(report()) : std::nullopt;
}

bool TakesText(std::optional<unsigned> version) { return version && *version >= kRoboInterfaceV4; }

}  // namespace

int MapManagerInterfaceToRoboVersion(int requested) {
    switch (dwCurrentInterfaceVersion) {
        case 0:
        case 1:
            return kRoboInterfaceV2;
        case 2:
            return kRoboInterfaceV3;
        case 3:
            return kRoboInterfaceV4;
        default:
            return requested;
    }
}

CVeskRoboManager::CVeskRoboManager(const char* directory)
    : m_directory(directory ? directory : "") {
    CDebugOut::DummyOut("RoboManager managing directory '%s'\n", m_directory.c_str());
    CVeskRoboManager::RefreshDriverList();
}

const IVeskRoboDLLInfo& CVeskRoboManager::GetDriverInfo(int index) const {
    return index >= 0 && index < m_drivers.GetSize() ? m_drivers[index] : m_emptyDescription;
}

const IVeskRoboDLLInfo& CVeskRoboManager::GetDriverInfo(const char* identifier) const {
    return GetDriverInfo(identifier ? IndexOf(identifier) : kNotListed);
}

int CVeskRoboManager::IndexOf(const char* identifier) const {
    for (int index = 0; index < m_drivers.GetSize(); ++index) {
        if (std::strcmp(m_drivers[index].GetIdentifier(), identifier) == 0) return index;
    }
    return kNotListed;
}

void CVeskRoboManager::RefreshDriverList() {
    CDebugOut::DummyOut("Refreshing list of available drivers\n");
    m_drivers.Clear();

    const CPortableFile directory(m_directory.c_str(), CPortableFile::kRead);
    const std::unique_ptr<CDirEntry> entry(
        directory.OpenDir(kDriverMask, CDirEntry::kWildcardMask, 0, 0, 0));
    for (; entry->IsValid(); entry->Next()) ListIfNewest(entry->GetFile().GetName());
}

void CVeskRoboManager::ListIfNewest(const char* path) {
    const Library library(LoadLibrary(path));
    const auto getName = VESK_ENTRY(library, VESK_PLUGIN_GetPluginName);
    const auto getVersion = VESK_ENTRY(library, VESK_PLUGIN_GetVersion);
    const std::optional<unsigned> interface = Negotiate(library);
    if (!getName || !getVersion || !interface || *interface > kCurrentRoboInterface) return;

    const char* identifier = getName();
    if (!identifier) return;
    const unsigned long version = getVersion();
    if (const int rival = IndexOf(identifier); rival != kNotListed) {
        if (m_drivers[rival].GetVersionNumber() >= version) return;
        m_drivers.DeleteElement(rival);
    }
    const bool canConfigure = VESK_ENTRY(library, veskrobodriver_configuredriver) != nullptr;
    m_drivers.AddElement({identifier, version, canConfigure, path});
}

CVeskRoboDriver* CVeskRoboManager::CreateDriver(const IVeskRoboDLLInfo& info, IRoboCommNode* node) {
    Library library(LoadLibrary(info.GetDLLName()));
    const std::optional<unsigned> version = Negotiate(library);
    const auto create = VESK_ENTRY(library, veskrobodriver_createdriver);
    CVeskRoboDriver* driver = version && create ? create(node) : nullptr;
    if (!driver) return nullptr;

    m_keptLibraries.push_back(std::move(library));
    return *version <= kRoboInterfaceV3 ? CreateDriverProxy(*version, driver) : driver;
}

CVeskRoboDriver* CVeskRoboManager::CreateDriver(const IVeskRoboDLLInfo& info, IRoboCommNode* node,
                                                const char* text) {
    Library library(LoadLibrary(info.GetDLLName()));
    if (!library) return nullptr;
    const std::optional<unsigned> version = Negotiate(library);
    if (!TakesText(version)) {
        library.reset();
        return CreateDriver(info, node);
    }

    const auto create = VESK_ENTRY(library, veskrobodriverV2_createdriver);
    CVeskRoboDriver* driver = create ? create(node, text) : nullptr;
    if (!driver) return nullptr;

    m_keptLibraries.push_back(std::move(library));
    return *version == kRoboInterfaceV4 ? CreateDriverProxyV2(*version, driver) : driver;
}

void CVeskRoboManager::ConfigureDriver(const IVeskRoboDLLInfo& info, IUserDialogFactory* factory) {
    const Library library(LoadLibrary(info.GetDLLName()));
    if (const auto configure = VESK_ENTRY(library, veskrobodriver_configuredriver)) {
        configure(factory);
    }
}

void CVeskRoboManager::ConfigureDriver(const IVeskRoboDLLInfo& info, IUserDialogFactory* factory,
                                       const char* text) {
    Library library(LoadLibrary(info.GetDLLName()));
    if (!library) return;
    if (!TakesText(Negotiate(library))) {
        library.reset();
        ConfigureDriver(info, factory);
    } else if (const auto configure = VESK_ENTRY(library, veskrobodriverV2_configuredriver)) {
        configure(factory, text);
    }
}

CVeskRoboFirmwareCheck* CVeskRoboManager::CheckFirmware(const IVeskRoboDLLInfo& info,
                                                        CSerial* port) {
    Library library(LoadLibrary(info.GetDLLName()));
    const std::optional<unsigned> version = Negotiate(library);
    const auto create = VESK_ENTRY(library, veskrobodriver_firmwarecheck);
    CVeskRoboFirmwareCheck* check = version && create ? create(port) : nullptr;
    if (!check) return nullptr;

    m_keptLibraries.push_back(std::move(library));
    return *version <= kRoboInterfaceV4 ? CreateFirmwareCheckProxy(*version, check) : check;
}

}  // namespace vesk
