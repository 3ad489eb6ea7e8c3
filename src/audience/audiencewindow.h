#pragma once

#include "audience/clocktext.h"
#include "audience/fitline.h"
#include "audience/showlogic.h"
#include "audience/standingsview.h"
#include "display/timepanels.h"

#include <QWidget>

#include <functional>
#include <optional>

class QStackedWidget;

namespace audience {

// "Anzeige": the display for drivers and audiences on a second screen or a
// projector. It never takes the keyboard (the operator's keys stay with the
// main window) and shows one of three views: the run being timed, the
// finished run, or the standings a page at a time (the start list before
// the first run). Letters scale with the window's height; a line that is
// too wide shrinks or shortens its names, and nothing shown changes the
// window's size, so a full-screen display stays full screen.
class AudienceWindow final : public QWidget {
    Q_OBJECT
  public:
    explicit AudienceWindow(QWidget* parent = nullptr);

    void SetColors(const DigitColors& time, const QColor& background);

    void ShowRunning(const CurrentRun& run);
    void ShowTime(std::int32_t ms) { Clock->SetValue(ms); }
    // The finished run; without a scored run yet (the list follows right
    // after STOP), the participant and the stopped time.
    void ShowFinished(const CurrentRun& who, const std::optional<FinishedRun>& run,
                      std::int32_t stoppedMs);
    void ShowStandings(const StandingsPage& page, int index, int count,
                       const QString& title = QStringLiteral("Wertung"));
    // The event's title above every view; empty: no line.
    void SetEventTitle(const QString& title);

    Show Showing() const { return showing_; }
    int LinesPerPage() const { return Standings->LinesThatFit(); }

    // A double click switches between full screen and a window (F11 in the
    // main window does the same, since this window never has the keyboard).
    std::function<void(AudienceWindow&)> OnToggleFullScreen;
    // The height changed, so another number of lines fits on a page.
    std::function<void(AudienceWindow&)> OnResized;
    std::function<void(AudienceWindow&)> OnClosed;

    // The views' parts, named as the window's own.
    FitLine* EventTitle = nullptr;
    QStackedWidget* Views = nullptr;
    FitLine* Runner = nullptr;
    FitLine* RunnerClass = nullptr;  // class and run number
    ClockText* Clock = nullptr;
    FitLine* RunnerToBeat = nullptr;  // the class leader's result
    FitLine* FinishedName = nullptr;
    FitLine* FinishedTime = nullptr;
    FitLine* FinishedPenalty = nullptr;
    FitLine* FinishedResult = nullptr;
    FitLine* FinishedRank = nullptr;
    FitLine* FinishedGap = nullptr;
    FitLine* FinishedNote = nullptr;
    FitLine* StandingsTitle = nullptr;
    StandingsView* Standings = nullptr;

    // Every line of text the window holds, for a look at what it shows.
    QList<FitLine*> Lines() const;

  protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    QWidget* BuildRunning();
    QWidget* BuildFinished();
    QWidget* BuildStandings();
    void ApplySizes();
    void ApplyColors();

    Show showing_ = Show::Standings;
    DigitColors timeColors_;
    QColor background_ = Qt::black;
    QList<FitLine*> captions_;  // the finished view's captions
};

}  // namespace audience
