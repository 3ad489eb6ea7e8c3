/*
 * Draws the audience window: an event title line above three stacked views for the run on the
 * track, the finished run and the standings. The stack order must match the Show values, because
 * views are selected by casting a Show to an index. The owner switches views with ShowRunning,
 * ShowFinished and ShowStandings and sets colors with SetColors; each resize recomputes every font
 * size from the window height and then calls OnResized so the owner can repage. The standings view
 * paints its rows itself in columns measured in digit widths, and the window hands keyboard
 * activation back to its parent's main window.
 */
#include "audience/audiencewindow.h"

#include "audience/titleline.h"
#include "display/colors.h"
#include "platform/desktop/designfonts.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace audience {

namespace {

// Labels are vertically centred whatever the horizontal alignment, and never take focus.
QLabel* MakeLabel(QWidget* parent, const char* name, Qt::Alignment align = Qt::AlignLeft) {
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setAlignment(align | Qt::AlignVCenter);
    label->setFocusPolicy(Qt::NoFocus);
    label->setTextFormat(Qt::PlainText);  // names are shown, never interpreted
    return label;
}

// Font and text color are set per label through its palette, so each label keeps its own look.
void SetLabelLook(QLabel* label, int pixelSize, const QColor& color) {
    label->setFont(platform::ArialFont(pixelSize));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

// Two spaces separate number and name, e.g. 7 and "Anna" give "7  Anna".
QString Who(int number, const QString& name) {
    return QStringLiteral("%1  %2").arg(number).arg(name);
}

const QColor kText(0xFF, 0xFF, 0xFF);
const QColor kQuiet(0xC0, 0xC0, 0xC0);

}  // namespace

StandingsView::StandingsView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Standings"));
    setFocusPolicy(Qt::NoFocus);
}

void StandingsView::SetPage(const StandingsPage& page) {
    // An unchanged page causes no repaint.
    if (page == page_) {
        return;
    }
    page_ = page;
    update();
}

void StandingsView::SetLook(int pixelSize, const QColor& heading, const QColor& text) {
    pixelSize_ = pixelSize;
    heading_ = heading;
    text_ = text;
    update();
}

int StandingsView::LineHeight() const {
    // The line is 125 % of the font size, e.g. 40 px gives 50 px.
    return pixelSize_ * 5 / 4;
}

int StandingsView::LinesThatFit() const {
    // At least two lines fit even in a short window; the inner max avoids division by zero at size
    // 0. Example: height 540 with 50 px lines gives 10 lines.
    return std::max(2, height() / std::max(1, LineHeight()));
}

void StandingsView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QFont font = platform::ArialFont(pixelSize_);
    p.setFont(font);
    const QFontMetrics metrics(font);
    const int line = LineHeight();
    const int digit = metrics.horizontalAdvance(QLatin1Char('0'));
    // Columns: place, number, name, result, gap; the name takes what is left.
    const int rankWidth = digit * 4;
    const int numberWidth = digit * 4;
    const int gapWidth = digit * 7;
    const int resultWidth = digit * 8;
    const int gutter = digit;
    const int nameLeft = rankWidth + numberWidth + 2 * gutter;
    // Example with a 20 px digit and width 1000: place 80, number 80, name from 200 with width
    // max(80, 1000 − 200 − 160 − 140 − 40) = 460, result 680–840, gap 860–1000, so the gap ends at
    // the right edge.
    const int nameWidth =
        std::max(digit * 4, width() - nameLeft - resultWidth - gapWidth - 2 * gutter);
    int y = 0;
    for (const StandingsLine& l : page_) {
        const QRect row(0, y, width(), line);
        // A heading uses the whole row in the heading color.
        if (l.heading) {
            p.setPen(heading_);
            p.drawText(row, Qt::AlignLeft | Qt::AlignVCenter, l.name);
        } else {
            // Rows without a place are drawn in grey.
            p.setPen(l.rank.isEmpty() ? kQuiet : text_);
            const auto cell = [&](int left, int w, const QString& text, Qt::Alignment align) {
                // Each cell cuts its text with an ellipsis to fit its own width.
                p.drawText(QRect(left, y, w, line), align | Qt::AlignVCenter,
                           metrics.elidedText(text, Qt::ElideRight, w));
            };
            cell(0, rankWidth, l.rank, Qt::AlignRight);
            cell(rankWidth + gutter, numberWidth, l.number, Qt::AlignRight);
            if (l.rank.isEmpty()) {
                // Not classified: the reason takes the place of result and gap.
                cell(nameLeft, nameWidth, l.name, Qt::AlignLeft);
                // The spanned cell is result + gap + gutter wide, e.g. 160 + 140 + 20 = 320 from
                // 680, so it too ends at the right edge.
                cell(nameLeft + nameWidth + gutter, resultWidth + gapWidth + gutter, l.result,
                     Qt::AlignRight);
            } else {
                cell(nameLeft, nameWidth, l.name, Qt::AlignLeft);
                cell(nameLeft + nameWidth + gutter, resultWidth, l.result, Qt::AlignRight);
                cell(width() - gapWidth, gapWidth, l.gap, Qt::AlignRight);
            }
        }
        y += line;
    }
}

AudienceWindow::AudienceWindow(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowDoesNotAcceptFocus) {
    setObjectName(QStringLiteral("AudienceWindow"));
    setWindowTitle(QStringLiteral("Anzeige"));
    // The operator's keys stay with the main window, also when this window
    // is shown, clicked or made full-screen.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(true);
    // The starting size applies until the owner places the window.
    resize(960, 540);

    auto* layout = new QVBoxLayout(this);
    EventTitle = new TitleLine(this);
    layout->addWidget(EventTitle);
    Views = new QStackedWidget(this);
    Views->setObjectName(QStringLiteral("Views"));
    Views->addWidget(BuildRunning());
    Views->addWidget(BuildFinished());
    Views->addWidget(BuildStandings());
    // The window opens on the standings.
    Views->setCurrentIndex(static_cast<int>(Show::Standings));
    layout->addWidget(Views);
    ApplyColors();
    ApplySizes();
}

QWidget* AudienceWindow::BuildRunning() {
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    Runner = MakeLabel(page, "Runner", Qt::AlignHCenter);
    RunnerClass = MakeLabel(page, "RunnerClass", Qt::AlignHCenter);
    Clock = new ClockText(page);
    column->addWidget(Runner);
    column->addWidget(RunnerClass);
    column->addWidget(Clock, 1);
    return page;
}

QWidget* AudienceWindow::BuildFinished() {
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    FinishedName = MakeLabel(page, "FinishedName", Qt::AlignHCenter);
    column->addWidget(FinishedName);
    auto* grid = new QGridLayout;
    const auto row = [&](int r, const QString& caption, const char* name) {
        // Captions have no object name; they are kept in captions_ so ApplySizes can style them.
        QLabel* c = MakeLabel(page, "", Qt::AlignLeft);
        c->setText(caption);
        captions_.append(c);
        QLabel* value = MakeLabel(page, name, Qt::AlignRight);
        grid->addWidget(c, r, 0);
        grid->addWidget(value, r, 1);
        // The value label is returned so the caller can keep it as a member.
        return value;
    };
    FinishedTime = row(0, QStringLiteral("Zeit"), "FinishedTime");
    FinishedPenalty = row(1, QStringLiteral("Strafzeit"), "FinishedPenalty");
    FinishedResult = row(2, QStringLiteral("Ergebnis"), "FinishedResult");
    FinishedRank = row(3, QStringLiteral("Platz"), "FinishedRank");
    FinishedGap = row(4, QStringLiteral("Abstand"), "FinishedGap");
    column->addLayout(grid, 1);
    FinishedNote = MakeLabel(page, "FinishedNote", Qt::AlignHCenter);
    FinishedNote->setWordWrap(true);
    column->addWidget(FinishedNote);
    return page;
}

QWidget* AudienceWindow::BuildStandings() {
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    StandingsTitle = MakeLabel(page, "StandingsTitle", Qt::AlignLeft);
    Standings = new StandingsView(page);
    column->addWidget(StandingsTitle);
    column->addWidget(Standings, 1);
    return page;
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
    // All sizes derive from one base size taken from the window height: names 1.5 ×, captions and
    // plain values 1.25 ×, result and place 2 × in the lit digit color. Example: base 40 gives 60,
    // 50 and 80 px.
    const int text = TextPixelSize(height());
    const QColor lit = QColorFromTColor(timeColors_.lit);
    for (QLabel* label : {Runner, FinishedName}) {
        SetLabelLook(label, text * 3 / 2, kText);
    }
    SetLabelLook(RunnerClass, text, kQuiet);
    for (QLabel* caption : captions_) {
        SetLabelLook(caption, text * 5 / 4, kQuiet);
    }
    for (QLabel* value : {FinishedTime, FinishedPenalty, FinishedGap}) {
        SetLabelLook(value, text * 5 / 4, kText);
    }
    for (QLabel* value : {FinishedResult, FinishedRank}) {
        SetLabelLook(value, text * 2, lit);
    }
    SetLabelLook(FinishedNote, text, kQuiet);
    SetLabelLook(StandingsTitle, text, kQuiet);
    Standings->SetLook(text, lit, kText);
    // The clock gets its own size, also computed from the height.
    Clock->SetPixelSize(ClockPixelSize(height()));
}

void AudienceWindow::SetEventTitle(const QString& title) {
    EventTitle->SetText(title);
}

void AudienceWindow::ShowRunning(const CurrentRun& run) {
    showing_ = Show::Running;
    Runner->setText(Who(run.startNumber, run.name));
    RunnerClass->setText(run.className);
    Views->setCurrentIndex(static_cast<int>(Show::Running));
}

void AudienceWindow::ShowFinished(const CurrentRun& who, const std::optional<FinishedRun>& run,
                                  std::int32_t stoppedMs) {
    showing_ = Show::Finished;
    // With a computed run, every row is filled; without one, only the stopped time is known and
    // the other rows show an ellipsis until a recompute provides the run.
    if (run) {
        FinishedName->setText(Who(run->startNumber, run->name) + QStringLiteral("  ·  ") +
                              run->className + QStringLiteral("  ·  Lauf %1").arg(run->lap));
        FinishedTime->setText(run->rawText);
        FinishedPenalty->setText(run->penaltyText.isEmpty() ? QStringLiteral("–")
                                                            : run->penaltyText);
        FinishedResult->setText(run->resultText);
        // A place of 0 or below shows a dash.
        FinishedRank->setText(run->rank > 0 ? QStringLiteral("%1.").arg(run->rank)
                                            : QStringLiteral("–"));
        // The class winner shows "Klassenbester" instead of a gap.
        FinishedGap->setText(run->rank == 1  ? QStringLiteral("Klassenbester")
                             : run->rank > 0 ? run->gapText
                                             : QStringLiteral("–"));
        FinishedNote->setText(run->note);
    } else {
        FinishedName->setText(Who(who.startNumber, who.name) + QStringLiteral("  ·  ") +
                              who.className);
        // The clock formats the stopped time, so the time row matches the digits shown while
        // running.
        Clock->SetValue(stoppedMs);
        FinishedTime->setText(Clock->Text());
        for (QLabel* l : {FinishedPenalty, FinishedResult, FinishedRank, FinishedGap}) {
            l->setText(QStringLiteral("…"));
        }
        FinishedNote->clear();
    }
    Views->setCurrentIndex(static_cast<int>(Show::Finished));
}

void AudienceWindow::ShowStandings(const StandingsPage& page, int index, int count) {
    showing_ = Show::Standings;
    // The page counter appears only with more than one page; index counts from 0, so the first
    // page reads "Seite 1".
    StandingsTitle->setText(
        count > 1 ? QStringLiteral("Wertung  ·  Seite %1 von %2").arg(index + 1).arg(count)
                  : QStringLiteral("Wertung"));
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
    // The event still goes to QWidget, so activation itself is not suppressed.
    return QWidget::event(event);
}

void AudienceWindow::resizeEvent(QResizeEvent* event) {
    // Sizes are applied before OnResized, so the owner's repaging sees the lines that fit at the
    // new height.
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
    // A close is never refused.
    event->accept();
    // Closed while the platform still counted it active: the keyboard goes
    // to the main window rather than to nowhere.
    if (parentWidget() && (isActiveWindow() || !QApplication::activeWindow())) {
        if (QWidget* main = parentWidget()->window(); main->isVisible()) {
            main->activateWindow();
        }
    }
    // OnClosed runs after the keyboard has been handed back.
    if (OnClosed) {
        OnClosed(*this);
    }
}

}  // namespace audience
