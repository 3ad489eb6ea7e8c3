#pragma once

#include "announce/announcer.h"
#include "app/services.h"
#include "platform/base/listeners.h"
#include "timing/runcontroller.h"

#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>

class ProtocolPanel;
struct ProtocolChange;
class ResultsWiring;
class TFormMain;
namespace results {
class EventStore;
}

// Sound and voice at the track in the main window: the START and STOP
// sounds ("Töne") and the result spoken after STOP ("Ansage"), as the
// settings switch them; failures go to the notice bar.
class AnnounceWiring {
  public:
    AnnounceWiring(TFormMain& window, const AppServices& services, ResultsWiring& results);
    ~AnnounceWiring();
    AnnounceWiring(const AnnounceWiring&) = delete;
    AnnounceWiring& operator=(const AnnounceWiring&) = delete;

    announce::Announcer& Announcer() { return *announcer_; }
    // Announces the newest finished run now instead of on the event loop;
    // for tests.
    void AnnounceNow();

  private:
    void RunControlsApplied();
    void TakeSettings();

    TFormMain& main_;
    ProtocolPanel& panel_;
    results::EventStore& events_;
    std::unique_ptr<platform::ISoundPlayer> silentPlayer_;
    std::unique_ptr<platform::ISpeaker> silentSpeaker_;
    std::unique_ptr<announce::Announcer> announcer_;
    platform::Subscription runControls_;
    platform::Subscription protocolChanged_;
    RunState lastState_ = RunState::Ready;
    // The result is computed on the event loop once the "Stopp:" row is
    // there, not in the STOP itself.
    QPointer<QTimer> deferred_;
    bool pending_ = false;
};
