/*
 * Connects the audience display to the main window. It builds the display over the protocol store
 * and the event data, and forwards to it the shown time, the run-state changes and every data
 * change. It also hangs the display's settings controls in the results window. Values chosen there
 * go to main_.Settings, are announced with SettingsChanged and reach the display at once. The
 * destructor cuts all forwarding before the display goes.
 */
#include "app/audiencewiring.h"

#include "app/formmain.h"
#include "app/resultswiring.h"
#include "app/windowcommands.h"
#include "display/colors.h"
#include "protocol/protocolpanel.h"
#include "startlist/participantentry.h"

#include <QAction>
#include <QScreen>
#include <QToolButton>

#include "app/audiencebutton.xpm"

namespace {

// Below the results button, clear of the run buttons' diagonal.
constexpr QRect kButtonRect{252, 103, 32, 30};

}  // namespace

AudienceWiring::AudienceWiring(TFormMain& window, const AppServices& services,
                               ResultsWiring& results)
    : main_(window), panel_(*window.PanelProtokoll), events_(results.Events()) {
    // The display reads the protocol store and event store given here and learns of their changes
    // only through DataChanged below.
    display_ = std::make_unique<audience::AudienceDisplay>(
        audience::DisplayServices{*services.ticks, *services.clock, main_.ApplicationTitle()},
        panel_.Store(), events_, &main_);
    display_->SetHoldSeconds(main_.Settings.AnzeigeSekunden);
    display_->OnPageError = [this](audience::AudienceDisplay&, const QString& message) {
        main_.Notify(QStringLiteral("page"), message);
    };

    // The run as the main window shows it.
    main_.OnTimeShown = [this](std::int32_t ms) { display_->TimeShown(ms); };
    runControls_ = main_.SubscribeRunControlsApplied([this] { RunControlsApplied(); });
    // Taken as the baseline, so RunControlsApplied reacts only to a state reached after
    // construction.
    lastState_ = main_.Run().State();

    // Every change of the protocol and of the event data.
    protocolChanged_ = panel_.SubscribeProtocolChange(
        [this](ProtocolPanel&, const ProtocolChange&) { display_->DataChanged(); });
    eventsChanged_ =
        events_.SubscribeChanged([this](results::EventStore&) { display_->DataChanged(); });

    // Its settings sit with the result list's outputs.
    controls_ = new audience::AudienceControls(*services.modal);
    controls_->ScreenInUse = [this](audience::AudienceControls&) { return ScreenInUse(); };
    controls_->ShowScreens(ScreenInUse());
    // controls_ is a guarded pointer, so a placement after the controls are deleted does nothing.
    display_->OnPlaced = [this](audience::AudienceDisplay&) {
        if (controls_) {
            controls_->ShowScreens(ScreenInUse());
        }
    };
    controls_->ShowHoldSeconds(main_.Settings.AnzeigeSekunden);
    controls_->ShowPage(false, main_.Settings.SeiteOrdner);
    controls_->OnScreenChosen = [this](audience::AudienceControls&, const QString& name) {
        main_.Settings.AnzeigeBildschirm = name;
        main_.SettingsChanged();
        // Only an open window is moved; otherwise the choice waits for the next Open.
        if (display_->Window()) {
            Open();  // moves to the screen just chosen
        }
    };
    controls_->OnHoldChanged = [this](audience::AudienceControls&, int seconds) {
        main_.Settings.AnzeigeSekunden = seconds;
        main_.SettingsChanged();
        display_->SetHoldSeconds(seconds);
    };
    controls_->OnOpenDisplay = [this](audience::AudienceControls&) { Open(); };
    controls_->OnPageChanged = [this](audience::AudienceControls&, bool on, const QString& folder) {
        main_.Settings.SeiteOrdner = folder;
        main_.SettingsChanged();
        display_->SetPage(on, folder);
    };
    results.AddOutputControls(controls_);

    // The button and F8 both call Open, which also brings an open display to the front.
    button_ = AddWindowButton(
        *main_.PanelButtons, QStringLiteral("bAnzeige"), kButtonRect, audiencebutton_xpm,
        QStringLiteral("Anzeige für Fahrer und Zuschauer (F8, Vollbild F11)"), [this] { Open(); });
    AddWindowKey(main_, QStringLiteral("Anzeige"), QStringLiteral("mAnzeige"),
                 QKeySequence(kFunctionKey), [this] { Open(); });
    // The display never has the keyboard, so its full-screen key is here.
    AddWindowKey(main_, QStringLiteral("Anzeige Vollbild"), QStringLiteral("mAnzeigeVollbild"),
                 QKeySequence(kFullScreenKey), [this] { display_->ToggleFullScreen(); });
}

AudienceWiring::~AudienceWiring() {
    // The forwarding is cut first, so no time or change reaches the display while it is destroyed.
    main_.OnTimeShown = nullptr;
    runControls_.Reset();
    protocolChanged_.Reset();
    eventsChanged_.Reset();
    display_.reset();  // its window before the main window goes
}

void AudienceWiring::RunControlsApplied() {
    const RunState state = main_.Run().State();
    // Repeated notifications with an unchanged state are ignored.
    if (state == lastState_) {
        return;
    }
    const RunState before = lastState_;
    lastState_ = state;
    switch (state) {
        case RunState::Lapping:
        case RunState::FinalLeg:
            // A run starts only from Ready, so a move from Lapping to FinalLeg is no new start and
            // the display keeps its number and name. Colors are set first so the run shows in the
            // current digit colors.
            if (before == RunState::Ready) {
                display_->SetColors(main_.PanelTimerOwner->TimeDigitColors(),
                                    QColorFromTColor(main_.Settings.C0));
                display_->RunStarted(main_.Participant->StartNumber(),
                                     ParticipantName(main_.Participant->RunNameText()));
            }
            break;
        case RunState::Stopped:
            display_->RunStopped();
            break;
        // Entering Ready from any state resets the display.
        case RunState::Ready:
            display_->RunReset();
            break;
    }
}

void AudienceWiring::Open() {
    // Colors are refreshed at each opening, so a change made in the settings since the last run
    // shows.
    display_->SetColors(main_.PanelTimerOwner->TimeDigitColors(),
                        QColorFromTColor(main_.Settings.C0));
    // OpenWindow gets both the stored screen name and the main window's current screen and picks
    // from them.
    display_->OpenWindow(main_.Settings.AnzeigeBildschirm, main_.screen());
}

QString AudienceWiring::ScreenInUse() const {
    const QScreen* screen = display_->ScreenInUse(main_.Settings.AnzeigeBildschirm, main_.screen());
    // Empty when the display reports no screen.
    return screen ? screen->name() : QString();
}

void AudienceWiring::Finish() {
    // The values are kept as they are chosen; nothing else to hand over.
    main_.Settings.AnzeigeSekunden = display_->HoldSeconds();
}
