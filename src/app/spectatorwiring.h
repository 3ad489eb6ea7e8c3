#pragma once

#include "app/services.h"
#include "spectator/spectatorcontrols.h"
#include "spectator/spectatordisplay.h"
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

// The spectator display "Anzeige" in the main window: its button in the
// command panel and its function keys, the run and the result list it
// follows, its settings in the results window, and the values it keeps in
// the settings (screen, seconds, the page's folder).
class SpectatorWiring {
  public:
    static constexpr int kFunctionKey = Qt::Key_F8;
    static constexpr int kFullScreenKey = Qt::Key_F11;

    SpectatorWiring(TFormMain& window, const AppServices& services, ResultsWiring& results);
    ~SpectatorWiring();
    SpectatorWiring(const SpectatorWiring&) = delete;
    SpectatorWiring& operator=(const SpectatorWiring&) = delete;

    // Opens the display on the chosen screen (brings it up when open).
    void Open();
    // Orderly end: the display's values go to the settings.
    void Finish();

    spectator::SpectatorDisplay& Display() { return *display_; }
    spectator::SpectatorControls& Controls() { return *controls_; }
    QToolButton* Button() const { return button_; }

  private:
    void RunControlsApplied();

    TFormMain& main_;
    ProtocolPanel& panel_;
    results::EventStore& events_;
    std::unique_ptr<spectator::SpectatorDisplay> display_;
    QPointer<spectator::SpectatorControls> controls_;
    QToolButton* button_ = nullptr;
    RunState lastState_ = RunState::Ready;
    std::function<void(ProtocolPanel&, const ProtocolChange&)> protocolHandler_;
    std::function<void(results::EventStore&)> eventsHandler_;
};
