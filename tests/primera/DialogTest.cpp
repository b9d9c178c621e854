/*
 * Runs the configuration dialog against one fixture that acts as host, dialog, button bar and
 * control at once. What the dialog code asks for is written to `calls` in order, and the tests
 * compare that log. While `RunModal` lasts, `user` plays the person at the screen by reporting
 * changes to the registered watchdog. The translator tests at the end need no host and look texts
 * up directly.
 */
#include <gmock/gmock.h>

#include <functional>
#include <map>

#include "primera/PrimeraConfig.h"
#include "primera/Protocol.h"

namespace vesk::test {
namespace {

using testing::ElementsAre;

// A factory that is its own dialog, and writes down what it is told.
class SettingsDialog : public testing::Test,
                       public IUserDialogFactory,
                       IUserDialog,
                       IUserDialogButtonBar,
                       IUserDialogControl {
protected:
    // Looking up an unset key adds no entry; `settings[key]` alone would store a 0 and hide the
    // caller's default from then on.
    int GetIntSetting(const char* key, int defaultValue) override {
        return settings.contains(key) ? settings[key] : defaultValue;
    }
    void SetIntSetting(const char* key, int value) override { settings[key] = value; }
    void SetWatchdog(IUserDialogWatchdog* newWatchdog) override { watchdog = newWatchdog; }
    const char* GetLanguage() override { return language; }
    // The text lives in `name`, so the pointer stays good until the next call. The "%s" in it must
    // come out in the title unchanged, which shows that the name is not used as a format.
    const char* GetDisplayName(const char* type) override {
        return missing == "name" ? nullptr : (name = std::string("100%s ") + type).c_str();
    }
    IUserDialog* CreateDialog(const char* title, int) override {
        calls.push_back(title);
        return missing == "dialog" ? nullptr : this;
    }
    // Only Parallelize gets a control back, so an "enable" or "disable" in the log can concern no
    // other box.
    IUserDialogControl* AddCheckBox(int, const char* key, const char* label, int on) override {
        calls.push_back(std::string(on ? "[x] " : "[ ] ") + key + ": " + label);
        return missing == "parts" || key != std::string("Parallelize") ? nullptr : this;
    }
    IUserDialogButtonBar* GetButtonBar(int) override { return missing == "parts" ? nullptr : this; }
    void AddButton(int, int, int, const char* id, const char* label) override {
        calls.push_back(id + std::string(": ") + label);
    }
    void Enable(bool enabled) override { calls.push_back(enabled ? "enable" : "disable"); }
    void RunModal() override { user(); }
    void Close() override { calls.push_back("close"); }
    void Release() override { calls.push_back("release"); }

    // Leaves the log empty for the next run but keeps `settings`. The watchdog must be
    // unregistered by the time `Exec` returns.
    std::vector<std::string> Run() {
        CPrimeraConfig(this).Exec();
        EXPECT_EQ(watchdog, nullptr);
        return std::exchange(calls, {});
    }
    // Stores the value before reporting it, so that a watchdog that reads the setting sees the new
    // one. Works only from `user`, while a watchdog is registered.
    void Tick(const char* key, int value) {
        settings[key] = value;
        watchdog->ValueChanged(key);
    }

    const char* language = nullptr;
    std::string missing;
    std::function<void()> user = [] {};
    std::string name;
    std::map<std::string, int> settings;
    IUserDialogWatchdog* watchdog = nullptr;
    std::vector<std::string> calls;
};

TEST_F(SettingsDialog, SpeaksTheHostsLanguage) {
    language = "German";
    EXPECT_THAT(Run(), ElementsAre("100%s Primera Composer Treiber-Konfiguration",
                                   "[ ] PrintBeforeBurn: Drucken vor dem Brennen",
                                   "[x] Parallelize: Brennen und Drucken parallelisieren", "enable",
                                   "OK: OK", "CANCEL: Abbrechen", "release"));
    language = "French";
    EXPECT_EQ(Run()[2], "[x] Parallelize: Gravure et impression en parall\xC3\xA8le");
    // Language names are matched by case, so this one falls back to English.
    language = "german";
    EXPECT_EQ(Run()[0], "100%s Primera Composer Driver Configuration");
}

TEST_F(SettingsDialog, RulesOutParallelPrintingWhileLabelsComeFirst) {
    user = [this] {
        calls.clear();
        Tick("Parallelize", 1);
        Tick("PrintBeforeBurn", 1);
        Tick("PrintBeforeBurn", 0);
        for (const char* key : {"OK", "other", static_cast<const char*>(nullptr), "CANCEL"}) {
            watchdog->ValueChanged(key);
        }
    };
    EXPECT_THAT(Run(), ElementsAre("disable", "enable", "close", "close", "release"));
    // Ticking PrintBeforeBurn cleared the 1 stored by the first tick, and unticking it did not
    // bring it back.
    EXPECT_EQ(settings["Parallelize"], 0);
}

TEST_F(SettingsDialog, DoesWithoutWhatTheHostLacks) {
    CPrimeraConfig(nullptr).Exec();
    user = [this] { Tick("PrintBeforeBurn", 1); };
    // Without a name nothing is created; without a dialog only the title is logged; without parts
    // the title, two check boxes and the release are.
    for (const auto& [what, count] : {std::pair{"name", 0u}, {"dialog", 1u}, {"parts", 4u}}) {
        missing = what;
        EXPECT_EQ(Run().size(), count) << what;
    }
}

TEST(Translator, TakesRowsUpToTheFirstGapAndLetsLaterOnesWin) {
    // The row without a translation ends the table, so "c" is never installed and comes back as it
    // is.
    const StringLanguageTableElement table[] = {{"a", "1"}, {"a", "2"}, {"b", nullptr}, {"c", "3"}};
    CRoboIntl translate("Digits");
    translate.InstallTranslationTable("Digits", table);
    translate.InstallTranslationTable("Digits", nullptr);
    translate.InstallTranslationTable(nullptr, table);
    EXPECT_STREQ(translate("a"), "2");
    EXPECT_STREQ(translate("c"), "c");
    EXPECT_EQ(translate(nullptr), nullptr);
    translate.SetLanguage(nullptr);
    EXPECT_STREQ(translate("a"), "a");
}

TEST(Translator, KnowsEveryErrorThatADialogCanShow) {
    for (const char* language : {"German", "French"}) {
        CRoboIntl translate;
        InitTransTables(translate, language);
        for (int code = kGeneralError; code <= kCommandNotEchoed; ++code) {
            const char* text = GetErrorCodeText(EPrimeraErrorCodes(code));
            // Compares pointers, not text: a miss is noticed because the translator hands back the
            // very pointer it was given.
            EXPECT_TRUE(code == kOutOfDiscs || translate(text) != text) << text;
        }
    }
}

}  // namespace
}  // namespace vesk::test
