#include "audience/audiencedisplay.h"

#include "protocol/protocolstore.h"
#include "results/resulttext.h"
#include "results/runs.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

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

void AudienceDisplay::RunStarted(int startNumber, const QString& name) {
    CurrentRun run{startNumber, name, {}};
    run.className = results::ClassCaption(events_.Data().participants.value(startNumber).className);
    timing_ = true;
    stopPending_ = false;
    schedule_.Started(run);
    Refresh();
    if (pageOn_) {
        SubmitPage();  // the page names who is on the track
    }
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
    const auto runs = results::ExtractRuns(
        protocol_.RowCount(), [this](int col, int row) { return protocol_.CellView(col, row); });
    results_ = results::ComputeResults(runs, events_.Data());
    if (stopPending_) {
        // The "Stopp:" row may come after this; the run is named once it is there.
        if (const auto last = LastStoppedRunKey(runs)) {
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
    if (pageOn_) {
        SubmitPage();
    }
}

void AudienceDisplay::Repage() {
    const int lines = window_ ? window_->LinesPerPage() : std::numeric_limits<int>::max();
    pages_ = PageStandings(results_, lines);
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
                window_->ShowStandings(count > 0 ? pages_[page] : StandingsPage{}, page,
                                       std::max(1, count));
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
            Repage();
            Refresh();
        };
        window_->OnClosed = [this](AudienceWindow&) { turn_->stop(); };
    }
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

void AudienceDisplay::SubmitPage() {
    writer_->Submit(LivePageFileName(pageFolder_), Content());
}

}  // namespace audience
