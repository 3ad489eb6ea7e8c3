// The main window's side of the settings: the settings dialog and what
// loading or confirming the settings changes in the window.
#include "app/formmain.h"
#include "app/idlewriter.h"
#include "app/resultswiring.h"
#include "serial/portnames.h"

void TFormMain::bCFGClick() {
    RunCommandGuarded(
        [this] { RunSettingsDialog(SettingsDialog(), *services_.modal, Settings, *this); });
    SettingsChanged();  // a cancelled dialog changes nothing, and nothing is written
}

void TFormMain::SettingsChanged() {
    if (settingsWriter_ && !destroyed_) {
        settingsWriter_->Request();
    }
}

void TFormMain::StoreSettings() {
    Settings.LastDir = fileDialogs_->LastFolder();
    results_->NoteWindowPlace();
    SaveSettings(*services_.registry, settingsKeyPath_, Settings, *this);
}

void TFormMain::WriteChangedSettings() {
    try {
        StoreSettings();
        settingsWriteFailed_ = false;
    } catch (const std::exception& error) {
        // Told once in the notice bar, which never takes the keyboard; the
        // next change tries again, and the close shows the error as before.
        if (!settingsWriteFailed_) {
            settingsWriteFailed_ = true;
            Notify(QStringLiteral("settings"),
                   QStringLiteral("Die Einstellungen können nicht gespeichert werden: %1")
                       .arg(QString::fromUtf8(error.what())));
        }
    }
}

TCfgDialog& TFormMain::SettingsDialog() {
    if (!CfgDialog) {
        CfgDialog = new TCfgDialog(portWord_, *services_.modal, this);
        CfgDialog->DescribePorts([this](int n) { return DescribePort(*services_.serial, n); });
    }
    return *CfgDialog;
}

void TFormMain::SetLockInterval(std::uint32_t ms) {
    TimerGesperrt->SetInterval(ms);
}

std::uint32_t TFormMain::LockInterval() const {
    return TimerGesperrt->Interval();
}

void TFormMain::SetComPort(std::uint8_t port) {
    if (port != ComPort->Port() && ComPort->Lost()) {
        ComPort->Close();  // a port no longer chosen is not tried again
    }
    ComPort->SetPort(port);
}

void TFormMain::ChooseKmFormat() {
    run_->ChooseKmFormat();
}

void TFormMain::ApplyDisplayColors() {
    PanelTimerOwner->ApplyDisplayColors(Settings);
}

bool TFormMain::ClockRunning() const {
    return run_->ClockRunning();
}

bool TFormMain::PortOpen() const {
    return ComPort->Connected();
}

void TFormMain::ClosePort() {
    ComPort->Close();
}

void TFormMain::OpenPort() {
    ComPort->Open();
}

void TFormMain::FreeBarrier() {
    barrier_->FreeBarrier();
}

void TFormMain::FocusPanelLeft() {
    PanelLeft->setFocus(Qt::OtherFocusReason);
}
