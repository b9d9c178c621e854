/*
 * Tests the manager of robot plug-ins through the entry points that its shared library exports.
 * The fixture loads that library, copies built test drivers into a temporary folder under chosen
 * file names, and has a manager list them. Test drivers report back through the integer settings
 * of the host or the dialog factory, which the fixture keeps as counters, and each Take() starts a
 * new count. Other checks ask the dynamic loader whether a plug-in is still in memory. Managers,
 * drivers and firmware checks have to go before the library that made them is unloaded.
 */
#include <dlfcn.h>
#include <gmock/gmock.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <sstream>

#include "host/robot/RoboNode.h"
#include "host/robot/SimulatedPort.h"
#include "pal/DynamicLoading.h"
#include "support/Command.h"
#include "support/Files.h"
#include "vesk/RoboDialog.h"
#include "vesk/RoboManager.h"

namespace vesk::test {
namespace {

namespace fs = std::filesystem;
using testing::ElementsAre;
using testing::UnorderedElementsAre;

using Counts = std::map<std::string, int>;

// Hears what TestDriver.cpp tells.
template <typename Base>
struct Listening : Base {
    using Base::Base;
    // Ignores the caller's default: an unknown key reads as 0. Reading also enters the key, so it
    // then appears in Take() with the value 0.
    int GetIntSetting(const char* key, int) override { return counts[key]; }
    void SetIntSetting(const char* key, int value) override { counts[key] = value; }
    Counts Take() { return std::exchange(counts, {}); }
    Counts counts;
};

// Offers no dialog, so configuring a driver shows nothing and only the counters tell that it was
// called.
struct NoDialogs : IUserDialogFactory {
    void SetWatchdog(IUserDialogWatchdog*) override {}
    const char* GetLanguage() override { return nullptr; }
    const char* GetDisplayName(const char*) override { return nullptr; }
    IUserDialog* CreateDialog(const char*, int) override { return nullptr; }
};

class RoboManager : public testing::Test {
protected:
    // The release entry point lies in the hub, so the manager has to go before the hub is
    // unloaded.
    ~RoboManager() override {
        Release();
        FreeLibrary(hub);
    }

    // The type may be that of a function or of a variable: Entry<unsigned>(name) yields the
    // address of an exported number. The name must be exported, as callers use the result
    // unchecked.
    template <typename Function>
    Function* Entry(const char* name) {
        return reinterpret_cast<Function*>(GetProcAddress(hub, name));
    }
    void Create(const char* directory) {
        // At most one manager exists at a time. Descriptions from the previous one must not be
        // used after this.
        Release();
        manager = Entry<decltype(CreateVeskRoboManager)>("CreateVeskRoboManager")(directory);
    }
    void Release() {
        // The pointer is cleared as it is handed over, so a second call, or one before any
        // Create(), passes null.
        Entry<decltype(ReleaseVeskRoboManager)>("ReleaseVeskRoboManager")(
            std::exchange(manager, nullptr));
    }

    // Overwriting lets a test put another driver under a name that is already in the folder.
    void Install(const std::string& driver, const std::string& fileName) {
        fs::copy_file(BuiltFile("tests/robohub/drivers/" + driver + ".so"), folder / fileName,
                      fs::copy_options::overwrite_existing);
    }
    // A manager of this one driver, in a file of its own.
    const IVeskRoboDLLInfo& Manage(const std::string& driver) {
        // Earlier files stay in the folder, so a later manager finds them too; the identifier
        // picks the driver that is wanted. The description belongs to the manager made here, so it
        // is good only until the next Create().
        Install(driver, "libVR" + driver + ".so");
        Create(folder.Path().c_str());
        return manager->GetDriverInfo(driver.c_str());
    }

    // One line for each driver, such as "V1 10000 dialog libVRV1.so": identifier, version in
    // hexadecimal without a prefix (10000 is 65536), "dialog" if it can be configured, and the
    // path within the folder.
    std::vector<std::string> Listed() const {
        std::vector<std::string> lines;
        for (int index = 0; index < manager->GetNumberOfAvailableDrivers(); ++index) {
            const IVeskRoboDLLInfo& info = manager->GetDriverInfo(index);
            std::ostringstream line;
            line << info.GetIdentifier() << ' ' << std::hex << info.GetVersionNumber()
                 << (info.CanConfigure() ? " dialog " : " ")
                 << fs::relative(info.GetDLLName(), folder.Path()).string();
            lines.push_back(line.str());
        }
        return lines;
    }

    // RTLD_NOLOAD returns a handle only for a library that is already in memory. That handle
    // counts as one more reference, so it is closed at once; otherwise the question itself would
    // keep the library loaded.
    static bool IsLoaded(const std::string& path) {
        void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
        return library && dlclose(library) == 0;
    }

    void* const hub = LoadLibrary(BuiltFile("lib/librobohub.so").c_str());
    const TempFolder folder;
    IRoboManager* manager = nullptr;

    CVirtualClock clock;
    // No blanks, so the tray is empty.
    CSimulatedRobot robot{0};
    CSimulatedPort port{robot, clock};
    std::ostringstream out;
    Listening<CRoboNode> node{port, clock, out};
    Listening<NoDialogs> factory;
};

TEST_F(RoboManager, ListsTheDriversThatItCanServeAndPassesOverTheRest) {
    for (const std::string name : {"V1", "V2", "V3", "V6", "Nameless", "Versionless"}) {
        Install(name, "libVR" + name + ".so");
    }
    // These two show that the case of the name does not matter and that a version may follow the
    // extension. The identifier comes from the plug-in, not from its file name.
    Install("V4", "libvrx.SO");
    Install("V5", "libVRx.so.1");
    // A driver that is listed under a fitting name, as the next test shows, so only the file name
    // keeps it out here. The text file and the folder below have fitting names but cannot be
    // loaded.
    Install("OldTwin", "libOther.so");
    WriteFile(folder / "libVRText.so", "no library");
    fs::create_directory(folder / "libVRFolder.so");
    Create(folder.Path().c_str());

    EXPECT_THAT(Listed(),
                UnorderedElementsAre("V1 10000 dialog libVRV1.so", "V2 10000 dialog libVRV2.so",
                                     "V3 10000 dialog libVRV3.so", "V4 10000 dialog libvrx.SO",
                                     "V5 10000 dialog libVRx.so.1"));
    // Listing has to load the plug-ins to ask them, and must leave none of them in memory.
    for (const auto& file : fs::directory_iterator(folder.Path())) {
        EXPECT_FALSE(IsLoaded(file.path())) << file;
    }
}

TEST_F(RoboManager, KeepsTheHighestVersionOfAnIdentifierWhicheverComesFirst) {
    // Directory order is unspecified, so two empty files reveal it before the drivers take their
    // places. The test relies on overwriting to keep that order.
    WriteFile(folder / "libVRa.so", "");
    WriteFile(folder / "libVRb.so", "");
    const std::string first = fs::directory_iterator(folder.Path())->path().filename();
    const std::string second = first == "libVRa.so" ? "libVRb.so" : "libVRa.so";
    Create(folder.Path().c_str());

    for (const auto& [early, late, winner] : {std::tuple{"OldTwin", "NewTwin", second},
                                              {"NewTwin", "OldTwin", first},
                                              {"NewTwin", "NewTwin", first}}) {
        // If libVRb.so comes first, the first round puts OldTwin there and NewTwin into libVRa.so,
        // and expects "Twin 10003 libVRa.so". With equal versions the file that was found first
        // stays.
        Install(early, first);
        Install(late, second);
        manager->RefreshDriverList();
        EXPECT_THAT(Listed(), ElementsAre("Twin 10003 " + winner)) << early << late;
    }
}

TEST_F(RoboManager, TakesNoDirectoryForTheCurrentOneAndAMissingOneAsEmpty) {
    Install("V5", "libVR5.so");
    // The current directory belongs to the whole process, so it is put back at the end, before the
    // temporary folder is removed.
    const fs::path home = fs::current_path();
    fs::current_path(folder.Path());
    Create(nullptr);
    EXPECT_EQ(manager->GetNumberOfAvailableDrivers(), 1);
    for (const char* missing : {"missing", "missing/too"}) {
        // Both names are relative and so are sought within the temporary folder, where V5 lies;
        // still it must not be listed.
        Create(missing);
        EXPECT_EQ(manager->GetNumberOfAvailableDrivers(), 0);
    }
    fs::current_path(home);
}

// Tries an index below and one above the only valid one, 0, an identifier in the wrong case, and
// null. All the answers are fetched before the first is used, so each must outlast the look-ups
// after it.
TEST_F(RoboManager, AnswersAFailedLookUpWithADescriptionThatYieldsNothing) {
    Manage("V5");
    for (const IVeskRoboDLLInfo* info :
         {&manager->GetDriverInfo(-1), &manager->GetDriverInfo(1), &manager->GetDriverInfo("v5"),
          &manager->GetDriverInfo(nullptr)}) {
        EXPECT_EQ(info->GetIdentifier(), nullptr);
        EXPECT_EQ(info->GetDLLName(), nullptr);
        EXPECT_EQ(manager->CreateDriver(*info, &node), nullptr);
        EXPECT_EQ(manager->CreateDriver(*info, &node, ""), nullptr);
        EXPECT_EQ(manager->CheckFirmware(*info, &port), nullptr);
        manager->ConfigureDriver(*info, &factory);
        manager->ConfigureDriver(*info, &factory, "");
    }
    // An empty map means that no plug-in even read a setting of the factory.
    EXPECT_EQ(factory.Take(), Counts());
}

TEST_F(RoboManager, HandsOutADriverOfEveryVersionInTheCurrentShape) {
    for (int version = 1; version <= 5; ++version) {
        const IVeskRoboDLLInfo& info = Manage("V" + std::to_string(version));
        for (const bool withText : {false, true}) {
            SCOPED_TRACE(testing::Message() << version << " " << withText);
            CVeskRoboDriver* driver = withText ? manager->CreateDriver(info, &node, "text")
                                               : manager->CreateDriver(info, &node);
            ASSERT_NE(driver, nullptr);
            const bool current = version >= 4;
            // The braces fix the order of the calls from left to right. A call that the plug-in's
            // version lacks is answered with 1: CleanUp() exists from version 2 on, the last two
            // from version 4 on. So V3 ends in 110, 1, 1 and V1 in 1, 1, 1.
            EXPECT_THAT((std::vector{driver->InitBurn(), driver->PreBurn(), driver->InsertCD(),
                                     driver->RemoveNonWriteableCD(), driver->RemoveUntouchedCD(),
                                     driver->PostBurnOK(), driver->PostBurnFAILURE(),
                                     driver->ExitBurn(), driver->CleanUp(),
                                     driver->StartPrintLabel(), driver->StartRoboTest()}),
                        ElementsAre(101, 102, 103, 104, 105, 106, 107, 108, version >= 2 ? 110 : 1,
                                    current ? 111 : 1, current ? 112 : 1));
            // Deleted before the counters are taken, so that "deleted" is among them, and before
            // the next Manage() releases the manager.
            delete driver;
            // Drivers before version 4 are created without the text, although the caller gave one.
            const char* created = withText && current ? "created with text" : "created";
            EXPECT_EQ(node.Take(), (Counts{{"announced", 5}, {created, 1}, {"deleted", 1}}));
        }
    }
}

TEST_F(RoboManager, GivesTheTextOnlyToADialogThatTakesOne) {
    // The maps are compared whole, so "announced" must be present with the value 0. That holds for
    // V3 in both calls and for V4 when no text is given.
    const Counts unannounced = {{"announced", 0}, {"configured", 1}};
    for (const auto& [driver, withText] :
         {std::pair{"V3", unannounced}, {"V4", {{"announced", 5}, {"configured with text", 1}}}}) {
        const IVeskRoboDLLInfo& info = Manage(driver);
        manager->ConfigureDriver(info, &factory);
        EXPECT_EQ(factory.Take(), unannounced) << driver;
        manager->ConfigureDriver(info, &factory, "text");
        EXPECT_EQ(factory.Take(), withText) << driver;
        // A plug-in that was loaded just for its dialog is gone again once the call returns.
        EXPECT_FALSE(IsLoaded(info.GetDLLName()));
    }
}

TEST_F(RoboManager, HandsOutFirmwareChecksFromVersion4On) {
    for (const char* driver : {"V1", "V3"}) {
        const IVeskRoboDLLInfo& info = Manage(driver);
        EXPECT_EQ(manager->CheckFirmware(info, &port), nullptr);
    }
    // The interface type comes from the plug-in only for V5; for V4 the answer is 0.
    for (const auto& [driver, type] : {std::pair{"V4", 0}, {"V5", 105}}) {
        const IVeskRoboDLLInfo& info = Manage(driver);
        // Ends with each round, before the next Manage() releases the manager that handed it out.
        const std::unique_ptr<CVeskRoboFirmwareCheck> check(manager->CheckFirmware(info, &port));
        ASSERT_NE(check, nullptr);
        EXPECT_STREQ(check->GetRoboFirmware(), "firmware");
        EXPECT_TRUE(check->IsValidFirmware("firmware") && !check->IsValidFirmware("printer"));
        EXPECT_TRUE(check->IsValidPrinter("printer") && !check->IsValidPrinter("firmware"));
        EXPECT_EQ(check->GetInterfaceType(), type);
    }
}

// Plug-ins are told one more than the host's version, so 3 becomes 4, while 0 counts as 1 and
// gives 2. The order of the pairs matters: 5 is ignored, so the 3 set before it still holds and 4
// is announced again.
TEST_F(RoboManager, AnnouncesTheVersionThatGoesWithTheHosts) {
    const IVeskRoboDLLInfo& info = Manage("V5");
    // The last is more than the manager knows, and changes nothing.
    for (const auto& [host, announced] :
         {std::pair{4, 5}, {0, 2}, {1, 2}, {2, 3}, {3, 4}, {5, 4}}) {
        Entry<void(unsigned)>("VESK_PLUGIN_SetInterfaceVersion")(host);
        delete manager->CreateDriver(info, &node);
        EXPECT_EQ(node.Take()["announced"], announced) << host;
    }
    // Both exports give the host's own number, not the one announced to plug-ins.
    EXPECT_EQ(Entry<unsigned()>("VESK_PLUGIN_GetInterfaceVersion")(), 3u);
    EXPECT_EQ(*Entry<unsigned>("dwCurrentInterfaceVersion"), 3u);
}

// Holding the plug-in keeps what it was told from one of the manager's loads to the next.
TEST_F(RoboManager, AnnouncesTheVersionOnEveryPathThatLoadsAPlugIn) {
    Install("V5", "libVRV5.so");
    // Keeps one reference for the whole test, so the manager's own unloading does not reset the
    // plug-in's record.
    const std::unique_ptr<void, decltype(&FreeLibrary)> held(
        LoadLibrary((folder / "libVRV5.so").c_str()), &FreeLibrary);
    const auto take =
        reinterpret_cast<const char* (*)()>(GetProcAddress(held.get(), "TakeAnnouncements"));
    ASSERT_NE(take, nullptr);
    // Looks the driver up anew each time, as the first path replaces the manager in every round.
    // Without the explicit return type the lambda would return a copy instead of a reference.
    const auto info = [this]() -> const IVeskRoboDLLInfo& { return manager->GetDriverInfo("V5"); };
    const std::function<void()> paths[] = {
        [&] { Create(folder.Path().c_str()); },
        [&] { delete manager->CreateDriver(info(), &node); },
        [&] { delete manager->CreateDriver(info(), &node, "text"); },
        [&] { manager->ConfigureDriver(info(), &factory); },
        [&] { manager->ConfigureDriver(info(), &factory, "text"); },
        [&] { delete manager->CheckFirmware(info(), &port); },
    };
    for (const auto& [host, told] :
         {std::pair{0, "2 "}, {1, "2 "}, {2, "3 "}, {3, "4 "}, {4, "5 "}}) {
        Entry<void(unsigned)>("VESK_PLUGIN_SetInterfaceVersion")(host);
        std::vector<std::string> announcements;
        for (const auto& path : paths) {
            path();
            // Copied into a string at once, so the text no longer depends on the plug-in's memory.
            announcements.emplace_back(take());
        }
        // One entry for each path, in their order. A single "4 " also shows that the path
        // announced the version once and not twice. Configuring without a text is the one path
        // that announces nothing.
        EXPECT_THAT(announcements, ElementsAre(told, told, told, "", told, told)) << host;
    }
}

TEST_F(RoboManager, KeepsNoLibraryThatDeliveredNothing) {
    // Installed before Manage(), whose new manager then lists this driver along with V5.
    Install("NewTwin", "libVRTwin.so");
    const IVeskRoboDLLInfo& refusing = Manage("V5");
    const IVeskRoboDLLInfo& withoutEntries = manager->GetDriverInfo("Twin");
    for (const IVeskRoboDLLInfo* info : {&refusing, &withoutEntries}) {
        EXPECT_EQ(manager->CreateDriver(*info, nullptr), nullptr);
        EXPECT_EQ(manager->CreateDriver(*info, nullptr, ""), nullptr);
        EXPECT_EQ(manager->CheckFirmware(*info, nullptr), nullptr);
        // After three calls that returned null, no reference to the library may be left over.
        EXPECT_FALSE(IsLoaded(info->GetDLLName()));
    }
}

TEST_F(RoboManager, UnloadsTheRealDriverOnReleaseAndNotBefore) {
    Create(BuiltFile("lib").c_str());
    const IVeskRoboDLLInfo& info = manager->GetDriverInfo("Primera Composer");
    // A failed look-up has a null name, from which no string can be made, so the test must stop
    // here.
    ASSERT_NE(info.GetDLLName(), nullptr);
    // A copy, as the description may not outlast the refresh and the release below.
    const std::string path = info.GetDLLName();
    EXPECT_EQ(manager->CreateDriver(info, nullptr), nullptr);
    EXPECT_FALSE(IsLoaded(path));

    std::unique_ptr<CVeskRoboDriver> driver(manager->CreateDriver(info, &node, "ignored"));
    // These calls use the same library while the driver lives, and the refresh lists it anew. None
    // of them may unload it, which InitBurn() below then proves by running the driver's code.
    // Deleting is fine even if no check was returned.
    delete manager->CheckFirmware(info, &port);
    manager->ConfigureDriver(info, &factory, "ignored");
    manager->RefreshDriverList();
    EXPECT_TRUE(driver->InitBurn());
    driver.reset();
    // Deleting the driver does not unload its library; only releasing the manager does.
    EXPECT_TRUE(IsLoaded(path));
    Release();
    EXPECT_FALSE(IsLoaded(path));
}

TEST_F(RoboManager, StepsTheRealDriverDownForAnOldHost) {
    // Set before the manager and the driver are created, so that both see a host of version 1.
    Entry<void(unsigned)>("VESK_PLUGIN_SetInterfaceVersion")(1);
    Create(BuiltFile("lib").c_str());
    // Local to the test, so it is deleted before the fixture releases the manager and with it the
    // driver's code.
    const std::unique_ptr<CVeskRoboDriver> driver(
        manager->CreateDriver(manager->GetDriverInfo("Primera Composer"), &node));
    EXPECT_TRUE(driver->InitBurn());
    // The proxy's own answer: with an empty tray the driver's test would fail.
    EXPECT_EQ(driver->StartRoboTest(), 1);
    EXPECT_EQ(out.str(), "");
}

}  // namespace
}  // namespace vesk::test
