#pragma once

#include "primera/RoboIntl.h"
#include "vesk/RoboDialog.h"

namespace vesk {

// The settings dialog. The host stores each change as it is made, and the driver undoes none on
// either button.
class CPrimeraConfig : public IUserDialogWatchdog {
public:
    // It is the factory's watchdog for as long as it lives. The factory may be null.
    explicit CPrimeraConfig(IUserDialogFactory* factory);
    CPrimeraConfig(const CPrimeraConfig&) = delete;
    CPrimeraConfig& operator=(const CPrimeraConfig&) = delete;
    ~CPrimeraConfig();

    // Returns when the dialog has closed; at once without a factory, a display name or a dialog.
    void Exec();

    void ValueChanged(const char* key) override;

protected:
    virtual void CreateDialogContent();
    virtual const char* GetComposerTypeName();

private:
    void AddButtons();
    void OnOk() { OnQuit(); }
    void OnQuit();
    void OnPrintOrderChanged();

    IUserDialogFactory* const m_factory;
    RoboPtr<IUserDialog> m_dialog;
    IUserDialogControl* m_parallelizeBox = nullptr;
    CRoboIntl m_translate;
};

}  // namespace vesk
