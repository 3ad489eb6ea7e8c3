#include "app/announcewiring.h"

#include "announce/soundfiles.h"
#include "app/formmain.h"
#include "app/resultswiring.h"
#include "audience/showlogic.h"
#include "protocol/protocolpanel.h"
#include "results/eventstore.h"
#include "results/resulttext.h"
#include "results/runs.h"
#include "startlist/participantentry.h"

#include <QFileInfo>

namespace {

// Stands in when the composition root gives no audio: nothing plays.
class SilentPlayer : public platform::ISoundPlayer {
  public:
    void Play(const QString&) override {}
};

class SilentSpeaker : public platform::ISpeaker {
  public:
    void Say(const QString&) override {}
    void Stop() override {}
    bool Speaking() const override { return false; }
};

// What the voice says for the run as the list describes it: the time it
// counts with, or the state that stands in its place.
announce::FinishedResult ResultOf(const audience::FinishedRun& run, int nextStartNumber) {
    announce::FinishedResult out;
    out.startNumber = run.startNumber;
    const bool timed = !run.resultText.isEmpty() && run.resultText[0].isDigit();
    if (timed) {
        out.timeText = run.resultText;
    } else {
        out.stateText = run.resultText;
        // A training run or one to be repeated still has its time; a run
        // that did not finish or is disqualified is told by its state alone.
        if (run.resultText == results::StateText(results::RunState::Training) ||
            run.resultText == results::StateText(results::RunState::Rerun)) {
            out.timeText = run.rawText;
        }
    }
    out.rank = run.rank;
    out.notClassified = !run.note.isEmpty();
    out.nextStartNumber = nextStartNumber;
    return out;
}

}  // namespace

AnnounceWiring::AnnounceWiring(TFormMain& window, const AppServices& services,
                               ResultsWiring& results)
    : main_(window), panel_(*window.PanelProtokoll), events_(results.Events()) {
    platform::ISoundPlayer* player = services.sound;
    platform::ISpeaker* speaker = services.speaker;
    if (!player) {
        silentPlayer_ = std::make_unique<SilentPlayer>();
        player = silentPlayer_.get();
    }
    if (!speaker) {
        silentSpeaker_ = std::make_unique<SilentSpeaker>();
        speaker = silentSpeaker_.get();
    }
    announcer_ = std::make_unique<announce::Announcer>(*player, *speaker);
    announcer_->OnNotice = [this](announce::Announcer&, const QString& cause, const QString& text) {
        main_.Notify(QStringLiteral("announce ") + cause, text);
    };
    TakeSettings();

    deferred_ = new QTimer(&main_);
    deferred_->setSingleShot(true);
    deferred_->setInterval(0);
    QObject::connect(deferred_, &QTimer::timeout, &main_, [this] { AnnounceNow(); });

    // The run's "Stopp:" row, after those who subscribed before.
    protocolChanged_ = panel_.SubscribeProtocolChange([this](ProtocolPanel&, const ProtocolChange&) {
        if (pending_) {
            deferred_->start();
        }
    });

    // Subscribed after the display, so it hears each change after it.
    lastState_ = main_.Run().State();
    runControls_ = main_.SubscribeRunControlsApplied([this] { RunControlsApplied(); });
}

AnnounceWiring::~AnnounceWiring() {
    runControls_.Reset();
    protocolChanged_.Reset();
    delete deferred_;
}

void AnnounceWiring::TakeSettings() {
    TSettings defaults;
    SetDefaultSoundPaths(defaults);
    const auto exists = [](const QString& path) { return QFileInfo::exists(path); };
    const TSettings& s = main_.Settings;
    announce::Options options;
    options.sounds = s.Toene != 0;
    options.voice = s.Ansage != 0;
    options.startSound = announce::PlayableSound(s.Sound1, defaults.Sound1, exists);
    options.stopSound = announce::PlayableSound(s.Sound2, defaults.Sound2, exists);
    announcer_->SetOptions(options);
}

void AnnounceWiring::RunControlsApplied() {
    const RunState state = main_.Run().State();
    if (state == lastState_) {
        return;
    }
    const RunState before = lastState_;
    lastState_ = state;
    switch (state) {
        case RunState::Lapping:
        case RunState::FinalLeg:
            if (before == RunState::Ready) {
                TakeSettings();
                announcer_->RunStarted();
            }
            break;
        case RunState::Stopped:
            TakeSettings();
            announcer_->RunStopped();
            pending_ = announcer_->CurrentOptions().voice;
            if (pending_) {
                deferred_->start();
            }
            break;
        case RunState::Ready:
            pending_ = false;  // RESET before the row came: nothing to say
            break;
    }
}

void AnnounceWiring::AnnounceNow() {
    deferred_->stop();
    if (!pending_) {
        return;
    }
    const ProtocolStore& store = panel_.Store();
    const auto runs = results::ExtractRuns(
        store.RowCount(), [&store](int col, int row) { return store.CellView(col, row); });
    const auto key = audience::LastStoppedRunKey(runs);
    if (!key) {
        return;  // the "Stopp:" row is written after the STOP's first turn of the event loop
    }
    pending_ = false;
    const auto run = audience::DescribeRun(results::ComputeResults(runs, events_.Data()), *key);
    if (!run) {
        return;
    }
    announcer_->ResultKnown(ResultOf(*run, main_.Participant->StartNumber()));
}
