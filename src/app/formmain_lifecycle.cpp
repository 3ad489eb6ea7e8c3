// The main window's start-up and shut-down, closing, and the questions and
// error messages it shows.
#include "app/audiencewiring.h"
#include "app/fdlgyesno.h"
#include "app/formmain.h"
#include "app/journalkeeper.h"
#include "app/noticebar.h"
#include "app/resultswiring.h"
#include "serial/portscan.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QMessageBox>

void TFormMain::FormCreate() {
    // Title, settings key, template and help paths were taken from the
    // program file's name when the window was built.
    // An error escaping a step is shown and ends the sequence there.
    RunCommandGuarded([this] {
        QCoreApplication::setApplicationName(applicationTitle_);
        SetDefaultSoundPaths(Settings);
        LoadSettings(*services_.registry, settingsKeyPath_, Settings, *this);
        fileDialogs_->SetLastFolder(Settings.LastDir);
        ChooseKmFormat();
        portWord_ = ProbePorts(*services_.serial);
        ApplyDisplayColors();
        ShowTime(0);
        ShowSpeed(0);
        TimerDateTimer();
        OpenStoredPort(*ComPort, Settings.Port);  // a failure stays silent
        UpdateProtocolCommands();
        FormResize();
    });
    // Told once the sequence has run, so that it does not change its order.
    if (const QString notice = UnreadableSettingsNotice(*services_.registry); !notice.isEmpty()) {
        QMessageBox box(QMessageBox::Warning, applicationTitle_, notice, QMessageBox::Ok, this);
        box.setObjectName(QStringLiteral("SettingsNotice"));
        services_.modal->Exec(box);
    }
}

void TFormMain::FormDestroy() {
    if (destroyed_) {
        return;
    }
    destroyed_ = true;
    journalKeeper_->Finish();
    results_->Finish();   // also puts the results window's place into Settings
    audience_->Finish();  // the display's screen and the page's folder too
    // A failed write is shown and ends the saving; the port is closed anyway.
    Settings.LastDir = fileDialogs_->LastFolder();
    RunCommandGuarded(
        [this] { SaveSettings(*services_.registry, settingsKeyPath_, Settings, *this); });
    if (ComPort) {
        ComPort->Close();
    }
}

bool TFormMain::AskYesNo(const QString& question) {
    return FDlgYesNo->Ask(*services_.modal, question);
}

bool TFormMain::AskYesNo(const QString& question, YesNoDefault defaultButton) {
    return FDlgYesNo->Ask(*services_.modal, question, defaultButton);
}

void TFormMain::RunCommandGuarded(const std::function<void()>& command) {
    try {
        command();
    } catch (const std::exception& error) {
        ShowErrorBox(QString::fromUtf8(error.what()));
    }
}

void TFormMain::ShowErrorBox(const QString& text) {
    QMessageBox box(QMessageBox::Critical, applicationTitle_, text, QMessageBox::Ok, this);
    services_.modal->Exec(box);
}

void TFormMain::Notify(const QString& cause, const QString& text) {
    Notices->Report(cause, text);
}

bool TFormMain::NotifyWhileTiming(const QString& cause, const QString& text) {
    if (!run_->ClockRunning()) {
        return false;
    }
    Notify(cause, text);
    return true;
}

void TFormMain::closeEvent(QCloseEvent* event) {
    // Closing during a run asks first; then rows not saved are asked about.
    if ((run_->ClockRunning() && !AskYesNo(QStringLiteral("Beenden?"))) ||
        !journalKeeper_->ConfirmClose()) {
        event->ignore();
        return;
    }
    event->accept();
}
