#pragma once

#include <list>
#include <memory>
#include <string>

#include "pal/DynamicLoading.h"
#include "robohub/VeskRoboDLLInfo.h"
#include "vesk/DynArray.h"
#include "vesk/RoboManager.h"

namespace vesk {

// The version that the host has set. Every manager reads it whenever it loads a driver.
extern "C" VESK_EXPORT unsigned dwCurrentInterfaceVersion;

// The version to announce to drivers: the requested one, or less if the host is too old for it.
int MapManagerInterfaceToRoboVersion(int requested);

struct LibraryCloser {
    void operator()(void* library) const { FreeLibrary(library); }
};
// One load of a library.
using Library = std::unique_ptr<void, LibraryCloser>;

class CVeskRoboManager : public IRoboManager {
public:
    // Null or the empty text means the current directory.
    explicit CVeskRoboManager(const char* directory);

    int GetNumberOfAvailableDrivers() const override { return m_drivers.GetSize(); }
    const IVeskRoboDLLInfo& GetDriverInfo(int index) const override;
    const IVeskRoboDLLInfo& GetDriverInfo(const char* identifier) const override;
    CVeskRoboDriver* CreateDriver(const IVeskRoboDLLInfo& info, IRoboCommNode* node) override;
    void ConfigureDriver(const IVeskRoboDLLInfo& info, IUserDialogFactory* factory) override;
    void RefreshDriverList() override;
    CVeskRoboDriver* CreateDriver(const IVeskRoboDLLInfo& info, IRoboCommNode* node,
                                  const char* text) override;
    void ConfigureDriver(const IVeskRoboDLLInfo& info, IUserDialogFactory* factory,
                         const char* text) override;
    CVeskRoboFirmwareCheck* CheckFirmware(const IVeskRoboDLLInfo& info, CSerial* port) override;

private:
    static constexpr int kNotListed = -1;

    int IndexOf(const char* identifier) const;
    void ListIfNewest(const char* path);

    std::string m_directory;
    CDynArray<CVeskRoboDLLInfo> m_drivers;
    std::list<Library> m_keptLibraries;  // One for each object that a plug-in has delivered.
    CVeskRoboDLLInfo m_emptyDescription;
};

}  // namespace vesk
