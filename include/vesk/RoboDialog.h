// What a host offers to a robot driver for its settings dialog. One thread makes all the calls. The
// host copies every text, and the unnamed integers are its own hints on layout.
#pragma once

#include "vesk/RoboHost.h"

namespace vesk {

// The driver's side: see IRoboSettings::SetWatchdog.
class IUserDialogWatchdog {
public:
    // The key of a control whose new value has just been stored, or the id of a pressed button.
    virtual void ValueChanged(const char* key) = 0;

protected:
    ~IUserDialogWatchdog() = default;
};

class IUserDialogControl {
public:
    virtual ~IUserDialogControl() = default;

    virtual void Enable(bool enabled) = 0;
};

class IUserDialogButtonBar {
public:
    virtual ~IUserDialogButtonBar() = default;

    virtual void AddButton(int, int, int, const char* id, const char* label) = 0;
};

// It owns its controls and button bars, any of which may be null.
class IUserDialog : public IRoboObject {
public:
    // The box shows and changes the setting of that key.
    virtual IUserDialogControl* AddCheckBox(int, const char* key, const char* label,
                                            int defaultValue) = 0;
    virtual IUserDialogButtonBar* GetButtonBar(int) = 0;
    // Returns after Close.
    virtual void RunModal() = 0;
    virtual void Close() = 0;
};

// Any of its results may be null.
class IUserDialogFactory : public IRoboSettings {
public:
    // Its English name, such as "German".
    virtual const char* GetLanguage() = 0;
    // What the user calls this type of device. Not owned.
    virtual const char* GetDisplayName(const char* typeName) = 0;
    virtual IUserDialog* CreateDialog(const char* title, int) = 0;
};

}  // namespace vesk
