#pragma once

#include "app/services.h"
#include "audience/audiencecontrols.h"
#include "audience/audiencedisplay.h"
#include "timing/runcontroller.h"

#include <QPointer>

#include <functional>
#include <memory>

class ProtocolPanel;
class QAction;
class QToolButton;
class ResultsWiring;
class TFormMain;
struct ProtocolChange;

// The audience display "Anzeige" in the main window: its button in the
// command panel and its function keys, the run and the result list it
// follows, its settings in the results window, and the values it keeps in
// the settings (screen, seconds, the page's folder).
class AudienceWiring {
  public:
    static constexpr int kFunctionKey = Qt::Key_F8;
    static constexpr int kFullScreenKey = Qt::Key_F11;

    AudienceWiring(TFormMain& window, const AppServices& services, ResultsWiring& results);
    ~AudienceWiring();
    AudienceWiring(const AudienceWiring&) = delete;
    AudienceWiring& operator=(const AudienceWiring&) = delete;

    // Opens the display on the chosen screen (brings it up when open).
    void Open();
    // Orderly end: the display's values go to the settings.
    void Finish();

    audience::AudienceDisplay& Display() { return *display_; }
    audience::AudienceControls& Controls() { return *controls_; }
    QToolButton* Button() const { return button_; }

  private:
    void RunControlsApplied();
    // The name of the screen the display is on, or would open on.
    QString ScreenInUse() const;

    TFormMain& main_;
    ProtocolPanel& panel_;
    results::EventStore& events_;
    std::unique_ptr<audience::AudienceDisplay> display_;
    QPointer<audience::AudienceControls> controls_;
    QToolButton* button_ = nullptr;
    RunState lastState_ = RunState::Ready;
    platform::Subscription runControls_;
    platform::Subscription protocolChanged_;
    platform::Subscription eventsChanged_;
};
