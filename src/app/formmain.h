#pragma once

#include "app/cfgdialog.h"
#include "app/services.h"
#include "app/settingsstore.h"
#include "display/led.h"
#include "platform/base/listeners.h"
#include "display/timepanels.h"
#include "protocol/officeexports.h"
#include "protocol/protocolfiledialogs.h"
#include "protocol/protocolpanel.h"
#include "serial/comport.h"
#include "startlist/participantentry.h"
#include "timing/lightbarrier.h"
#include "timing/locktimer.h"
#include "timing/runcontroller.h"
#include "timing/settings.h"

#include <QMainWindow>

#include <memory>
#include <optional>

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QMenuBar;
class QPrinter;
class QPushButton;
class QTimer;
class QWidget;
class NoticeBar;
class TColorButton;
class TFDlgYesNo;
class ProtocolJournalKeeper;
class ResultsWiring;
class AudienceWiring;
class IdleWriter;
class KeyStatus;
class StartListSession;
class WebWiring;
class AnnounceWiring;
enum class YesNoDefault;

// Stored shortcut value (virtual key code in the low byte, 0x8000 for Alt) as a key sequence.
QKeySequence ShortCutFromStored(int stored);

// The application window: owns every control, timer and component, and wires
// the subsystems together.
class TFormMain final : public QMainWindow,
                        private IRunHost,
                        private ISettingsTarget,
                        private ICfgHost {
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
    bool AskYesNo(const QString& question, YesNoDefault defaultButton);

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
    void mPrinterSetupClick();
    void LogoLinkClick();
    void TimerDateTimer();
    void UpdateProtocolCommands() override;
    void sbExcelClick();
    void sbWordClick();
    // Runs a command; an exception escaping it is shown in the error box.
    void RunCommandGuarded(const std::function<void()>& command);
    void ShowErrorBox(const QString& text);
    // A failure found in the background, told in the notice bar: no box,
    // so the run commands and the barrier keep working.
    void Notify(const QString& cause, const QString& text);
    // While a run is timed, text goes to the notice bar (true); otherwise
    // nothing happens (false) and the caller shows its box.
    bool NotifyWhileTiming(const QString& cause, const QString& text);
    void bCFGClick();
    void LedSignalClick();
    // A setting changed (settings dialog, results window, display): it is
    // in the settings file soon, not only at the end.
    void SettingsChanged();
    // Logout or shutdown (SIGTERM): ends like a close, without questions;
    // unsaved rows stay in the journal and are offered at the next start.
    void Terminate();

    // Controls, named as the window's own.
    QWidget* PanelHeader = nullptr;
    QPushButton* bCFG = nullptr;
    QPushButton* bHelp = nullptr;
    QPushButton* bBeenden = nullptr;
    QLabel* LabelLogoVelquor = nullptr;
    QLabel* LabelLogoPistavo = nullptr;
    QLabel* LabelLogoDomain = nullptr;
    QFrame* PanelLeft = nullptr;
    TimePanels* PanelTimerOwner = nullptr;
    QFrame* PanelButtons = nullptr;
    TColorButton* bSTART = nullptr;
    TColorButton* bLAP = nullptr;
    TColorButton* bSTOP = nullptr;
    TColorButton* bRESET = nullptr;
    ParticipantEntry* Participant = nullptr;  // seStartN, editStartN, bDB
    QLabel* LabelBarrier = nullptr;
    TLed* LedSignal = nullptr;
    QLabel* LabelGesperrt = nullptr;
    QLabel* PanelDate = nullptr;
    ProtocolPanel* PanelProtokoll = nullptr;  // toolbar, GridProtokoll and its popup menu
    NoticeBar* Notices = nullptr;             // over the protocol's top rows when needed

    QMenuBar* KeyMenuBar = nullptr;
    QMenu* KeyMenu = nullptr;
    QAction* mStart = nullptr;
    QAction* mLap = nullptr;
    QAction* mStop = nullptr;
    QAction* mReset = nullptr;
    QAction* mBarrierLock = nullptr;
    QAction* mSettings = nullptr;
    QAction* mHelp = nullptr;
    QAction* mPrinterSetup = nullptr;
    QAction* mExit = nullptr;
    QAction* mHelpF1 = nullptr;

    QTimer* Clock = nullptr;
    QTimer* TimerDate = nullptr;
    std::unique_ptr<QtLockTimer> TimerGesperrt;  // end of the light-barrier lock time
    TComPort* ComPort = nullptr;
    LightBarrier& Barrier() { return *barrier_; }
    std::uint32_t PortWord() const { return portWord_; }  // ports found at start

    TCfgDialog* CfgDialog = nullptr;  // built at its first use, then kept
    TCfgDialog& SettingsDialog();     // builds CfgDialog when needed
    TFDlgYesNo* FDlgYesNo = nullptr;
    // Chosen in the printer setup, used for printing; made on first use.
    QPrinter& Printer();
    ProtocolJournalKeeper& JournalKeeper() { return *journalKeeper_; }
    ResultsWiring& Results() { return *results_; }     // the results window "Wertung"
    KeyStatus& Keys() { return *keyStatus_; }          // the status line's keys and warnings
    AudienceWiring& Audience() { return *audience_; }  // the display "Anzeige"
    WebWiring* Web() { return web_.get(); }  // the web server's block; none without a server
    AnnounceWiring& Announce() { return *announce_; }  // sound and voice at the track

    // Observers of the run display: each time the time panel shows (the
    // audience display alone follows it, every 10 ms), and each change of the
    // run controls, which several follow (display, sound and voice); each
    // listener's subscription ends with it.
    std::function<void(std::int32_t ms)> OnTimeShown;
    [[nodiscard]] platform::Subscription SubscribeRunControlsApplied(
        std::function<void()> handler) {
        return runControlsApplied_.Subscribe(std::move(handler));
    }

    static constexpr const char* kCaption = "Velquor-Pistavo 2.2";
    static constexpr const char* kMakerUrl = "https://www.velquor-pistavo.de";
    // Design size, outer; the width is also the minimum width.
    static constexpr int kDesignWidth = 732;
    static constexpr int kDesignHeight = 549;
    // A changed setting is in the settings file this long after, at the latest
    // (unless a run is timed, then right after it).
    static constexpr int kSettingsDelayMs = 500;

  protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;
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
    // ISettingsTarget: what the settings store applies and reads.
    void SetWindowLeft(std::int32_t left) override;
    void SetWindowTop(std::int32_t top) override;
    void SetWindowWidth(std::int32_t width) override;
    void SetWindowHeight(std::int32_t height) override;
    QRect WindowBounds() const override;
    void SetLockInterval(std::uint32_t ms) override;
    std::uint32_t LockInterval() const override;
    void SetComPort(std::uint8_t port) override;
    // ICfgHost: what confirming the settings dialog brings up to date.
    void ChooseKmFormat() override;
    void ApplyDisplayColors() override;
    bool ClockRunning() const override;
    bool PortOpen() const override;
    void ClosePort() override;
    void OpenPort() override;
    void FreeBarrier() override;
    void FocusPanelLeft() override;
    QString NameBoxText() const override;
    void NextParticipant() override;

    void CreateHeader(QWidget* parent);
    void CreateLeftColumn(QWidget* parent);
    void CreateRightPart(QWidget* parent);
    void CreateMenu();
    void AddMenuItem(QAction*& item, const char* name, const QString& caption, int shortcut,
                     bool enabled, void (TFormMain::*handler)());
    void FormResize();  // column layout; the grid also applies it after its own resizes
    // Settings' Left, Top, Width and Height (outer bounds), fitted to the
    // screen; the frame the system adds is known once the window is shown.
    void ApplyWindowBounds();
    // The frame the window manager put around the window; none before it
    // has framed it (and never without a window manager).
    QMargins FrameMargins() const;
    // Once framed, the bounds applied before are applied again with the
    // frame taken off the size; without a frame by the first activation
    // there is none to wait for.
    void FrameArrived(bool activated);
    void NoteShownBounds();
    void LayoutLeftSide();
    QList<ProtocolRow> ProtocolRows() const;
    // Everything the settings file holds, written now; throws as SaveSettings.
    void StoreSettings();
    // The write after a change; a failure is told once in the status line.
    void WriteChangedSettings();

    AppServices services_;
    std::unique_ptr<ProtocolFileDialogs> fileDialogs_;
    std::unique_ptr<QPrinter> printer_;
    std::unique_ptr<OfficeExports> officeExports_;
    std::unique_ptr<RunControllerTarget> triggerTarget_;
    std::unique_ptr<LightBarrier> barrier_;
    std::uint32_t portWord_ = 0;
    bool destroyed_ = false;
    bool shownOnce_ = false;
    // The outer bounds given while the window manager had not framed the
    // window yet: until it has, they are the window's bounds.
    std::optional<QRect> framePending_;
    bool frameless_ = false;  // activated without a frame: none is expected
    // The outer bounds while shown, kept for the settings: once the window
    // is closed, the window manager has taken its frame away.
    std::optional<QRect> shownBounds_;
    std::unique_ptr<RunController> run_;
    std::unique_ptr<ProtocolJournalKeeper> journalKeeper_;
    std::unique_ptr<ResultsWiring> results_;
    std::unique_ptr<AudienceWiring> audience_;
    platform::Listeners<> runControlsApplied_;
    std::unique_ptr<KeyStatus> keyStatus_;
    std::unique_ptr<StartListSession> startList_;
    std::unique_ptr<IdleWriter> settingsWriter_;
    bool settingsWriteFailed_ = false;
    bool terminating_ = false;
    std::unique_ptr<WebWiring> web_;
    std::unique_ptr<AnnounceWiring> announce_;
    QString applicationTitle_;
    QString settingsKeyPath_;
    QString templateDocPath_;
    QString helpFile_;
};
