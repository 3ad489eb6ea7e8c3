#include "formmain.h"

#include "app/barrierlamp.h"
#include "app/colorbutton.h"
#include "app/fdlgyesno.h"
#include "app/journalkeeper.h"
#include "app/programpaths.h"
#include "app/resultswiring.h"
#include "app/spectatorwiring.h"
#include "platform/base/tickcount.h"
#include "platform/desktop/help.h"
#include "platform/desktop/modal.h"
#include "platform/desktop/shell.h"
#include "protocol/officeexports.h"
#include "serial/barrierwiring.h"
#include "serial/connectionhint.h"
#include "serial/portnames.h"
#include "serial/portscan.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr TColor kYellow = 0x00FFFF;
constexpr TColor kWhite = 0xFFFFFF;

QFont PixelFont(const QString& family, int pixels, bool bold) {
    QFont font(family);
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

// A logo part: the coloured text over a black copy shifted 2 px right and down.
QLabel* LogoPart(QWidget* parent, const char* name, const QString& text, const QColor& color,
                 int pixels, int x, int y) {
    const QFont font = ArialFont(pixels, true);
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

QKeySequence ShortCutFromStored(int stored) {
    if (stored == 0) {
        return {};
    }
    const int vk = stored & 0xFF;
    int key = 0;
    if (vk >= 0x70 && vk <= 0x87) {
        key = Qt::Key_F1 + (vk - 0x70);
    } else if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z')) {
        key = vk;  // Qt uses the same codes for digits and capital letters
    }
    int modifiers = 0;
    if (stored & 0x8000) {
        modifiers |= Qt::AltModifier;
    }
    if (stored & 0x4000) {
        modifiers |= Qt::ControlModifier;
    }
    if (stored & 0x2000) {
        modifiers |= Qt::ShiftModifier;
    }
    return QKeySequence(key | modifiers);
}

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
    column->addWidget(Panel1);
    auto* body = new QHBoxLayout();
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    CreateLeftColumn(central);
    CreateRightPart(central);
    body->addWidget(PanelLeft);
    body->addWidget(PanelProtokoll, 1);
    column->addLayout(body, 1);
    setCentralWidget(central);

    IRunHost& host = *this;
    run_ = std::make_unique<RunController>(host, *services_.ticks, *services_.clock, Settings);
    run_->SetDecimalSeparator(services_.regional.decimalSeparator);
    CreateMenu();

    Clock = new QTimer(this);
    Clock->setObjectName(QStringLiteral("Clock"));
    Clock->setInterval(10);
    Clock->setTimerType(Qt::PreciseTimer);
    connect(Clock, &QTimer::timeout, this, [this] { ClockTimer(); });

    TimerDate = new QTimer(this);
    TimerDate->setObjectName(QStringLiteral("TimerDate"));
    TimerDate->setInterval(5000);
    connect(TimerDate, &QTimer::timeout, this, [this] { TimerDateTimer(); });
    TimerDate->start();

    ApplyRunControls(run_->Controls());
    connect(bCFG, &QPushButton::clicked, this, [this] { bCFGClick(); });

    // Light barriers: the port component, the lock timer and the edge logic.
    TimerGesperrt = std::make_unique<QtLockTimer>(this);
    TimerGesperrt->SetInterval(Settings.WaitStart);
    ComPort = new TComPort(*services_.serial, this);
    SetMainFormValues(*ComPort);
    triggerTarget_ = std::make_unique<RunControllerTarget>(*run_);
    barrier_ = std::make_unique<LightBarrier>(Settings, *TimerGesperrt, *triggerTarget_);
    const auto showLamp = [this](LightBarrier& b) {
        ShowBarrierLamp({Label9, LedSignal, LabelGesperrt, Gesperrt1}, b.IndicatorsVisible(),
                        b.Lost(), b.Locked(), b.Lost() ? LostPortHint(*ComPort) : QString());
    };
    barrier_->OnBarrierChange = [showLamp](LightBarrier& b, bool) { showLamp(b); };
    barrier_->OnIndicators = [showLamp](LightBarrier& b, bool) { showLamp(b); };
    BindLightBarrier(*ComPort, *barrier_);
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
    results_ = std::make_unique<ResultsWiring>(*this, services_, *journalKeeper_);
    spectator_ = std::make_unique<SpectatorWiring>(*this, services_, *results_);
}

TFormMain::~TFormMain() {
    // The port goes first, while the barrier and the controls its last
    // events reach are still there.
    delete ComPort;
    ComPort = nullptr;
    spectator_.reset();      // gives the results their handlers back
    results_.reset();        // gives the journal back its handler
    journalKeeper_.reset();  // before the panel it listens to
}

void TFormMain::CreateHeader(QWidget* parent) {
    Panel1 = new QWidget(parent);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(33);
    Panel1->setFont(PixelFont(QStringLiteral("Liberation Sans"), 11, true));

    auto headerButton = [this](const char* name, const QString& caption, int x, int width) {
        auto* button = new QPushButton(caption, Panel1);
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

    Label8 = LogoPart(Panel1, "Label8", QStringLiteral("Velquor"), QColor(255, 0, 0), 27, 300, 0);
    Label5 = LogoPart(Panel1, "Label5", QStringLiteral("Pistavo"), QColor(0, 128, 0), 27,
                      Label8->x() + Label8->width() + 2, 0);
    Label6 = LogoPart(Panel1, "Label6", QStringLiteral(".de"), QColor(128, 128, 128), 15,
                      Label5->x() + Label5->width() + 2, 11);
    for (QLabel* part : {Label8, Label5, Label6}) {
        part->installEventFilter(this);
    }
}

void TFormMain::CreateLeftColumn(QWidget* parent) {
    PanelLeft = new QFrame(parent);
    PanelLeft->setObjectName(QStringLiteral("PanelLeft"));
    PanelLeft->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // The time panels' width inside the sunken border, not over it.
    PanelLeft->setFixedWidth(TimePanels::kWidth + 2 * PanelLeft->frameWidth());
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
    shadow.setColor(QPalette::Window, QPalette().color(QPalette::Dark));
    PanelButtons->setPalette(shadow);
    stack->addWidget(PanelButtons, 1);

    auto runButton = [this](const char* name, const QString& caption, const QString& hint,
                            TColor text, int x, int y) {
        auto* button = new TColorButton(caption, PanelButtons);
        button->setObjectName(QString::fromLatin1(name));
        button->setGeometry(x, y, 136, 30);
        button->setFont(ArialFont(19, true));
        button->setToolTip(hint);
        button->SetTextColor(text);
        return button;
    };
    bSTART = runButton("bSTART", QStringLiteral("START"), QStringLiteral("F5"), kYellow, 2, 71);
    bLAP = runButton("bLAP", QStringLiteral("LAP"), QStringLiteral("F4"), kYellow, 50, 103);
    bSTOP = runButton("bSTOP", QStringLiteral("STOPP"), QStringLiteral("F9"), kWhite, 98, 135);
    bRESET =
        runButton("bRESET", QStringLiteral("00:00"), QStringLiteral("Alt+0"), kWhite, 146, 167);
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
        return fileDialogs_->ExecOpen().value_or(QString());
    };
    Participant->OnRunShortcuts = [this](ParticipantEntry&, const RunShortcutKeys& keys) {
        mStart->setShortcut(keys.start);
        mLap->setShortcut(keys.lap);
        mStop->setShortcut(keys.stop);
        mReset->setShortcut(keys.reset);
    };

    // Light-barrier indicators, shown while the serial port is open.
    Label9 = new QLabel(QStringLiteral("LS:"), PanelButtons);
    Label9->setObjectName(QStringLiteral("Label9"));
    Label9->setGeometry(3, 166, 32, 22);
    Label9->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Label9->setFont(ArialFont(19, true));
    Label9->hide();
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
    LabelGesperrt->setFont(ArialFont(19, false));
    LabelGesperrt->hide();

    auto* buttonsLayout = new QVBoxLayout(PanelButtons);
    buttonsLayout->setContentsMargins(0, 0, 0, 0);
    buttonsLayout->addStretch(1);
    PanelDate = new QLabel(QStringLiteral("00:00"), PanelButtons);
    PanelDate->setObjectName(QStringLiteral("PanelDate"));
    PanelDate->setFixedHeight(32);
    PanelDate->setAlignment(Qt::AlignCenter);
    PanelDate->setFont(ArialFont(27, true));
    PanelDate->setFrameStyle(QFrame::Panel | QFrame::Raised);
    PanelDate->setStyleSheet(QStringLiteral("color: black;"));
    buttonsLayout->addWidget(PanelDate);
}

void TFormMain::CreateRightPart(QWidget* parent) {
    fileDialogs_ = std::make_unique<ProtocolFileDialogs>(
        *services_.modal, QFileInfo(services_.programPath).absolutePath(), applicationTitle_);
    fileDialogs_->OnConfirmReplace = [this](ProtocolFileDialogs&, const QString& fileName) {
        return FDlgYesNo->Ask(
            *services_.modal,
            ReplaceQuestion(fileName, FDlgYesNo->Label1->fontMetrics(), FDlgYesNo->Label1->width()),
            YesNoDefault::No);
    };
    PanelProtokoll = new ProtocolPanel(
        ProtocolServices{*services_.modal, *services_.clipboard, *services_.shell, *services_.clock,
                         *fileDialogs_, PrinterSource([this]() -> QPrinter& { return Printer(); })},
        [this](const QString& question) { return AskYesNo(question); }, parent);
    PanelProtokoll->SetApplicationTitle(applicationTitle_);
    PanelProtokoll->SetPageFileName(applicationTitle_ + QStringLiteral(".html"));
    PanelProtokoll->SetPageFolder(services_.documentsFolder);
    PanelProtokoll->SetTemplateDocPath(templateDocPath_);
    PanelProtokoll->OnCommandsUpdated = [this](ProtocolPanel&) { LayoutLeftSide(); };
    PanelProtokoll->OnRowsDeleted = [this](ProtocolPanel&) {
        if (bSTART->isEnabled()) {
            bSTART->setFocus();
        }
    };
    PanelProtokoll->OnLoaded = [this](ProtocolPanel&) { run_->SetDeleteRowEnabled(true); };
    PanelProtokoll->OnExcelClick = [this](ProtocolPanel&) { sbExcelClick(); };
    PanelProtokoll->OnWordClick = [this](ProtocolPanel&) { sbWordClick(); };
    PanelProtokoll->OnSaveWord = [this](ProtocolPanel&, const QString& fileName) {
        RunCommandGuarded([&] {
            // A document the operator asked to save counts as a save.
            if (officeExports_->SaveWord(fileName, ProtocolRows())) {
                PanelProtokoll->MarkSaved();
            }
        });
    };

    officeExports_ = std::make_unique<OfficeExports>(*services_.automation, *services_.clock,
                                                     *services_.modal, this);
    officeExports_->SetApplicationTitle(applicationTitle_);
    officeExports_->SetTemplateDocPath(templateDocPath_);
    officeExports_->OnWordFailed = [this](OfficeExports&) {
        PanelProtokoll->SetWordEnabled(false);
    };
}

void TFormMain::AddMenuItem(QAction*& item, const char* name, const QString& caption, int shortcut,
                            bool enabled, void (TFormMain::*handler)()) {
    item = HideMenu1->addAction(caption);
    item->setObjectName(QString::fromLatin1(name));
    item->setShortcut(ShortCutFromStored(shortcut));
    item->setShortcutContext(Qt::WindowShortcut);
    item->setEnabled(enabled);
    // The menu itself is never shown; the window carries the items so that
    // their keys work from anywhere in it, while the item is enabled.
    addAction(item);
    connect(item, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
}

void TFormMain::CreateMenu() {
    MainMenu1 = new QMenuBar(this);
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    MainMenu1->setVisible(false);
    HideMenu1 = MainMenu1->addMenu(QStringLiteral("HideMenu"));
    HideMenu1->setObjectName(QStringLiteral("HideMenu1"));
    HideMenu1->menuAction()->setVisible(false);

    AddMenuItem(mStart, "mStart", QStringLiteral("&Start"), 116, true, &TFormMain::mStartClick);
    AddMenuItem(mLap, "mLap", QStringLiteral("&Lap"), 115, false, &TFormMain::mLapClick);
    AddMenuItem(mStop, "mStop", QStringLiteral("Sto&pp"), 120, false, &TFormMain::mStopClick);
    AddMenuItem(mReset, "mReset", QStringLiteral("Reset"), 32816, false, &TFormMain::mResetClick);
    AddMenuItem(Gesperrt1, "Gesperrt1", QStringLiteral("Gesperrt"), 123, false,
                &TFormMain::LedSignalClick);
    HideMenu1->addSeparator()->setObjectName(QStringLiteral("N2"));
    AddMenuItem(EinstellunGen1, "EinstellunGen1", QStringLiteral("&Einstellungen"), 32837, true,
                &TFormMain::bCFGClick);
    AddMenuItem(Hilfe1, "Hilfe1", QStringLiteral("H&ilfe"), 32841, true, &TFormMain::bHelpClick);
    AddMenuItem(Drucker1, "Drucker1", QStringLiteral("&Drucker"), 32836, true,
                &TFormMain::Drucker1Click);
    AddMenuItem(Beenden1, "Beenden1", QStringLiteral("&Beenden"), 32834, true,
                &TFormMain::bExitClick);
    AddMenuItem(mHilfe, "mHilfe", QStringLiteral("Hilfe"), 112, true, &TFormMain::bHelpClick);
}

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
    results_->Finish();    // also puts the results window's place into Settings
    spectator_->Finish();  // the display's screen and the page's folder too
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

void TFormMain::mResetClick() {
    // A click of bRESET (none while it is disabled): its handler, question included.
    bRESET->click();
}

void TFormMain::bSTARTMouseDown() {
    run_->PressIfEnabled(RunCommand::Start);
}

void TFormMain::bSTOPMouseDown() {
    run_->PressIfEnabled(RunCommand::Stop);
}

void TFormMain::bHelpClick() {
    services_.help->ShowContents(helpFile_);
}

void TFormMain::Drucker1Click() {
    QPrintDialog dialog(&Printer(), this);
    dialog.setWindowTitle(QStringLiteral("Druckereinrichtung"));
    services_.modal->Exec(dialog);
}

QPrinter& TFormMain::Printer() {
    if (!printer_) {
        printer_ = std::make_unique<QPrinter>();
    }
    return *printer_;
}

void TFormMain::Label8Click() {
    services_.shell->Open(
        QString::fromLatin1(kMakerUrl), [window = QPointer<TFormMain>(this)](const QString& url) {
            if (window) {
                window->ShowErrorBox(QStringLiteral("Auf diesem Rechner ist kein Webbrowser "
                                                    "eingerichtet. Die Webseite lautet:\n") +
                                     url);
            }
        });
}

void TFormMain::TimerDateTimer() {
    PanelDate->setText(DatePanelText(services_.clock->Now(), services_.regional));
}

void TFormMain::UpdateProtocolCommands() {
    PanelProtokoll->UpdateProtocolCommands();  // ends in LayoutLeftSide
}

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
    PanelProtokoll->setMinimumHeight(PanelTimerOwner->height() + bRESET->y() + bRESET->height() +
                                     PanelDate->height() + 8);
}

void TFormMain::FormResize() {
    PanelProtokoll->FormResize();
}

QList<ProtocolRow> TFormMain::ProtocolRows() const {
    const auto& rows = PanelProtokoll->Store().Rows();
    return QList<ProtocolRow>(rows.begin(), rows.end());
}

void TFormMain::sbExcelClick() {
    RunCommandGuarded([this] { officeExports_->sbExcelClick(ProtocolRows()); });
}

void TFormMain::sbWordClick() {
    RunCommandGuarded([this] { officeExports_->sbWordClick(ProtocolRows()); });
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

void TFormMain::closeEvent(QCloseEvent* event) {
    // Closing during a run asks first; then rows not saved are asked about.
    if ((run_->ClockRunning() && !AskYesNo(QStringLiteral("Beenden?"))) ||
        !journalKeeper_->ConfirmClose()) {
        event->ignore();
        return;
    }
    event->accept();
}

bool TFormMain::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease &&
        (watched == Label8 || watched == Label5 || watched == Label6)) {
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            Label8Click();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TFormMain::ApplyRunControls(const RunControls& c) {
    // Qt hands the focus of a control being disabled to the next one in the
    // tab order; parking it on the left panel instead keeps it from passing
    // through the name box, which would count as the operator leaving it.
    if (QWidget* focus = QApplication::focusWidget()) {
        const bool losesFocus =
            (focus == bSTART && !c.start.enabled) || (focus == bLAP && !c.lap.enabled) ||
            (focus == bSTOP && !c.stop.enabled) || (focus == bRESET && !c.reset.enabled) ||
            (focus == bCFG && !c.cfgEnabled);
        if (losesFocus) {
            PanelLeft->setFocus(Qt::OtherFocusReason);
        }
    }
    auto apply = [](TColorButton* button, QAction* twin, const RunButton& state) {
        button->setEnabled(state.enabled);
        twin->setEnabled(state.enabled);
        button->SetFace(state.face == Face::ButtonFace
                            ? std::nullopt
                            : std::optional<TColor>(FaceColor(state.face)));
        button->setText(state.caption);
    };
    apply(bSTART, mStart, c.start);
    apply(bLAP, mLap, c.lap);
    apply(bSTOP, mStop, c.stop);
    apply(bRESET, mReset, c.reset);
    bCFG->setEnabled(c.cfgEnabled);
    Participant->SetParticipantEnabled(c.participantEnabled);
    PanelProtokoll->SetDeleteRowEnabled(c.deleteRowEnabled);
    if (c.clockRunning && !Clock->isActive()) {
        Clock->start();
    } else if (!c.clockRunning && Clock->isActive()) {
        Clock->stop();
    }
    if (OnRunControlsApplied) {
        OnRunControlsApplied();
    }
}

void TFormMain::SetRunFocus(FocusTarget target) {
    switch (target) {
        case FocusTarget::Start:
            bSTART->setFocus();
            break;
        case FocusTarget::Lap:
            bLAP->setFocus();
            break;
        case FocusTarget::Stop:
            bSTOP->setFocus();
            break;
        case FocusTarget::Reset:
            bRESET->setFocus();
            break;
        case FocusTarget::None:
            break;
    }
}

void TFormMain::LockBarrier(bool arm) {
    barrier_->LockBarrier(arm);
}

void TFormMain::LedSignalClick() {
    barrier_->LedSignalClick();
}

void TFormMain::bCFGClick() {
    RunCommandGuarded(
        [this] { RunSettingsDialog(SettingsDialog(), *services_.modal, Settings, *this); });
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

void TFormMain::ShowTime(std::int32_t ms) {
    PanelTimerOwner->ShowOnPanel(DisplayPanel::Time, ms);
    if (OnTimeShown) {
        OnTimeShown(ms);
    }
}

void TFormMain::ShowSpeed(std::int32_t s) {
    PanelTimerOwner->ShowOnPanel(DisplayPanel::Speed, s);
}

void TFormMain::ProcessPendingMessages() {
    QCoreApplication::processEvents();
}

void TFormMain::AddProtocolRow(const QString& c0, const QString& c1, const QString& c2) {
    PanelProtokoll->AddProtocolRow(c0, c1, c2);
}

int TFormMain::ProtocolRowCount() const {
    return PanelProtokoll->RowCount();
}

void TFormMain::LayoutFinishedRun(int topRow) {
    PanelProtokoll->LayoutFinishedRun(topRow);
}

int TFormMain::StartNumber() const {
    return Participant->StartNumber();
}

QString TFormMain::NameBoxText() const {
    return Participant->NameBoxText();
}

void TFormMain::NextParticipant() {
    Participant->NextParticipant();
}
