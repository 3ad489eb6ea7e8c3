#include "audience/audiencedisplay.h"

#include "protocol/protocolstore.h"
#include "results/resulttext.h"
#include "results/runs.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <limits>

namespace audience {

namespace {

// How often the window looks whether a view's time is over or a page turns.
constexpr int kTurnCheckMs = 500;
// The display's clock follows the main window's ticks, but repaints at most
// 25 times a second: its digits are large, so every repaint moves a lot of
// pixels to the X server, and a television (itself often 50 ms behind)
// shows nothing more at a higher rate. The time at STOP is shown at once.
constexpr std::int64_t kClockFrameMs = 40;

}  // namespace

AudienceDisplay::AudienceDisplay(DisplayServices services, const ProtocolStore& protocol,
                                 const results::EventStore& events, QWidget* windowParent)
    : services_(std::move(services)),
      protocol_(protocol),
      events_(events),
      windowParent_(windowParent),
      writer_(std::make_unique<PageWriter>()) {
    lastTick_ = services_.ticks.GetTickCount();
    recompute_ = new QTimer(this);
    recompute_->setSingleShot(true);
    recompute_->setInterval(0);
    connect(recompute_, &QTimer::timeout, this, [this] { Recompute(); });
    turn_ = new QTimer(this);
    turn_->setInterval(kTurnCheckMs);
    connect(turn_, &QTimer::timeout, this, [this] { Refresh(); });
    // A screen that goes away must not leave the display full screen over
    // the operator's window; Qt moves its windows once this signal is out.
    connect(qApp, &QGuiApplication::screenRemoved, this, [this](QScreen* gone) {
        const bool ours = window_ && window_->screen() == gone;
        QTimer::singleShot(0, this, [this, ours] { ScreenRemoved(ours); });
    });
    connect(writer_.get(), &PageWriter::Written, this, [this] { pageErrorShown_ = false; });
    connect(writer_.get(), &PageWriter::WriteFailed, this,
            [this](const QString& file, const QString& reason) {
                if (pageErrorShown_ || !pageOn_) {
                    return;
                }
                pageErrorShown_ = true;
                if (OnPageError) {
                    OnPageError(*this, QStringLiteral("Die Ergebnisseite kann nicht geschrieben "
                                                      "werden:\n%1\n%2")
                                           .arg(QDir::toNativeSeparators(file), reason));
                }
            });
}

AudienceDisplay::~AudienceDisplay() {
    delete window_;
}

std::int64_t AudienceDisplay::Now() {
    // The tick count wraps after 49 days; its differences do not.
    const std::uint32_t tick = services_.ticks.GetTickCount();
    steadyMs_ += static_cast<std::uint32_t>(tick - lastTick_);
    lastTick_ = tick;
    return steadyMs_;
}

CurrentRun AudienceDisplay::Describe(int startNumber, const QString& name) const {
    const results::EventData& data = events_.Data();
    const QString className = data.participants.value(startNumber).className;
    CurrentRun run;
    run.startNumber = startNumber;
    run.name = name;
    run.className = results::ClassCaption(className);
    run.lap = RunNumberOf(runs_, startNumber);
    run.leader = LeaderFor(results_, startNumber, className, data.settings.rule);
    return run;
}

void AudienceDisplay::RunStarted(int startNumber, const QString& name) {
    timing_ = true;
    stopPending_ = false;
    schedule_.Started(Describe(startNumber, name));
    Refresh();
    ContentChanged();  // the page names who is on the track
}

void AudienceDisplay::TimeShown(std::int32_t ms) {
    lastMs_ = ms;
    if (!window_) {
        return;
    }
    if (shown_ == Show::Running) {
        const std::int64_t now = Now();
        if (now - lastClockPaint_ >= kClockFrameMs) {
            window_->ShowTime(ms);
            lastClockPaint_ = now;
        }
    } else if (shown_ == Show::Finished && !finished_) {
        window_->ShowFinished(schedule_.Current(), std::nullopt, ms);
    }
}

void AudienceDisplay::RunStopped() {
    timing_ = false;
    stopPending_ = true;
    finished_.reset();
    stoppedKey_.reset();
    schedule_.Stopped(Now());
    shown_.reset();  // the finished view is new even when it was up already
    Refresh();
}

void AudienceDisplay::RunReset() {
    // A STOP not yet named by a recompute (display and page were off) keeps
    // waiting for it, so the display opened now still shows that run.
    timing_ = false;
    schedule_.Reset(Now());
    Refresh();
}

void AudienceDisplay::DataChanged() {
    if (Active()) {
        recompute_->start();
    }
}

void AudienceDisplay::Recompute() {
    recompute_->stop();
    runs_ = results::ExtractRuns(protocol_.RowCount(),
                                 [this](int col, int row) { return protocol_.CellView(col, row); });
    results_ = results::ComputeResults(runs_, events_.Data());
    if (timing_) {
        const CurrentRun& current = schedule_.Current();
        schedule_.Follow(Describe(current.startNumber, current.name));
    }
    if (stopPending_) {
        // The "Stopp:" row may come after this; the run is named once it is there.
        if (const auto last = LastStoppedRunKey(runs_)) {
            stoppedKey_ = last;
            stopPending_ = false;
        }
    }
    finished_ = stoppedKey_ ? DescribeRun(results_, *stoppedKey_) : std::nullopt;
    if (window_) {
        window_->SetEventTitle(results::TitleText(events_.Data().title));
    }
    Repage();
    shown_.reset();
    Refresh();
    ContentChanged();
}

void AudienceDisplay::Repage() {
    const int lines = window_ ? window_->LinesPerPage() : std::numeric_limits<int>::max();
    // Before the first run there is nothing to rank: who is on the list is
    // what drivers and spectators look for.
    startList_ = runs_.empty() && !events_.Data().participants.isEmpty();
    pages_ = startList_ ? PageStartList(events_.Data().participants, lines)
                        : PageStandings(results_, lines);
    shownPage_ = -1;
}

void AudienceDisplay::Refresh() {
    if (!window_) {
        return;
    }
    const std::int64_t now = Now();
    const Show show = schedule_.At(now);
    switch (show) {
        case Show::Running:
            if (shown_ != show) {
                window_->ShowRunning(schedule_.Current());
                window_->ShowTime(lastMs_);
                lastClockPaint_ = now;
            }
            break;
        case Show::Finished:
            if (shown_ != show) {
                window_->ShowFinished(schedule_.Current(), finished_, lastMs_);
            }
            break;
        case Show::Standings: {
            const int count = static_cast<int>(pages_.size());
            const int page = schedule_.PageAt(now, count);
            if (shown_ != show || page != shownPage_) {
                window_->ShowStandings(
                    count > 0 ? pages_[page] : StandingsPage{}, page, std::max(1, count),
                    startList_ ? QStringLiteral("Startliste") : QStringLiteral("Wertung"));
                shownPage_ = page;
            }
            break;
        }
    }
    shown_ = show;
}

QScreen* AudienceDisplay::ChooseScreen(const QString& screenName, const QScreen* mainScreen) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (QScreen* screen : screens) {
        if (!screenName.isEmpty() && screen->name() == screenName) {
            return screen;
        }
    }
    for (QScreen* screen : screens) {
        if (screen != mainScreen) {
            return screen;
        }
    }
    return screens.isEmpty() ? nullptr : screens.front();
}

void AudienceDisplay::OpenWindow(const QString& screenName, const QScreen* mainScreen) {
    if (!window_) {
        window_ = new AudienceWindow(windowParent_);
        window_->setAttribute(Qt::WA_DeleteOnClose);
        window_->SetColors(timeColors_, background_);
        window_->OnToggleFullScreen = [this](AudienceWindow&) { ToggleFullScreen(); };
        window_->OnResized = [this](AudienceWindow&) {
            KeepUnplugPlace();
            Repage();
            Refresh();
        };
        window_->OnClosed = [this](AudienceWindow&) { turn_->stop(); };
        window_->winId();  // the native window, to follow its screen
        connect(window_->windowHandle(), &QWindow::screenChanged, this, [this] { Placed(); });
    }
    unplugPlace_.reset();
    QScreen* screen = ChooseScreen(screenName, mainScreen);
    if (QGuiApplication::screens().size() > 1 && screen) {
        // Placed on the screen first: the window manager makes a window
        // full-screen on the screen that holds it.
        // showFullScreen() would also ask for the keyboard.
        window_->setWindowState(window_->windowState() & ~Qt::WindowFullScreen);
        window_->setGeometry(screen->geometry());
        window_->setWindowState(window_->windowState() | Qt::WindowFullScreen);
        window_->show();
    } else {
        if (screen && !window_->isVisible()) {
            const QRect available = screen->availableGeometry();
            window_->resize(available.width() / 2, available.height() / 2);
            window_->move(available.center() - window_->rect().center());
        }
        window_->show();
    }
    window_->raise();
    shown_.reset();
    Recompute();
    turn_->start();
    Placed();
}

QScreen* AudienceDisplay::ScreenInUse(const QString& screenName, const QScreen* mainScreen) const {
    if (window_ && window_->isVisible() && window_->screen()) {
        return window_->screen();
    }
    return ChooseScreen(screenName, mainScreen);
}

void AudienceDisplay::Placed() {
    if (OnPlaced) {
        OnPlaced(*this);
    }
}

void AudienceDisplay::ScreenRemoved(bool wasOurs) {
    if (!window_) {
        return;
    }
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.size() <= 1) {
        // One screen left, the operator's: a window beside the main window,
        // as the display opens with one screen. It leaves full screen while
        // it stays mapped: taken down and shown anew, the window manager
        // may still be busy with the unmap when the map comes and keep the
        // full-screen state Qt no longer knows of. The window manager may
        // answer with the place from before full screen, on the screen that
        // is gone; KeepUnplugPlace() undoes that.
        if (window_->windowState() & Qt::WindowFullScreen) {
            window_->setWindowState(window_->windowState() & ~Qt::WindowFullScreen);
            if (QScreen* screen = screens.isEmpty() ? nullptr : screens.front()) {
                const QRect available = screen->availableGeometry();
                QRect place(QPoint(), available.size() / 2);
                place.moveCenter(available.center());
                window_->setGeometry(place);
                unplugPlace_ = place;
                unplugFixes_ = 0;
            }
        }
    } else if (wasOurs) {
        const QWidget* main = windowParent_ ? windowParent_->window() : nullptr;
        if (QScreen* screen = ChooseScreen({}, main ? main->screen() : nullptr)) {
            window_->hide();
            window_->setWindowState(window_->windowState() & ~Qt::WindowFullScreen);
            window_->setGeometry(screen->geometry());
            window_->setWindowState(window_->windowState() | Qt::WindowFullScreen);
            window_->show();
        }
    }
    Placed();
}

void AudienceDisplay::KeepUnplugPlace() {
    // The window manager or the toolkit may still bring back the size the
    // window had before full screen, which covered the screen that is gone
    // and now covers the operator's; a few such answers are undone.
    constexpr int kFixes = 3;
    if (!unplugPlace_ || window_->isFullScreen() || unplugFixes_ >= kFixes ||
        window_->geometry().size() == unplugPlace_->size()) {
        return;
    }
    ++unplugFixes_;
    QTimer::singleShot(0, this, [this] {
        if (window_ && unplugPlace_ && !window_->isFullScreen()) {
            window_->setGeometry(*unplugPlace_);
        }
    });
}

void AudienceDisplay::CloseWindow() {
    if (window_) {
        window_->close();
    }
}

void AudienceDisplay::ToggleFullScreen() {
    if (!window_) {
        return;
    }
    unplugPlace_.reset();
    // The state alone: showFullScreen() would also ask for the keyboard.
    window_->setWindowState(window_->windowState() ^ Qt::WindowFullScreen);
    window_->show();
}

void AudienceDisplay::SetColors(const DigitColors& time, const QColor& background) {
    timeColors_ = time;
    background_ = background;
    if (window_) {
        window_->SetColors(time, background);
    }
}

void AudienceDisplay::SetHoldSeconds(int seconds) {
    schedule_.SetHoldMs(static_cast<std::int64_t>(seconds) * 1000);
    shown_.reset();
    Refresh();
}

int AudienceDisplay::HoldSeconds() const {
    return static_cast<int>(schedule_.HoldMs() / 1000);
}

void AudienceDisplay::SetPage(bool on, const QString& folder) {
    pageOn_ = on && !folder.isEmpty();
    pageFolder_ = folder;
    pageErrorShown_ = false;
    if (pageOn_) {
        Recompute();  // writes the page at once
    }
}

PageContent AudienceDisplay::Content() const {
    PageContent c;
    c.appTitle = services_.appTitle;
    c.eventTitle = results::TitleText(events_.Data().title);
    c.written = services_.clock.Now();
    c.settingsLine = results::SettingsLine(
        events_.Data().settings, results::ListDate(events_.Data().title, c.written.date()));
    if (timing_) {
        c.running = schedule_.Current();
    }
    c.last = finished_;
    for (const StandingsPage& page : PageStandings(results_, std::numeric_limits<int>::max())) {
        c.standings.insert(c.standings.end(), page.begin(), page.end());
    }
    return c;
}

void AudienceDisplay::SetContentFollower(std::function<void(const PageContent&)> follower) {
    follower_ = std::move(follower);
    if (follower_) {
        Recompute();  // hands over the content at once
    }
}

void AudienceDisplay::ContentChanged() {
    if (pageOn_) {
        SubmitPage();
    }
    if (follower_) {
        follower_(Content());
    }
}

void AudienceDisplay::SubmitPage() {
    writer_->Submit(LivePageFileName(pageFolder_), Content());
}

}  // namespace audience
