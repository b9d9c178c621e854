/*
 * Builds and runs a modal settings dialog with two check boxes and two buttons. Exec gets the
 * dialog from the factory, fills it and stays in RunModal until it closes. Changes come in through
 * ValueChanged, which tells the controls apart by key; both buttons simply close the dialog. The
 * dialog and the box pointer are set only during Exec, so the handlers test them before use.
 */
#include "primera/PrimeraConfig.h"

#include <string_view>

#include "primera/Settings.h"

namespace vesk {
namespace {

constexpr char kOkButton[] = "OK";
constexpr char kCancelButton[] = "CANCEL";

// The host's hints on layout.
constexpr int kButtonBar = 1;
constexpr int kButtonWidth = 100;
constexpr int kButtonStyle = 3;

}  // namespace

CPrimeraConfig::CPrimeraConfig(IUserDialogFactory* factory) : m_factory(factory) {
    InitTransTables(m_translate, factory ? factory->GetLanguage() : nullptr);
    if (factory) factory->SetWatchdog(this);
}

CPrimeraConfig::~CPrimeraConfig() {
    // The factory outlives this object, and even this library.
    if (m_factory) m_factory->SetWatchdog(nullptr);
}

const char* CPrimeraConfig::GetComposerTypeName() { return kComposerName; }

void CPrimeraConfig::Exec() {
    const char* name = m_factory ? m_factory->GetDisplayName(GetComposerTypeName()) : nullptr;
    if (!name) return;
    const std::string title = FillIn(m_translate("%s Driver Configuration"), {name});
    // A name was found, so the factory cannot be null here.
    m_dialog.reset(m_factory->CreateDialog(title.c_str(), 0));
    if (!m_dialog) return;

    CreateDialogContent();
    AddButtons();
    m_dialog->RunModal();
    // Cleared along with the dialog, so that a later ValueChanged finds no box and
    // OnPrintOrderChanged returns early.
    m_parallelizeBox = nullptr;
    m_dialog.reset();
}

void CPrimeraConfig::CreateDialogContent() {
    const auto addBox = [this](const Switch& setting, const char* label) {
        return m_dialog->AddCheckBox(0, setting.key, m_translate(label), setting.defaultValue);
    };
    addBox(kPrintBeforeBurn, "Print before burning");
    m_parallelizeBox = addBox(kParallelize, "Parallelize burning and printing");
    // Needs m_parallelizeBox to be set, and matches its enabled state to the stored print order
    // before the dialog is shown.
    OnPrintOrderChanged();
}

void CPrimeraConfig::AddButtons() {
    IUserDialogButtonBar* bar = m_dialog->GetButtonBar(kButtonBar);
    if (!bar) return;
    bar->AddButton(kButtonWidth, 0, kButtonStyle, kOkButton, "OK");
    bar->AddButton(kButtonWidth, 0, kButtonStyle, kCancelButton, m_translate("Cancel"));
}

void CPrimeraConfig::ValueChanged(const char* key) {
    const std::string_view changed = key ? key : "";
    if (changed == kCancelButton) OnQuit();
    if (changed == kOkButton) OnOk();
    if (changed == kPrintBeforeBurn.key) OnPrintOrderChanged();
}

void CPrimeraConfig::OnQuit() {
    if (m_dialog) m_dialog->Close();
}

void CPrimeraConfig::OnPrintOrderChanged() {
    if (!m_parallelizeBox) return;
    // A box exists only in a dialog that the factory made, so the factory is not null here.
    const bool printsFirst = kPrintBeforeBurn.IsOnIn(*m_factory);
    if (printsFirst) m_factory->SetIntSetting(kParallelize.key, 0);
    m_parallelizeBox->Enable(!printsFirst);
}

}  // namespace vesk
