#include "audience/audiencewindow.h"

#include "display/colors.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace audience {

namespace {

FitLine* MakeLine(QWidget* parent, const char* name, Qt::Alignment align = Qt::AlignLeft) {
    auto* line = new FitLine(parent);
    line->setObjectName(QLatin1String(name));
    line->SetAlignment(align);
    return line;
}

// Number and name; only the name may be shortened.
std::vector<LinePart> Who(int number, const QString& name) {
    return {{QStringLiteral("%1  ").arg(number), false}, {name, true}};
}

QString RunText(int lap) {
    return lap > 0 ? QStringLiteral("Lauf %1").arg(lap) : QString();
}

std::vector<LinePart> Header(int number, const QString& name, const QString& className, int lap) {
    std::vector<LinePart> parts = Who(number, name);
    const QString dot = QStringLiteral("  ·  ");
    parts.push_back({dot, false});
    parts.push_back({className, true});
    if (lap > 0) {
        parts.push_back({dot + RunText(lap), false});
    }
    return parts;
}

std::vector<LinePart> ToBeat(const std::optional<ClassLeader>& leader) {
    if (!leader) {
        return {{QStringLiteral("Noch keine Zeit in dieser Klasse"), true}};
    }
    const QString what = leader->total ? QStringLiteral("Klassenbester: %1 gesamt  (%2 ")
                                       : QStringLiteral("Zu schlagen: %1  (%2 ");
    return {{what.arg(leader->resultText).arg(leader->startNumber), false},
            {leader->name, true},
            {QStringLiteral(")"), false}};
}

const QColor kText(0xFF, 0xFF, 0xFF);
const QColor kQuiet(0xC0, 0xC0, 0xC0);

}  // namespace

AudienceWindow::AudienceWindow(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowDoesNotAcceptFocus) {
    setObjectName(QStringLiteral("AudienceWindow"));
    setWindowTitle(QStringLiteral("Anzeige"));
    // The operator's keys stay with the main window, also when this window
    // is shown, clicked or made full-screen.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(true);
    resize(960, 540);

    auto* layout = new QVBoxLayout(this);
    // What is shown never sets the window's size: a window manager takes a
    // full-screen window out of full screen once it asks for more.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    EventTitle = MakeLine(this, "EventTitle", Qt::AlignHCenter);
    EventTitle->hide();
    layout->addWidget(EventTitle);
    Views = new QStackedWidget(this);
    Views->setObjectName(QStringLiteral("Views"));
    Views->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    Views->addWidget(BuildRunning());
    Views->addWidget(BuildFinished());
    Views->addWidget(BuildStandings());
    Views->setCurrentIndex(static_cast<int>(Show::Standings));
    layout->addWidget(Views, 1);
    ApplyColors();
    ApplySizes();
}

QWidget* AudienceWindow::BuildRunning() {
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    Runner = MakeLine(page, "Runner", Qt::AlignHCenter);
    RunnerClass = MakeLine(page, "RunnerClass", Qt::AlignHCenter);
    Clock = new ClockText(page);
    RunnerToBeat = MakeLine(page, "RunnerToBeat", Qt::AlignHCenter);
    column->addWidget(Runner);
    column->addWidget(RunnerClass);
    column->addWidget(Clock, 1);
    column->addWidget(RunnerToBeat);
    return page;
}

QWidget* AudienceWindow::BuildFinished() {
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    FinishedName = MakeLine(page, "FinishedName", Qt::AlignHCenter);
    column->addWidget(FinishedName);
    auto* grid = new QGridLayout;
    const auto row = [&](int r, const QString& caption, const char* name) {
        FitLine* c = MakeLine(page, "", Qt::AlignLeft);
        c->SetText(caption, false);
        captions_.append(c);
        FitLine* value = MakeLine(page, name, Qt::AlignRight);
        grid->addWidget(c, r, 0);
        grid->addWidget(value, r, 1);
        return value;
    };
    FinishedTime = row(0, QStringLiteral("Zeit"), "FinishedTime");
    FinishedPenalty = row(1, QStringLiteral("Strafzeit"), "FinishedPenalty");
    FinishedResult = row(2, QStringLiteral("Ergebnis"), "FinishedResult");
    FinishedRank = row(3, QStringLiteral("Platz"), "FinishedRank");
    FinishedGap = row(4, QStringLiteral("Abstand"), "FinishedGap");
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 2);
    column->addLayout(grid, 1);
    FinishedNote = MakeLine(page, "FinishedNote", Qt::AlignHCenter);
    column->addWidget(FinishedNote);
    return page;
}

QWidget* AudienceWindow::BuildStandings() {
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    StandingsTitle = MakeLine(page, "StandingsTitle", Qt::AlignLeft);
    Standings = new StandingsView(page);
    Standings->OnLinesChanged = [this](StandingsView&) {
        if (OnResized) {
            OnResized(*this);
        }
    };
    column->addWidget(StandingsTitle);
    column->addWidget(Standings, 1);
    return page;
}

QList<FitLine*> AudienceWindow::Lines() const {
    return findChildren<FitLine*>();
}

void AudienceWindow::SetColors(const DigitColors& time, const QColor& background) {
    timeColors_ = time;
    background_ = background;
    ApplyColors();
}

void AudienceWindow::ApplyColors() {
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, background_);
    setPalette(palette);
    Clock->SetColors(timeColors_, background_);
    ApplySizes();
}

void AudienceWindow::ApplySizes() {
    const int text = TextPixelSize(height());
    const QColor lit = QColorFromTColor(timeColors_.lit);
    EventTitle->SetLook(text, kQuiet);
    for (FitLine* line : {Runner, FinishedName}) {
        line->SetLook(text * 3 / 2, kText);
    }
    RunnerClass->SetLook(text, kQuiet);
    RunnerToBeat->SetLook(text, kText);
    for (FitLine* caption : captions_) {
        caption->SetLook(text * 5 / 4, kQuiet);
    }
    for (FitLine* value : {FinishedTime, FinishedPenalty, FinishedGap}) {
        value->SetLook(text * 5 / 4, kText);
    }
    for (FitLine* value : {FinishedResult, FinishedRank}) {
        value->SetLook(text * 2, lit);
    }
    FinishedNote->SetLook(text, kQuiet);
    StandingsTitle->SetLook(text, kQuiet);
    Standings->SetLook(text, lit, kText);
    Clock->SetPixelSize(ClockPixelSize(height()));
}

void AudienceWindow::SetEventTitle(const QString& title) {
    EventTitle->SetText(title);
    EventTitle->setVisible(!title.isEmpty());
}

void AudienceWindow::ShowRunning(const CurrentRun& run) {
    showing_ = Show::Running;
    Runner->SetParts(Who(run.startNumber, run.name));
    std::vector<LinePart> cls{{run.className, true}};
    if (run.lap > 0) {
        cls.push_back({QStringLiteral("  ·  ") + RunText(run.lap), false});
    }
    RunnerClass->SetParts(std::move(cls));
    RunnerToBeat->SetParts(ToBeat(run.leader));
    Views->setCurrentIndex(static_cast<int>(Show::Running));
}

void AudienceWindow::ShowFinished(const CurrentRun& who, const std::optional<FinishedRun>& run,
                                  std::int32_t stoppedMs) {
    showing_ = Show::Finished;
    if (run) {
        FinishedName->SetParts(Header(run->startNumber, run->name, run->className, run->lap));
        FinishedTime->SetText(run->rawText, false);
        FinishedPenalty->SetText(
            run->penaltyText.isEmpty() ? QStringLiteral("–") : run->penaltyText, false);
        FinishedResult->SetText(run->resultText, false);
        FinishedRank->SetText(
            run->rank > 0 ? QStringLiteral("%1.").arg(run->rank) : QStringLiteral("–"), false);
        FinishedGap->SetText(run->rank == 1  ? QStringLiteral("Klassenbester")
                             : run->rank > 0 ? run->gapText
                                             : QStringLiteral("–"),
                             false);
        FinishedNote->SetText(run->note);
    } else {
        FinishedName->SetParts(Header(who.startNumber, who.name, who.className, who.lap));
        Clock->SetValue(stoppedMs);
        FinishedTime->SetText(Clock->Text(), false);
        for (FitLine* l : {FinishedPenalty, FinishedResult, FinishedRank, FinishedGap}) {
            l->SetText(QStringLiteral("…"), false);
        }
        FinishedNote->clear();
    }
    Views->setCurrentIndex(static_cast<int>(Show::Finished));
}

void AudienceWindow::ShowStandings(const StandingsPage& page, int index, int count,
                                   const QString& title) {
    showing_ = Show::Standings;
    StandingsTitle->SetText(
        count > 1 ? QStringLiteral("%1  ·  Seite %2 von %3").arg(title).arg(index + 1).arg(count)
                  : title);
    Standings->SetPage(page);
    Views->setCurrentIndex(static_cast<int>(Show::Standings));
}

bool AudienceWindow::event(QEvent* event) {
    // Some window managers (and the offscreen platform) activate a window
    // that is shown or made full-screen despite its hints; the keyboard goes
    // straight back to the window the operator works in.
    if (event->type() == QEvent::WindowActivate && parentWidget()) {
        if (QWidget* main = parentWidget()->window(); main->isVisible()) {
            main->activateWindow();
        }
    }
    return QWidget::event(event);
}

void AudienceWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    ApplySizes();
    if (OnResized) {
        OnResized(*this);
    }
}

void AudienceWindow::mouseDoubleClickEvent(QMouseEvent*) {
    if (OnToggleFullScreen) {
        OnToggleFullScreen(*this);
    }
}

void AudienceWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    // Closed while the platform still counted it active: the keyboard goes
    // to the main window rather than to nowhere.
    if (parentWidget() && (isActiveWindow() || !QApplication::activeWindow())) {
        if (QWidget* main = parentWidget()->window(); main->isVisible()) {
            main->activateWindow();
        }
    }
    if (OnClosed) {
        OnClosed(*this);
    }
}

}  // namespace audience
