#pragma once

#include "app/services.h"
#include "display/led.h"
#include "display/timepanels.h"
#include "protocol/protocolfiledialogs.h"
#include "protocol/protocolpanel.h"
#include "protocol/wordexport.h"
#include "startlist/participantentry.h"
#include "timing/runcontroller.h"
#include "timing/settings.h"

#include <QMainWindow>
#include <QPrinter>

#include <memory>

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QMenuBar;
class QPushButton;
class QTimer;
class QWidget;
class TColorButton;
class TFDlgYesNo;

// Stored shortcut value (virtual key code in the low byte, 0x8000 for Alt) as a key sequence.
QKeySequence ShortCutFromStored(int stored);

// The application window: owns every control, timer and component, and wires
// the subsystems together.
class TFormMain final : public QMainWindow, private IRunHost {
    Q_OBJECT

  public:
    explicit TFormMain(const AppServices& services, QWidget* parent = nullptr);
    ~TFormMain() override;

    // The start-up sequence; runs once, from the constructor, before the
    // window is first shown.
    void FormCreate();
    // The shut-down sequence; runs once after the window agreed to close.
    void FormDestroy();

    // The yes/no question of the confirmation dialog; true on "Ja".
    bool AskYesNo(const QString& question) override;

    const QString& ApplicationTitle() const { return applicationTitle_; }
    const QString& SettingsKeyPath() const { return settingsKeyPath_; }
    const QString& TemplateDocPath() const { return templateDocPath_; }
    const QString& HelpFile() const { return helpFile_; }

    TSettings Settings;
    RunController& Run() { return *run_; }

    // Command handlers.
    void mStartClick() { run_->Press(RunCommand::Start); }
    void mLapClick() { run_->Press(RunCommand::Lap); }
    void mStopClick() { run_->Press(RunCommand::Stop); }
    void bRESETClick() { run_->Press(RunCommand::Reset); }
    void mResetClick();
    void bSTARTMouseDown();
    void bSTOPMouseDown();
    void bRESETMouseDown() { mResetClick(); }
    void ClockTimer() { run_->ClockTimer(); }
    void bExitClick() { close(); }
    void bHelpClick();
    void Drucker1Click();
    void Label8Click();
    void TimerDateTimer();
    void UpdateProtocolCommands();
    void sbExcelClick();
    void sbWordClick();
    // Runs a command; an exception escaping it is shown in the error box.
    void RunCommandGuarded(const std::function<void()>& command);
    void ShowErrorBox(const QString& text);
    void bCFGClick();
    void LedSignalClick();

    // Controls, named as the window's own.
    QWidget* Panel1 = nullptr;
    QPushButton* bCFG = nullptr;
    QPushButton* bHelp = nullptr;
    QPushButton* bBeenden = nullptr;
    QLabel* Label8 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label6 = nullptr;
    QFrame* PanelLeft = nullptr;
    TimePanels* PanelTimerOwner = nullptr;
    QFrame* PanelButtons = nullptr;
    TColorButton* bSTART = nullptr;
    TColorButton* bLAP = nullptr;
    TColorButton* bSTOP = nullptr;
    TColorButton* bRESET = nullptr;
    ParticipantEntry* Participant = nullptr;  // seStartN, editStartN, bDB
    QLabel* Label9 = nullptr;
    TLed* LedSignal = nullptr;
    QLabel* LabelGesperrt = nullptr;
    QLabel* PanelDate = nullptr;
    ProtocolPanel* PanelProtokoll = nullptr;  // toolbar, SortGrid1 and its popup menu

    QMenuBar* MainMenu1 = nullptr;
    QMenu* HideMenu1 = nullptr;
    QAction* mStart = nullptr;
    QAction* mLap = nullptr;
    QAction* mStop = nullptr;
    QAction* mReset = nullptr;
    QAction* Gesperrt1 = nullptr;
    QAction* EinstellunGen1 = nullptr;
    QAction* Hilfe1 = nullptr;
    QAction* Drucker1 = nullptr;
    QAction* Beenden1 = nullptr;
    QAction* mHilfe = nullptr;

    QTimer* Clock = nullptr;
    QTimer* TimerDate = nullptr;

    TFDlgYesNo* FDlgYesNo = nullptr;
    QPrinter Printer;  // chosen in the printer setup, used for printing

    static constexpr const char* kCaption = "Velquor-Pistavo 2.2";
    static constexpr const char* kMakerUrl = "https://www.velquor-pistavo.de";

  protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // IRunHost: what a run command does to the window.
    void ApplyRunControls(const RunControls& controls) override;
    void SetRunFocus(FocusTarget target) override;
    void LockBarrier(bool arm) override;
    void ShowTime(std::int32_t ms) override;
    void ShowSpeed(std::int32_t s) override;
    void ProcessPendingMessages() override;
    void AddProtocolRow(const QString& c0, const QString& c1, const QString& c2) override;
    int ProtocolRowCount() const override;
    void LayoutFinishedRun(int topRow) override;
    int StartNumber() const override;
    QString NameBoxText() const override;
    void NextParticipant() override;

    void CreateHeader(QWidget* parent);
    void CreateLeftColumn(QWidget* parent);
    void CreateRightPart(QWidget* parent);
    void CreateMenu();
    QAction* AddMenuItem(QAction*& item, const char* name, const QString& caption, int shortcut,
                         bool enabled, void (TFormMain::*handler)());
    void FormResize();
    void LayoutLeftSide();
    QList<ProtocolRow> ProtocolRows() const;

    AppServices services_;
    std::unique_ptr<ProtocolFileDialogs> fileDialogs_;
    std::unique_ptr<TWordExport> wordExport_;
    std::unique_ptr<RunController> run_;
    QString applicationTitle_;
    QString settingsKeyPath_;
    QString templateDocPath_;
    QString helpFile_;
};
