// The audience display through the real main window (offscreen, fake
// services): opened by its key, it follows a run timed by keys, shows the
// finished run's rank and the standings, never takes the keyboard, and the
// results page is rewritten after a STOP.
#include "app/audiencewiring.h"
#include "app/resultswiring.h"
#include "app/windowfixture.h"
#include "audience/audiencewindow.h"
#include "results/window/resultswindow.h"
#include "results/window/runsmodel.h"
#include "timepaneltext.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QSpinBox>
#include <QTableView>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

class AudienceWindowTest : public WindowTest {
  protected:
    audience::AudienceDisplay& Display() { return form->Audience().Display(); }
    audience::AudienceWindow* Shown() { return Display().Window(); }

    void Participant(int number, const QString& name, const QString& className) {
        form->Results().Events().SetParticipants({{number, {name, className, {}, {}}}});
        form->Participant->seStartN()->setValue(number);
        form->Participant->editStartN()->setEditText(name);
    }

    // START, the time advanced, then every LAP, so that STOP is next.
    void StartAndRun(std::uint32_t ms) {
        Key(Qt::Key_F5);
        ticks.Advance(ms);
        form->ClockTimer();
    }
    void Stop() {
        for (int lap = 0; lap < form->Settings.Laps; ++lap) {
            Key(Qt::Key_F4);
        }
        Key(Qt::Key_F9);
        KeyboardStaysWithTheMainWindow();
    }

    // Whatever the platform activates, the keys go back to the main window
    // (checked after the events of a command have run).
    void KeyboardStaysWithTheMainWindow() {
        QCoreApplication::processEvents();
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return QApplication::activeWindow() == form.get(); }, 2000));
    }
    void Reset() { Key(Qt::Key_0, Qt::AltModifier); }

    QString MainPanelText() { return TimePanelText(*form->PanelTimerOwner); }
};

TEST_F(AudienceWindowTest, FollowsATimedRunAndKeepsTheKeyboardWithTheMainWindow) {
    form->Settings.Laps = 0;
    Participant(7, QStringLiteral("Meier"), QStringLiteral("A"));
    Key(Qt::Key_F8);
    KeyboardStaysWithTheMainWindow();
    audience::AudienceWindow* window = Shown();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    // Before the first run: the start list.
    EXPECT_EQ(window->Showing(), audience::Show::Standings);
    EXPECT_TRUE(Display().ShowsStartList());
    EXPECT_EQ(window->StandingsTitle->text(), "Startliste");
    ASSERT_EQ(window->Standings->Page().size(), 1u);
    EXPECT_EQ(window->Standings->Page().front().name, "Meier");

    StartAndRun(12345);
    EXPECT_EQ(window->Showing(), audience::Show::Running);
    EXPECT_EQ(window->Runner->text(), "7  Meier");
    EXPECT_EQ(window->RunnerClass->text(), "A  ·  Lauf 1");
    EXPECT_EQ(window->RunnerToBeat->text(), "Noch keine Zeit in dieser Klasse");
    EXPECT_EQ(window->Clock->Text(), "012,34");
    EXPECT_EQ(window->Clock->Text(), MainPanelText());
    ticks.Advance(101000);
    form->ClockTimer();
    EXPECT_EQ(window->Clock->Text(), "113,34");
    EXPECT_EQ(window->Clock->Text(), MainPanelText());
    // The run's keys went to the main window and still do.
    EXPECT_EQ(QApplication::activeWindow(), form.get());
    EXPECT_FALSE(window->isActiveWindow());

    Stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->FinishedRank->text() == "1."; }));
    EXPECT_EQ(window->Showing(), audience::Show::Finished);
    EXPECT_EQ(window->FinishedTime->text(), "113,34");
    EXPECT_EQ(window->FinishedResult->text(), "113,34");
    EXPECT_EQ(window->FinishedGap->text(), "Klassenbester");
    EXPECT_TRUE(window->FinishedName->text().startsWith("7  Meier  ·  A"))
        << window->FinishedName->text().toStdString();
    Reset();
    EXPECT_EQ(window->Showing(), audience::Show::Finished);  // up for its seconds

    // A second, slower participant in the same class: rank 2 and the gap.
    Participant(8, QStringLiteral("Huber"), QStringLiteral("A"));
    StartAndRun(114000);
    EXPECT_EQ(window->Showing(), audience::Show::Running);
    EXPECT_EQ(window->Runner->text(), "8  Huber");
    EXPECT_EQ(window->RunnerToBeat->text(), "Zu schlagen: 113,34  (7 Meier)");
    Stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->FinishedRank->text() == "2."; }));
    EXPECT_EQ(window->FinishedGap->text(), "+0,66");

    ticks.Advance(15000);
    Display().Refresh();
    EXPECT_EQ(window->Showing(), audience::Show::Standings);
    const audience::StandingsPage& page = window->Standings->Page();
    ASSERT_EQ(page.size(), 3u);
    EXPECT_EQ(page[1].name, "Meier");
    EXPECT_EQ(page[2].name, "Huber");
    EXPECT_EQ(QApplication::activeWindow(), form.get());
}

TEST_F(AudienceWindowTest, WithOneScreenItIsAWindowThatF11MakesFullScreen) {
    ASSERT_EQ(QGuiApplication::screens().size(), 1);
    Key(Qt::Key_F8);
    KeyboardStaysWithTheMainWindow();
    ASSERT_TRUE(Shown());
    EXPECT_FALSE(Shown()->windowState() & Qt::WindowFullScreen);
    Key(Qt::Key_F11);  // in the main window, which keeps the keyboard
    EXPECT_TRUE(Shown()->windowState() & Qt::WindowFullScreen);
    KeyboardStaysWithTheMainWindow();
    Key(Qt::Key_F11);
    EXPECT_FALSE(Shown()->windowState() & Qt::WindowFullScreen);
}

TEST_F(AudienceWindowTest, StandingsThatDoNotFitTurnPagesEveryFewSeconds) {
    form->Settings.Laps = 0;
    Key(Qt::Key_F8);
    KeyboardStaysWithTheMainWindow();
    audience::AudienceWindow* window = Shown();
    ASSERT_TRUE(window);
    const struct {
        int number;
        const char* name;
        const char* cls;
        std::uint32_t ms;
    } runs[] = {{1, "Anna", "A", 30000},
                {2, "Bert", "A", 31000},
                {3, "Carl", "B", 40000},
                {4, "Dora", "B", 41000}};
    for (const auto& r : runs) {
        Participant(r.number, QString::fromUtf8(r.name), QString::fromUtf8(r.cls));
        StartAndRun(r.ms);
        Stop();
        Reset();
    }
    // Room for three lines: a heading and two participants.
    window->resize(window->width(), 0);
    window->Standings->setFixedHeight(3 * audience::TextPixelSize(window->height()) * 5 / 4);
    QCoreApplication::processEvents();
    ticks.Advance(15000);
    Display().Recompute();
    ASSERT_EQ(window->Showing(), audience::Show::Standings);
    ASSERT_EQ(Display().Pages().size(), 2u);
    EXPECT_EQ(window->Standings->Page().front().name, "A");
    EXPECT_TRUE(window->StandingsTitle->text().endsWith("Seite 1 von 2"));
    ticks.Advance(audience::Schedule::kPageMs);
    Display().Refresh();
    EXPECT_EQ(window->Standings->Page().front().name, "B");
    EXPECT_TRUE(window->StandingsTitle->text().endsWith("Seite 2 von 2"));
    ticks.Advance(audience::Schedule::kPageMs);
    Display().Refresh();
    EXPECT_EQ(window->Standings->Page().front().name, "A");
}

TEST_F(AudienceWindowTest, ClosingItChangesNothingElse) {
    form->Settings.Laps = 0;
    Key(Qt::Key_F8);
    KeyboardStaysWithTheMainWindow();
    ASSERT_TRUE(Shown());
    StartAndRun(5000);
    Shown()->close();
    QCoreApplication::processEvents();
    EXPECT_FALSE(Shown());
    KeyboardStaysWithTheMainWindow();
    ticks.Advance(1000);
    form->ClockTimer();  // the clock goes on with nobody to show it to
    Stop();
    Reset();
    EXPECT_EQ(form->Run().State(), RunState::Ready);
    EXPECT_TRUE(form->PanelProtokoll->Store().HasContent());
    // Opened again, it shows the list with the run.
    Key(Qt::Key_F8);
    KeyboardStaysWithTheMainWindow();
    ASSERT_TRUE(Shown());
    EXPECT_EQ(Shown()->Showing(), audience::Show::Finished);
}

TEST_F(AudienceWindowTest, HoldTimeComesFromTheResultsWindowAndIsKept) {
    form->Settings.Laps = 0;
    audience::AudienceControls& controls = form->Audience().Controls();
    controls.seHold->setValue(4);
    Key(Qt::Key_F8);
    KeyboardStaysWithTheMainWindow();
    StartAndRun(1000);
    Stop();
    ticks.Advance(3999);
    Display().Refresh();
    EXPECT_EQ(Shown()->Showing(), audience::Show::Finished);
    ticks.Advance(1);
    Display().Refresh();
    EXPECT_EQ(Shown()->Showing(), audience::Show::Standings);

    form->FormDestroy();  // the settings are written on the way out
    const auto& writes = registry.Writes();
    EXPECT_TRUE(writes.contains("AnzeigeSekunden"));
    EXPECT_GT(writes.indexOf("AnzeigeSekunden"), writes.indexOf("LastDir"));
    EXPECT_EQ(form->Settings.AnzeigeSekunden, 4);
}

TEST_F(AudienceWindowTest, ResultsPageIsRewrittenAfterAStopAndNeverSeenHalfWritten) {
    form->Settings.Laps = 0;
    const QString folder = dir.filePath(QStringLiteral("seite"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = folder + QStringLiteral("/anzeige.html");
    audience::AudienceControls& controls = form->Audience().Controls();
    controls.ShowPage(false, folder);
    controls.cbPage->setChecked(true);  // as the operator switches it on
    ASSERT_TRUE(Display().PageOn());
    Display().Writer().Flush();
    ASSERT_TRUE(QFile::exists(file));

    std::atomic<bool> done = false;
    std::atomic<int> torn = 0;
    std::thread reader([&] {
        while (!done) {
            QFile f(file);
            if (f.open(QIODevice::ReadOnly)) {
                const QByteArray bytes = f.readAll();
                if (!bytes.startsWith("<!DOCTYPE html>") || !bytes.endsWith("</BODY></HTML>\r\n")) {
                    ++torn;
                }
            }
        }
    });
    const auto page = [&] {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    Participant(3, QStringLiteral("<script>alert(1)</script>"), QStringLiteral("B"));
    StartAndRun(30000);
    Stop();
    const bool rewritten = QTest::qWaitFor(
        [&] {
            Display().Writer().Flush();
            return page().contains("Letztes Ergebnis");
        },
        10000);
    done = true;
    reader.join();
    ASSERT_TRUE(rewritten);
    const QByteArray html = page();
    EXPECT_TRUE(html.contains("3 &lt;script&gt;alert(1)&lt;/script&gt; (B)"));
    EXPECT_FALSE(html.contains("<script>"));
    EXPECT_TRUE(html.contains("<th>Platz</th><td>1.</td>"));
    EXPECT_EQ(torn, 0);
}

// In the order an organiser opens the windows: the display and the page
// first, the results window later, then a penalty typed there. The display
// and the page must still follow every entry.
TEST_F(AudienceWindowTest, PenaltyTypedInTheResultsWindowOpenedAfterTheDisplayReachesBoth) {
    form->Settings.Laps = 0;
    const QString folder = dir.filePath(QStringLiteral("seite"));
    ASSERT_TRUE(QDir().mkpath(folder));
    audience::AudienceControls& controls = form->Audience().Controls();
    controls.ShowPage(false, folder);
    controls.cbPage->setChecked(true);
    Key(Qt::Key_F8);
    KeyboardStaysWithTheMainWindow();
    audience::AudienceWindow* window = Shown();
    ASSERT_TRUE(window);
    Participant(7, QStringLiteral("Meier"), QStringLiteral("A"));
    StartAndRun(30000);
    Stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->FinishedResult->text() == "30,00"; }))
        << window->FinishedResult->text().toStdString();
    Reset();
    ticks.Advance(60000);  // past the finished run's seconds: the standings
    const auto standingsResult = [&] {
        Display().Refresh();
        const audience::StandingsPage& page = window->Standings->Page();
        return page.size() == 2 ? page[1].result : QString();
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return standingsResult() == "30,00"; }));
    QCoreApplication::processEvents();  // nothing of the run left pending

    Key(Qt::Key_F7);  // the results window, made now
    results::ResultsWindow& results = form->Results().Window();
    ASSERT_TRUE(QTest::qWaitFor([&] { return results.RunTable->model()->rowCount() == 1; }));
    // Two pylons, typed into the run's cell as the operator does.
    QAbstractItemModel& runs = *results.RunTable->model();
    ASSERT_TRUE(runs.setData(runs.index(0, results::RunsModel::Pylons), 2, Qt::EditRole));

    EXPECT_TRUE(QTest::qWaitFor([&] { return standingsResult() == "36,00"; }))
        << standingsResult().toStdString();
    const QString file = folder + QStringLiteral("/anzeige.html");
    const auto page = [&] {
        Display().Writer().Flush();
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return page().contains("36,00"); }, 10000))
        << page().constData();
}

}  // namespace
