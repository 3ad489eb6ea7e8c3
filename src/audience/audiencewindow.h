#pragma once

#include "audience/clocktext.h"
#include "audience/showlogic.h"
#include "display/timepanels.h"

#include <QWidget>

#include <functional>
#include <optional>

class QGridLayout;
class QLabel;
class QStackedWidget;

namespace audience {

// The standings of one page, painted as a table: place, number, name,
// result and gap to the class leader; class headings in the time colour.
class TitleLine;

class StandingsView final : public QWidget {
    Q_OBJECT
  public:
    explicit StandingsView(QWidget* parent = nullptr);
    void SetPage(const StandingsPage& page);
    const StandingsPage& Page() const { return page_; }
    void SetLook(int pixelSize, const QColor& heading, const QColor& text);
    // Lines that fit the current height.
    int LinesThatFit() const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    int LineHeight() const;
    StandingsPage page_;
    int pixelSize_ = 24;
    QColor heading_ = Qt::cyan;
    QColor text_ = Qt::white;
};

// "Anzeige": the display for drivers and audiences on a second screen or a
// projector. It never takes the keyboard (the operator's keys stay with the
// main window) and shows one of three views: the run being timed, the
// finished run, or the standings a page at a time. Letters scale with the
// window's height.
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
    void ShowStandings(const StandingsPage& page, int index, int count);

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
    TitleLine* EventTitle = nullptr;
    QStackedWidget* Views = nullptr;
    QLabel* Runner = nullptr;
    QLabel* RunnerClass = nullptr;
    ClockText* Clock = nullptr;
    QLabel* FinishedName = nullptr;
    QLabel* FinishedTime = nullptr;
    QLabel* FinishedPenalty = nullptr;
    QLabel* FinishedResult = nullptr;
    QLabel* FinishedRank = nullptr;
    QLabel* FinishedGap = nullptr;
    QLabel* FinishedNote = nullptr;
    QLabel* StandingsTitle = nullptr;
    StandingsView* Standings = nullptr;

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
    QList<QLabel*> captions_;  // the finished view's captions
};

}  // namespace audience
