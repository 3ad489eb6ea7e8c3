// The display as drivers and spectators see it on the two monitors of the
// desk (1280x1024 and a 1920x1080 television): with long names, long class
// names and four-digit numbers, every value of every view lies inside the
// screen, the window stays full screen, and the X server shows what it
// paints. Then the television is unplugged.
#include "twoscreendesktop.h"

#include "audience/fitline.h"
#include "platform/desktop/designfonts.h"

#include <QComboBox>
#include <QDate>
#include <QFontMetrics>
#include <QSpinBox>
#include <QStackedWidget>

#include <gtest/gtest.h>

namespace {

using audience::AudienceWindow;
using audience::FitLine;

QRect Global(const QWidget* widget, const QRect& local) {
    return QRect(widget->mapToGlobal(local.topLeft()), local.size());
}

// Where two pictures differ by more than the shades at the edge of a
// letter, which an update of one line may blend a little differently from
// a paint of the whole window; a handful of such pixels is no difference,
// a line left stale or cut off differs in thousands.
QRect Difference(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) {
        return a.rect() | b.rect();
    }
    QRect r;
    int count = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) > 16 || std::abs(qGreen(p) - qGreen(q)) > 16 ||
                std::abs(qBlue(p) - qBlue(q)) > 16) {
                r |= QRect(x, y, 1, 1);
                ++count;
            }
        }
    }
    return count > 16 ? r : QRect();
}

QString Describe(const QRect& r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

class ScreenFitTest : public TwoScreenTest, public ::testing::WithParamInterface<const char*> {
  protected:
    void Participant(int number, const QString& name) {
        form->Participant->seStartN()->setValue(number);
        form->Participant->editStartN()->setEditText(name);
    }

    void TimedRun(int number, const QString& name, std::uint32_t ms) {
        Participant(number, name);
        Key(Qt::Key_F5);
        ticks.Advance(ms);
        form->ClockTimer();
        Key(Qt::Key_F9);
        Key(Qt::Key_0, Qt::AltModifier);
    }

    // The window fills the screen, and every text it shows now lies inside
    // its own place and inside the screen; numbers and times are whole.
    void ExpectEverythingInside(AudienceWindow* window, QScreen* screen, const char* view) {
        SCOPED_TRACE(view);
        const QRect area = screen->geometry();
        // The window manager frames a window it maps before it makes it full
        // screen; one that left full screen stays out of it.
        EXPECT_TRUE(QTest::qWaitFor([&] { return FillsAsFullScreen(window, area); }, kWaitMs))
            << PlacementOf(window).Describe().toStdString() << "; Qt: state "
            << int(window->windowState()) << " geometry "
            << Describe(window->geometry()).toStdString() << " visible " << window->isVisible()
            << " screen " << window->screen()->name().toStdString();
        int shown = 0;
        for (FitLine* line : window->Lines()) {
            if (!line->isVisible() || line->text().isEmpty()) {
                continue;
            }
            ++shown;
            const QRect text = line->TextRect();
            const std::string what =
                line->objectName().toStdString() + " \"" + line->ShownText().toStdString() + "\"";
            EXPECT_TRUE(line->rect().contains(text))
                << what << " at " << Describe(text).toStdString() << " in "
                << Describe(line->rect()).toStdString();
            EXPECT_TRUE(area.contains(Global(line, text))) << what;
            const QFontMetrics m(platform::ArialFont(line->ShownPixelSize()));
            EXPECT_LE(m.horizontalAdvance(line->ShownText()), line->width()) << what;
        }
        EXPECT_GT(shown, 0);
        if (window->Clock->isVisible()) {
            EXPECT_TRUE(window->Clock->rect().contains(window->Clock->TextRect()));
            EXPECT_TRUE(area.contains(Global(window->Clock, window->Clock->TextRect())));
        }
        if (window->Standings->isVisible()) {
            const audience::StandingsLayout layout = window->Standings->Layout();
            const QFontMetrics m(platform::ArialFont(layout.pixelSize));
            int row = 0;
            for (const audience::StandingsRow& r : layout.rows) {
                for (const audience::StandingsCell& cell : r.cells) {
                    const std::string what =
                        "line " + std::to_string(row) + " \"" + cell.text.toStdString() + "\"";
                    EXPECT_LE(m.horizontalAdvance(cell.text), cell.rect.width()) << what;
                    EXPECT_TRUE(window->Standings->rect().contains(cell.rect)) << what;
                    EXPECT_TRUE(area.contains(Global(window->Standings, cell.rect))) << what;
                }
                ++row;
            }
        }
        const bool same = QTest::qWaitFor(
            [&] { return Difference(OnScreen(window), Painted(window)).isEmpty(); }, kWaitMs);
        EXPECT_TRUE(same) << "the X server does not show what the display paints, at "
                          << Describe(Difference(OnScreen(window), Painted(window))).toStdString();
        if (qEnvironmentVariableIsSet("PISTAVO_SCREENSHOT_DIR")) {
            OnScreen(window).save(
                QDir(qEnvironmentVariable("PISTAVO_SCREENSHOT_DIR"))
                    .filePath(QStringLiteral("fit-%1-%2.png")
                                  .arg(screen->name(), QString::fromLatin1(view))));
        }
        if (!same && qEnvironmentVariableIsSet("PISTAVO_SCREENSHOT_DIR")) {
            const QDir out(qEnvironmentVariable("PISTAVO_SCREENSHOT_DIR"));
            const QRect d = Difference(OnScreen(window), Painted(window));
            OnScreen(window).copy(d).save(out.filePath(QStringLiteral("x-%1.png").arg(view)));
            Painted(window).copy(d).save(out.filePath(QStringLiteral("painted-%1.png").arg(view)));
        }
    }

    // The cell of the standings line that names this participant.
    const audience::StandingsCell* NameCell(AudienceWindow* window, const QString& name) {
        static audience::StandingsLayout layout;
        layout = window->Standings->Layout();
        const audience::StandingsPage& page = window->Standings->Page();
        for (std::size_t i = 0; i < page.size(); ++i) {
            if (!page[i].heading && page[i].name == name) {
                for (const audience::StandingsCell& cell : layout.rows[i].cells) {
                    if (cell.rect.left() > 0 && cell.align & Qt::AlignLeft) {
                        return &cell;
                    }
                }
            }
        }
        return nullptr;
    }
};

TEST_P(ScreenFitTest, LongNamesAndFourDigitNumbersStayInsideTheScreen) {
    QScreen* screen = ScreenNamed(QString::fromLatin1(GetParam()));
    ASSERT_TRUE(screen);
    const QString longName =
        QStringLiteral("Maximiliane Wagner-Schulze von Hohenberg-Obermeier zu Ebersberg");
    const QString longClass =
        QStringLiteral("Historische Tourenwagen bis Baujahr 1981 mit Überrollbügel und Slicks");
    const QString mia = QStringLiteral("Mia Wagner-Schulz");
    // The operator's window on the other monitor, as on a desk where the
    // display has a screen of its own.
    if (form->screen() == screen) {
        QScreen* other = ScreenNamed(screen->name() == "left" ? QStringLiteral("right")
                                                              : QStringLiteral("left"));
        ASSERT_TRUE(other);
        form->move(other->geometry().topLeft() + QPoint(40, 40));
        ASSERT_TRUE(QTest::qWaitFor([&] { return form->screen() == other; }, kWaitMs));
        Settle();
    }
    form->Settings.Laps = 0;
    form->Settings.AnzeigeBildschirm = screen->name();
    form->Results().Events().SetParticipants({{1234, {longName, longClass, {}, {}}},
                                              {2345, {mia, longClass, {}, {}}},
                                              {9999, {QStringLiteral("Ben"), {}, {}, {}}}});
    form->Results().Events().SetTitle(
        {QStringLiteral("Großer Preis der Automobilclubs von Ober- und Niederbayern, Slalom"),
         QDate(2026, 12, 13), QStringLiteral("Verkehrsübungsplatz Hahnweide-Kirchheim")});

    Key(AudienceWiring::kFunctionKey);
    AudienceWindow* window = Shown();
    ASSERT_TRUE(window);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return FillsAsFullScreen(window, screen->geometry()); }, kWaitMs))
        << PlacementOf(window).Describe().toStdString();
    Settle();
    EXPECT_EQ(form->Audience().Controls().cbScreen->currentData().toString(), screen->name());

    // Before the first run: the start list.
    ASSERT_EQ(window->Showing(), audience::Show::Standings);
    EXPECT_TRUE(window->StandingsTitle->text().startsWith("Startliste"));
    ASSERT_FALSE(window->Standings->Page().empty());
    EXPECT_EQ(window->Standings->Page().front().number, "1234");
    EXPECT_TRUE(window->EventTitle->isVisible());
    ExpectEverythingInside(window, screen, "start list");

    // A run of more than 1,000 seconds by the long name.
    Participant(1234, longName);
    Key(Qt::Key_F5);
    ticks.Advance(1234560);
    form->ClockTimer();
    Settle();
    ASSERT_EQ(window->Showing(), audience::Show::Running);
    EXPECT_TRUE(window->Runner->ShownText().startsWith("1234  "));
    EXPECT_TRUE(window->RunnerClass->ShownText().endsWith("Lauf 1"));
    ExpectEverythingInside(window, screen, "running");

    Key(Qt::Key_F9);
    Settle();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->FinishedRank->text() == "1."; }, kWaitMs));
    const QString header = window->FinishedName->ShownText();
    EXPECT_TRUE(header.startsWith("1234  ")) << header.toStdString();
    EXPECT_TRUE(header.endsWith("  ·  Lauf 1")) << header.toStdString();
    EXPECT_EQ(window->FinishedResult->ShownText(), "1234,56");
    ExpectEverythingInside(window, screen, "finished");
    Key(Qt::Key_0, Qt::AltModifier);

    // The next one sees the time to beat.
    Participant(2345, mia);
    Key(Qt::Key_F5);
    ticks.Advance(61000);
    form->ClockTimer();
    Settle();
    EXPECT_EQ(window->RunnerToBeat->text(),
              QStringLiteral("Zu schlagen: 1234,56  (1234 %1)").arg(longName));
    ExpectEverythingInside(window, screen, "running with a time to beat");
    Key(Qt::Key_F9);
    Key(Qt::Key_0, Qt::AltModifier);
    TimedRun(9999, QStringLiteral("Ben"), 1000000);
    Settle();

    // The standings, once the last result's time is over.
    ticks.Advance(60000);
    form->Audience().Display().Refresh();
    ASSERT_EQ(window->Showing(), audience::Show::Standings);
    EXPECT_EQ(window->StandingsTitle->text(), "Wertung");
    ExpectEverythingInside(window, screen, "standings");
    const audience::StandingsCell* name = NameCell(window, mia);
    ASSERT_TRUE(name);
    EXPECT_EQ(name->text, mia) << "a name that has room is not shortened";
    EXPECT_TRUE(window->isFullScreen());
}

INSTANTIATE_TEST_SUITE_P(Monitors, ScreenFitTest, ::testing::Values("left", "right"),
                         [](const auto& info) {
                             return std::string(info.param) == "left" ? "Desk1280x1024"
                                                                      : "Television1920x1080";
                         });

// The television goes away while the display is on it: the display becomes
// a window on the screen that is left rather than covering the operator's
// window, and the screen chooser says where it is. A suite of its own, set
// up after the others, so that it runs last: the monitors Qt makes anew
// when the television comes back would otherwise meet the next test.
class UnplugTest : public TwoScreenTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(UnplugTest, UnpluggingTheTelevisionLeavesANormalWindow) {
    QScreen* tv = ScreenNamed(QStringLiteral("right"));
    QScreen* desk = ScreenNamed(QStringLiteral("left"));
    ASSERT_TRUE(tv && desk);
    ASSERT_EQ(form->screen(), desk);
    // No screen saved: it opens on the one that is not the operator's, and
    // the chooser says so before it opens.
    ASSERT_TRUE(form->Settings.AnzeigeBildschirm.isEmpty());
    audience::AudienceControls& controls = form->Audience().Controls();
    EXPECT_EQ(controls.cbScreen->currentData().toString(), "right");
    Key(AudienceWiring::kFunctionKey);
    AudienceWindow* window = Shown();
    ASSERT_TRUE(window);
    ASSERT_TRUE(QTest::qWaitFor([&] { return FillsAsFullScreen(window, tv->geometry()); }, kWaitMs))
        << PlacementOf(window).Describe().toStdString();
    Settle();

    ASSERT_TRUE(RunTool({"xrandr", "--delmonitor", GetParam()}));
    ASSERT_TRUE(QTest::qWaitFor([] { return QGuiApplication::screens().size() == 1; }, kWaitMs))
        << "the monitor did not go away";
    const QRect area = desk->availableGeometry();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const XPlacement x = PlacementOf(window);
            return window->isVisible() && !window->isFullScreen() && !x.fullScreen &&
                   area.contains(x.Outer());
        },
        kWaitMs))
        << PlacementOf(window).Describe().toStdString();
    // The window manager may still answer with the size from before full
    // screen; the display keeps the place it chose.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return window->width() <= area.width() / 2 + 1 &&
                   window->height() <= area.height() / 2 + 1;
        },
        kWaitMs))
        << PlacementOf(window).Describe().toStdString();
    EXPECT_FALSE(window->isFullScreen());
    EXPECT_TRUE(area.contains(PlacementOf(window).Outer()))
        << PlacementOf(window).Describe().toStdString();
    EXPECT_EQ(controls.cbScreen->currentData().toString(), "left");
    Settle();
}

INSTANTIATE_TEST_SUITE_P(Last, UnplugTest, ::testing::Values("right"),
                         [](const auto&) { return std::string("Television"); });

}  // namespace
