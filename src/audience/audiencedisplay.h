#pragma once

#include "audience/audiencewindow.h"
#include "audience/livepage.h"
#include "audience/pagewriter.h"
#include "audience/showlogic.h"
#include "display/timepanels.h"
#include "platform/base/localclock.h"
#include "platform/base/tickcount.h"
#include "results/eventstore.h"
#include "results/scoring.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class ProtocolStore;
class QScreen;
class QTimer;

namespace audience {

struct DisplayServices {
    const platform::ITickSource& ticks;
    const platform::ILocalClock& clock;
    QString appTitle;
};

// Keeps the audience window "Anzeige" and the results page in step with the
// main window's run and with the result list. The main window reports its
// run (start, every time it shows, STOP, RESET); changes of the protocol or
// of the event data recompute the list once control is back in the event
// loop, so a STOP is never held up.
class AudienceDisplay final : public QObject {
    Q_OBJECT
  public:
    AudienceDisplay(DisplayServices services, const ProtocolStore& protocol,
                    const results::EventStore& events, QWidget* windowParent);
    ~AudienceDisplay() override;

    // The main window's run.
    void RunStarted(int startNumber, const QString& name);
    void TimeShown(std::int32_t ms);
    void RunStopped();
    void RunReset();

    // The protocol or the event data changed.
    void DataChanged();
    // Recomputes the list now; the deferred update and the tests call it.
    void Recompute();
    // Brings the window to the view and page due now.
    void Refresh();

    // The window: full-screen on the screen named screenName when there are
    // several (another one than mainScreen when that name is not there), a
    // movable window when there is only one. Opening an open window brings
    // it up on the chosen screen.
    void OpenWindow(const QString& screenName, const QScreen* mainScreen);
    void CloseWindow();
    void ToggleFullScreen();
    AudienceWindow* Window() const { return window_; }
    // The screen the window would open on.
    static QScreen* ChooseScreen(const QString& screenName, const QScreen* mainScreen);
    // The screen the window is on, or would open on when it is closed.
    QScreen* ScreenInUse(const QString& screenName, const QScreen* mainScreen) const;
    // The window was put on a screen (opened, moved, or its screen went away).
    std::function<void(AudienceDisplay&)> OnPlaced;

    void SetColors(const DigitColors& time, const QColor& background);
    void SetHoldSeconds(int seconds);
    int HoldSeconds() const;

    // The results page in folder, rewritten after every change while on.
    void SetPage(bool on, const QString& folder);
    bool PageOn() const { return pageOn_; }
    QString PageFolder() const { return pageFolder_; }
    PageWriter& Writer() { return *writer_; }
    // A page that cannot be written, once until the next one succeeds.
    std::function<void(AudienceDisplay&, const QString& message)> OnPageError;

    const Schedule& Plan() const { return schedule_; }
    const std::optional<FinishedRun>& LastFinished() const { return finished_; }
    const std::vector<StandingsPage>& Pages() const { return pages_; }
    // Before the first run the pages are the start list.
    bool ShowsStartList() const { return startList_; }
    // What the page holds now.
    PageContent Content() const;

  private:
    std::int64_t Now();
    bool Active() const { return window_ || pageOn_; }
    void Repage();
    void SubmitPage();
    CurrentRun Describe(int startNumber, const QString& name) const;
    void ScreenRemoved(bool wasOurs);
    void KeepUnplugPlace();
    void Placed();

    DisplayServices services_;
    const ProtocolStore& protocol_;
    const results::EventStore& events_;
    QWidget* windowParent_;
    QPointer<AudienceWindow> window_;
    DigitColors timeColors_;
    QColor background_ = Qt::black;

    Schedule schedule_;
    bool timing_ = false;
    std::int32_t lastMs_ = 0;
    std::int64_t lastClockPaint_ = 0;
    bool stopPending_ = false;  // a STOP whose run the next recompute names
    std::optional<QString> stoppedKey_;
    std::optional<FinishedRun> finished_;
    results::ResultList results_;
    std::vector<results::ProtocolRun> runs_;
    std::vector<StandingsPage> pages_;
    bool startList_ = false;
    std::optional<QRect> unplugPlace_;  // where the display went when its screen was unplugged
    int unplugFixes_ = 0;
    std::optional<Show> shown_;
    int shownPage_ = -1;

    bool pageOn_ = false;
    QString pageFolder_;
    bool pageErrorShown_ = false;
    std::unique_ptr<PageWriter> writer_;

    QTimer* recompute_ = nullptr;
    QTimer* turn_ = nullptr;
    std::uint32_t lastTick_ = 0;
    std::int64_t steadyMs_ = 0;
};

}  // namespace audience
