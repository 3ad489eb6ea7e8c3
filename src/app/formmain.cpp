// The main window's construction: its controls, their layout and the wiring
// of the components; the other formmain_*.cpp files hold what it does.
#include "formmain.h"

#include "app/announcewiring.h"
#include "app/audiencewiring.h"
#include "app/barrierlamp.h"
#include "app/colorbutton.h"
#include "app/fdlgyesno.h"
#include "app/idlewriter.h"
#include "app/journalkeeper.h"
#include "app/keystatus.h"
#include "app/noticebar.h"
#include "app/programpaths.h"
#include "app/resultswiring.h"
#include "app/startlistsession.h"
#include "app/webwiring.h"
#include "platform/desktop/designfonts.h"
#include "protocol/restoredrows.h"
#include "serial/barrierwiring.h"
#include "serial/connectionhint.h"

#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPrinter>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Caption colours of the run buttons: START and LAP take kYellow, STOP and RESET take kWhite.
constexpr TColor kYellow = 0x00FFFF;
constexpr TColor kWhite = 0xFFFFFF;

// The size is set in pixels, not points, so the design's fixed geometry keeps the same text size
// whatever the screen's DPI.
QFont PixelFont(const QString& family, int pixels, bool bold) {
    QFont font(family);
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

// A logo part: the coloured text over a black copy shifted 2 px right and down.
QLabel* LogoPart(QWidget* parent, const char* name, const QString& text, const QColor& color,
                 int pixels, int x, int y) {
    // The shadow label is created first; a later sibling is drawn above it, so the coloured text
    // lies on top of its black copy.
    const QFont font = platform::ArialFont(pixels, true);
    auto* shadow = new QLabel(text, parent);
    shadow->setObjectName(QString::fromLatin1(name) + QStringLiteral("Shadow"));
    shadow->setFont(font);
    shadow->setStyleSheet(QStringLiteral("color: black; background: transparent;"));
    shadow->adjustSize();
    shadow->move(x + 2, y + 2);
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color.name()));
    label->adjustSize();
    label->move(x, y);
    label->setCursor(Qt::PointingHandCursor);
    return label;
}

}  // namespace

// Construction order matters: the layout widgets, then run_, then the timers, then the serial and
// barrier parts, then FormCreate, then the components that hang off the protocol panel and the
// journal.
TFormMain::TFormMain(const AppServices& services, QWidget* parent)
    : QMainWindow(parent), services_(services) {
    // Title, settings key, template and help file all follow the program file's name.
    const ProgramPaths paths = ProgramPathsFor(services_.programPath);
    applicationTitle_ = paths.title;
    settingsKeyPath_ = paths.settingsKeyPath;
    templateDocPath_ = paths.templateDocPath;
    helpFile_ = paths.helpFile;

    setObjectName(QStringLiteral("FormMain"));
    setWindowTitle(QString::fromLatin1(kCaption));
    setFont(PixelFont(QStringLiteral("Liberation Sans"), 11, false));
    resize(kDesignWidth, kDesignHeight);  // outer size, corrected when first shown
    setMinimumWidth(kDesignWidth);

    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("Central"));
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    CreateHeader(central);
    column->addWidget(PanelHeader);
    auto* body = new QHBoxLayout();
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    CreateLeftColumn(central);
    CreateRightPart(central);
    body->addWidget(PanelLeft);
    // The protocol panel takes all the extra width, while the left column keeps its fixed width.
    body->addWidget(PanelProtokoll, 1);
    column->addLayout(body, 1);
    setCentralWidget(central);
    // keyStatus_ only exists from here on, which is why the Participant handlers test it before
    // use.
    keyStatus_ = std::make_unique<KeyStatus>(*this);

    IRunHost& host = *this;
    run_ = std::make_unique<RunController>(host, *services_.ticks, *services_.clock, Settings);
    run_->SetDecimalSeparator(services_.regional.decimalSeparator);
    CreateMenu();

    Clock = new QTimer(this);
    Clock->setObjectName(QStringLiteral("Clock"));
    // The run clock ticks every 10 ms and is only set up here. PreciseTimer keeps the ticks close
    // to millisecond accuracy.
    Clock->setInterval(10);
    Clock->setTimerType(Qt::PreciseTimer);
    connect(Clock, &QTimer::timeout, this, [this] { ClockTimer(); });

    TimerDate = new QTimer(this);
    TimerDate->setObjectName(QStringLiteral("TimerDate"));
    // The date panel is refreshed every 5 s, and this timer runs from construction on.
    TimerDate->setInterval(5000);
    connect(TimerDate, &QTimer::timeout, this, [this] { TimerDateTimer(); });
    TimerDate->start();

    ApplyRunControls(run_->Controls());
    connect(bCFG, &QPushButton::clicked, this, [this] { bCFGClick(); });

    // Light barriers: the port component, the lock timer and the edge logic.
    TimerGesperrt = std::make_unique<QtLockTimer>(this);
    // The lock time starts from Settings.WaitStart; the settings command later changes it through
    // SetLockInterval.
    TimerGesperrt->SetInterval(Settings.WaitStart);
    // The port is a raw child of the window so that the destructor can delete it before everything
    // else.
    ComPort = new TComPort(*services_.serial, this);
    SetMainFormValues(*ComPort);
    triggerTarget_ = std::make_unique<RunControllerTarget>(*run_);
    barrier_ = std::make_unique<LightBarrier>(Settings, *TimerGesperrt, *triggerTarget_);
    const auto showLamp = [this](LightBarrier& b) {
        ShowBarrierLamp({LabelBarrier, LedSignal, LabelGesperrt, mBarrierLock},
                        b.IndicatorsVisible(), b.Lost(), b.Locked(),
                        b.Lost() ? LostPortHint(*ComPort) : QString());
    };
    // Both events redraw all four indicators from the barrier's current state; the bool argument
    // is not used.
    barrier_->OnBarrierChange = [showLamp](LightBarrier& b, bool) { showLamp(b); };
    barrier_->OnIndicators = [showLamp](LightBarrier& b, bool) { showLamp(b); };
    BindLightBarrier(*ComPort, *barrier_);
    // A handler error is rethrown inside RunCommandGuarded, so it is reported the same way as an
    // error from a command.
    ComPort->OnHandlerError = [this](TComPort&, std::exception_ptr error) {
        RunCommandGuarded([error] { std::rethrow_exception(error); });
    };

    FormCreate();
    // The confirmation dialog comes after the window's start-up; the settings
    // dialog, which lists the ports the start-up scan found, waits for its
    // first use, so that starting the program builds nothing nobody asked for.
    FDlgYesNo = new TFDlgYesNo(applicationTitle_, this);
    journalKeeper_ = std::make_unique<ProtocolJournalKeeper>(
        services_.stateFolder, *PanelProtokoll,
        [this](const QString& question, YesNoDefault def) { return AskYesNo(question, def); },
        [this](const QString& text) { ShowErrorBox(text); });
    journalKeeper_->OnWriteFailed = [this](const QString& text) {
        Notify(QStringLiteral("journal"), text);
    };
    // Each wiring takes what was made before it (results the journal, audience the results), and
    // the destructor resets them in the reverse order.
    results_ = std::make_unique<ResultsWiring>(*this, services_, *journalKeeper_);
    audience_ = std::make_unique<AudienceWiring>(*this, services_, *results_);

    // Neither file is written while a run is timed: a stalling disk must
    // not hold up a STOP.
    const auto timing = [this] { return run_->ClockRunning(); };
    startList_ = std::make_unique<StartListSession>(*Participant, *journalKeeper_,
                                                    results_->Events(), timing);
    // Rows the journal restores are passed on to the start list session.
    journalKeeper_->OnRestored = [this](ProtocolJournalKeeper&,
                                        const std::vector<ProtocolRow>& rows) {
        startList_->Restored(rows);
    };
    // A place change in the results counts as a settings change and so reaches the delayed writer.
    results_->OnPlaceChanged = [this] { SettingsChanged(); };
    // Made after the start-up sequence: what it reads is no change.
    settingsWriter_ = std::make_unique<IdleWriter>(
        kSettingsDelayMs, timing, [this] { WriteChangedSettings(); }, nullptr);
    // The web part exists only when a web service was supplied.
    if (services_.web) {
        web_ = std::make_unique<WebWiring>(*this, *services_.web, *audience_, *results_);
    }
    announce_ = std::make_unique<AnnounceWiring>(*this, services_, *results_);
}

TFormMain::~TFormMain() {
    // The port goes first, while the barrier and the controls its last
    // events reach are still there.
    delete ComPort;
    ComPort = nullptr;
    // Explicit resets fix the teardown order instead of leaving it to the order in which the
    // members are declared; each part goes before whatever it holds on to.
    settingsWriter_.reset();
    startList_.reset();      // before the name box and the journal it keeps a file beside
    web_.reset();            // stops the server before the display it follows
    announce_.reset();       // gives the display its run handler back
    audience_.reset();       // gives the results their handlers back
    results_.reset();        // gives the journal back its handler
    journalKeeper_.reset();  // before the panel it listens to
}

void TFormMain::CreateHeader(QWidget* parent) {
    PanelHeader = new QWidget(parent);
    PanelHeader->setObjectName(QStringLiteral("PanelHeader"));
    // The header has a fixed height of 33, with the buttons placed at y 4 and 25 high inside it.
    PanelHeader->setFixedHeight(33);
    PanelHeader->setFont(PixelFont(QStringLiteral("Liberation Sans"), 11, true));

    auto headerButton = [this](const char* name, const QString& caption, int x, int width) {
        auto* button = new QPushButton(caption, PanelHeader);
        button->setObjectName(QString::fromLatin1(name));
        button->setGeometry(x, 4, width, 25);
        button->setCursor(Qt::PointingHandCursor);
        button->setAutoDefault(false);
        // The menu items carry the same Alt keys; two owners of one key would
        // make Qt ignore both, so the menu keeps them.
        button->setShortcut(QKeySequence());
        return button;
    };
    bCFG = headerButton("bCFG", QStringLiteral("&Einstellungen"), 4, 100);
    bHelp = headerButton("bHelp", QStringLiteral("H&ilfe"), 108, 70);
    bBeenden = headerButton("bBeenden", QStringLiteral("&Beenden"), 182, 80);
    connect(bHelp, &QPushButton::clicked, this, [this] { bHelpClick(); });
    connect(bBeenden, &QPushButton::clicked, this, [this] { bExitClick(); });

    // The logo parts run left to right, each starting 2 px after the previous part's width. The
    // smaller ".de" is placed 11 px lower, so it sits on the same baseline area.
    LabelLogoVelquor = LogoPart(PanelHeader, "LabelLogoVelquor", QStringLiteral("Velquor"),
                                QColor(255, 0, 0), 27, 300, 0);
    LabelLogoPistavo =
        LogoPart(PanelHeader, "LabelLogoPistavo", QStringLiteral("Pistavo"), QColor(0, 128, 0), 27,
                 LabelLogoVelquor->x() + LabelLogoVelquor->width() + 2, 0);
    LabelLogoDomain =
        LogoPart(PanelHeader, "LabelLogoDomain", QStringLiteral(".de"), QColor(128, 128, 128), 15,
                 LabelLogoPistavo->x() + LabelLogoPistavo->width() + 2, 11);
    // Only the coloured labels get the window as event filter, not their shadows.
    for (QLabel* part : {LabelLogoVelquor, LabelLogoPistavo, LabelLogoDomain}) {
        part->installEventFilter(this);
    }
}

void TFormMain::CreateLeftColumn(QWidget* parent) {
    PanelLeft = new QFrame(parent);
    PanelLeft->setObjectName(QStringLiteral("PanelLeft"));
    PanelLeft->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // The time panels' width inside the sunken border, not over it.
    PanelLeft->setFixedWidth(TimePanels::kWidth + 2 * PanelLeft->frameWidth());
    // The column can take focus itself, which lets the settings command move the focus to it.
    PanelLeft->setFocusPolicy(Qt::StrongFocus);
    auto* stack = new QVBoxLayout(PanelLeft);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    PanelTimerOwner = new TimePanels(PanelLeft);
    stack->addWidget(PanelTimerOwner);

    PanelButtons = new QFrame(PanelLeft);
    PanelButtons->setObjectName(QStringLiteral("PanelButtons"));
    PanelButtons->setAutoFillBackground(true);
    QPalette shadow = PanelButtons->palette();
    // The buttons area is filled with the default palette's Dark colour, not the button face.
    shadow.setColor(QPalette::Window, QPalette().color(QPalette::Dark));
    PanelButtons->setPalette(shadow);
    stack->addWidget(PanelButtons, 1);

    // Each run button is 136 x 30 with a fixed geometry. The four positions step 48 px right and
    // 32 px down, a staircase from START to RESET.
    auto runButton = [this](const char* name, const QString& caption, const QString& hint,
                            TColor text, int x, int y) {
        auto* button = new TColorButton(caption, PanelButtons);
        button->setObjectName(QString::fromLatin1(name));
        button->setGeometry(x, y, 136, 30);
        button->setFont(platform::ArialFont(19, true));
        button->setToolTip(hint);
        button->SetTextColor(text);
        return button;
    };
    bSTART = runButton("bSTART", QStringLiteral("START"), QStringLiteral("F5"), kYellow, 2, 71);
    bLAP = runButton("bLAP", QStringLiteral("LAP"), QStringLiteral("F4"), kYellow, 50, 103);
    bSTOP = runButton("bSTOP", QStringLiteral("STOPP"), QStringLiteral("F9"), kWhite, 98, 135);
    bRESET =
        runButton("bRESET", QStringLiteral("00:00"), QStringLiteral("Alt+0"), kWhite, 146, 167);
    // clicked follows a release or a keyboard activation; START, STOP and RESET also act on the
    // press through OnMouseDown, while LAP acts only on clicked.
    connect(bSTART, &QPushButton::clicked, this, [this] { mStartClick(); });
    connect(bLAP, &QPushButton::clicked, this, [this] { mLapClick(); });
    connect(bSTOP, &QPushButton::clicked, this, [this] { mStopClick(); });
    connect(bRESET, &QPushButton::clicked, this, [this] { bRESETClick(); });
    bSTART->OnMouseDown = [this](TColorButton&) { bSTARTMouseDown(); };
    bSTOP->OnMouseDown = [this](TColorButton&) { bSTOPMouseDown(); };
    bRESET->OnMouseDown = [this](TColorButton&) { bRESETMouseDown(); };

    Participant = new ParticipantEntry(*PanelButtons, *services_.modal);
    Participant->SetStartButton(bSTART);
    Participant->OnStartListFileName = [this](ParticipantEntry&) {
        // A cancelled open dialog gives an empty name.
        return fileDialogs_->ExecOpen().value_or(QString());
    };
    Participant->OnRunShortcuts = [this](ParticipantEntry& sender, const RunShortcutKeys& keys) {
        // The run commands' shortcuts follow the entry's current mode and live on the menu
        // actions.
        mStart->setShortcut(keys.start);
        mLap->setShortcut(keys.lap);
        mStop->setShortcut(keys.stop);
        mReset->setShortcut(keys.reset);
        if (keyStatus_)
            keyStatus_->ShowKeys(sender.ShortcutMode());
        // The buttons' hints name the keys that work now.
        const std::pair<QPushButton*, const QKeySequence*> hints[] = {
            {bSTART, &keys.start}, {bLAP, &keys.lap}, {bSTOP, &keys.stop}, {bRESET, &keys.reset}};
        // A key that is empty leaves the button's earlier tooltip in place.
        for (const auto& [button, key] : hints) {
            if (!key->isEmpty()) {
                button->setToolTip(key->toString(QKeySequence::NativeText));
            }
        }
    };
    Participant->OnHintChanged = [this](ParticipantEntry& sender) {
        if (keyStatus_)
            keyStatus_->ShowListEnd(sender.ListEndHint());
    };

    // Light-barrier indicators, shown while the serial port is open.
    LabelBarrier = new QLabel(QStringLiteral("LS:"), PanelButtons);
    LabelBarrier->setObjectName(QStringLiteral("LabelBarrier"));
    LabelBarrier->setGeometry(3, 166, 32, 22);
    LabelBarrier->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    LabelBarrier->setFont(platform::ArialFont(19, true));
    LabelBarrier->hide();
    LedSignal = new TLed(PanelButtons);
    LedSignal->setObjectName(QStringLiteral("LedSignal"));
    LedSignal->setGeometry(35, 170, 16, 16);
    LedSignal->SetShape(TLedShape::lsCircle);
    LedSignal->SetKind(TLedKind::lkRed);
    LedSignal->SetValue(true);
    LedSignal->setCursor(Qt::PointingHandCursor);
    LedSignal->setToolTip(QStringLiteral("F12"));
    LedSignal->OnClick = [this](TLed&) { LedSignalClick(); };
    LedSignal->hide();
    LabelGesperrt = new QLabel(QStringLiteral("Gesperrt"), PanelButtons);
    LabelGesperrt->setObjectName(QStringLiteral("LabelGesperrt"));
    LabelGesperrt->setGeometry(54, 166, 75, 22);
    LabelGesperrt->setFont(platform::ArialFont(19, false));
    LabelGesperrt->hide();

    // This layout holds only a stretch and the date panel, pushing the date to the bottom. The run
    // buttons and indicators keep their absolute geometry and are not in the layout.
    auto* buttonsLayout = new QVBoxLayout(PanelButtons);
    buttonsLayout->setContentsMargins(0, 0, 0, 0);
    buttonsLayout->addStretch(1);
    PanelDate = new QLabel(QStringLiteral("00:00"), PanelButtons);
    PanelDate->setObjectName(QStringLiteral("PanelDate"));
    PanelDate->setFixedHeight(32);
    PanelDate->setAlignment(Qt::AlignCenter);
    PanelDate->setFont(platform::ArialFont(27, true));
    PanelDate->setFrameStyle(QFrame::Panel | QFrame::Raised);
    PanelDate->setStyleSheet(QStringLiteral("color: black;"));
    buttonsLayout->addWidget(PanelDate);
}

void TFormMain::CreateRightPart(QWidget* parent) {
    // The file dialogs are made first because the protocol panel's services take them by
    // reference.
    fileDialogs_ = std::make_unique<ProtocolFileDialogs>(*services_.modal, applicationTitle_,
                                                         services_.documentsFolder);
    fileDialogs_->OnConfirmReplace = [this](ProtocolFileDialogs&, const QString& fileName) {
        // The question is shortened to fit the label's font and width, and it opens with "Nein"
        // focused because a replace discards a file.
        return FDlgYesNo->Ask(*services_.modal,
                              ReplaceQuestion(fileName, FDlgYesNo->LabelQuestion->fontMetrics(),
                                              FDlgYesNo->LabelQuestion->width()),
                              YesNoDefault::No);
    };
    PanelProtokoll = new ProtocolPanel(
        ProtocolServices{*services_.modal, *services_.clipboard, *services_.shell, *services_.clock,
                         *fileDialogs_, PrinterSource([this]() -> QPrinter& { return Printer(); })},
        [this](const QString& question) { return AskYesNo(question); }, parent);
    PanelProtokoll->SetApplicationTitle(applicationTitle_);
    PanelProtokoll->SetPageFileName(applicationTitle_ + QStringLiteral(".html"));
    PanelProtokoll->SetPageFolder(services_.documentsFolder);
    // The user's own template first, then the one shipped with the program.
    const QStringList templates =
        TemplateDocPaths(ProgramPathsFor(services_.programPath), services_.userDataFolder);
    PanelProtokoll->SetTemplateDocPaths(templates);
    // When the panel's commands change, the left column is laid out again.
    PanelProtokoll->OnCommandsUpdated = [this](ProtocolPanel&) { LayoutLeftSide(); };
    PanelProtokoll->OnRowsDeleted = [this](ProtocolPanel&) {
        // After rows are deleted, the focus returns to START, but only if START can be used.
        if (bSTART->isEnabled()) {
            bSTART->setFocus();
        }
    };
    PanelProtokoll->OnLoaded = [this](ProtocolPanel&) { run_->SetDeleteRowEnabled(true); };
    Notices = new NoticeBar(
        PanelProtokoll, PanelProtokoll->findChild<QWidget*>(QStringLiteral("PanelProtokollBar")));
    // Page failures and office messages both go through NotifyWhileTiming, each under its own key.
    PanelProtokoll->OnPageFailure = [this](ProtocolPanel&, const QString& text) {
        return NotifyWhileTiming(QStringLiteral("protocolpage"), text);
    };
    PanelProtokoll->OnExcelClick = [this](ProtocolPanel&) { sbExcelClick(); };
    PanelProtokoll->OnWordClick = [this](ProtocolPanel&) { sbWordClick(); };
    PanelProtokoll->OnSaveWord = [this](ProtocolPanel&, const QString& fileName) {
        RunCommandGuarded([&] {
            // A document the operator asked to save counts as a save, of
            // the rows it holds: rows added while the office worked are not.
            const QList<ProtocolRow> rows = ProtocolRows();
            // The completion callback keeps its own copy of the rows. Example: five rows are saved
            // and a sixth is added meanwhile; the lists differ, so the panel stays unsaved.
            officeExports_->SaveWord(fileName, rows, [this, rows](bool saved) {
                if (saved && ProtocolRows() == rows) {
                    PanelProtokoll->MarkSaved();
                }
            });
        });
    };

    // The exports are made after the panel whose click handlers use them; those handlers only run
    // once the window is up.
    officeExports_ = std::make_unique<OfficeExports>(*services_.automation, *services_.clock,
                                                     *services_.modal, this);
    officeExports_->SetApplicationTitle(applicationTitle_);
    officeExports_->SetTemplateDocPaths(templates);
    // After a Word failure the panel's Word command is switched off.
    officeExports_->OnWordFailed = [this](OfficeExports&) {
        PanelProtokoll->SetWordEnabled(false);
    };
    officeExports_->OnMessage = [this](OfficeExports&, const QString& text) {
        return NotifyWhileTiming(QStringLiteral("office"), text);
    };
}

void TFormMain::TimerDateTimer() {
    PanelDate->setText(DatePanelText(services_.clock->Now(), services_.regional));
}

// With laps, LAP is shown and STOP stays on the staircase at (98, 135); with no laps, LAP is
// hidden and STOP moves to (80, 119).
void TFormMain::LayoutLeftSide() {
    const int laps = Settings.Laps;
    bLAP->setVisible(laps > 0);
    if (laps > 0) {
        bSTOP->move(98, 135);
    } else {
        bSTOP->move(80, 119);
    }
    // Only 0 and 1 are meaningful; a hand-edited other value shows the panel.
    PanelTimerOwner->SetSpeedShown(Settings.Speed != 0);
    // Example: RESET at y 167 and 30 high plus a 32 px date panel and 8 gives 237, added to the
    // time panels' height.
    PanelProtokoll->setMinimumHeight(PanelTimerOwner->height() + bRESET->y() + bRESET->height() +
                                     PanelDate->height() + 8);
}

void TFormMain::FormResize() {
    // Resizing is handed on to the protocol panel.
    PanelProtokoll->FormResize();
}
