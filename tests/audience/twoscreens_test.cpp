// The audience display as the operator meets it on a desk with a second
// screen: a private Xvfb whose one wide screen is split into two monitors
// (1280x1024 and a 1920x1080 television), a window manager, the real main
// window. The display opens full-screen on the chosen monitor, shows the
// running time of a run timed by keys, then the rank after STOP; what the X
// server shows is compared with what the windows paint and with the main
// window's time panel.
#include "twoscreendesktop.h"

#include "display/colors.h"

#include <QComboBox>
#include <QSpinBox>

#include <gtest/gtest.h>

namespace {

TEST_F(TwoScreenTest, OpensFullScreenOnTheChosenScreenAndShowsTheRunThenTheRank) {
    QScreen* tv = ScreenNamed(QStringLiteral("right"));
    ASSERT_TRUE(tv);
    form->Settings.Laps = 0;
    form->Settings.AnzeigeBildschirm = QStringLiteral("right");
    form->Results().Events().SetParticipants(
        {{7, {QStringLiteral("Meier"), QStringLiteral("Klasse A"), {}, {}}},
         {8, {QStringLiteral("Huber"), QStringLiteral("Klasse A"), {}, {}}}});
    form->Participant->seStartN()->setValue(7);
    form->Participant->editStartN()->setEditText(QStringLiteral("Meier"));

    Key(AudienceWiring::kFunctionKey);
    audience::AudienceWindow* window = Shown();
    ASSERT_TRUE(window);
    ASSERT_TRUE(QTest::qWaitFor([&] { return FillsAsFullScreen(window, tv->geometry()); }, kWaitMs))
        << PlacementOf(window).Describe().toStdString();
    EXPECT_EQ(window->screen(), tv);
    Settle();

    // A run timed by keys: the display's time is the main panel's.
    Key(Qt::Key_F5);
    ticks.Advance(12345);
    form->ClockTimer();
    Settle();
    EXPECT_EQ(window->Showing(), audience::Show::Running);
    EXPECT_EQ(window->Clock->Text(), MainPanelText());
    EXPECT_EQ(window->Clock->Text(), "012,34");
    ASSERT_TRUE(ShowsAsPainted(window->Clock));
    ASSERT_TRUE(ShowsAsPainted(form->PanelTimerOwner));
    // The same colours as the time panel: its background, its lit digits and
    // the dim leading zero, as the X server shows both.
    const QImage clock = OnScreen(window->Clock);
    const QImage panel = OnScreen(&form->PanelTimerOwner->Panel(DisplayPanel::Time));
    const DigitColors colors = form->PanelTimerOwner->TimeDigitColors();
    const QRgb background = QColorFromTColor(form->Settings.C0).rgb();
    for (QRgb color :
         {QColorFromTColor(colors.lit).rgb(), QColorFromTColor(colors.dim).rgb(), background}) {
        EXPECT_GT(CountColor(clock, color), 0) << std::hex << color;
        EXPECT_GT(CountColor(panel, color), 0) << std::hex << color;
    }
    // Letters for 10 m: the clock takes a third of the television's height.
    EXPECT_GE(window->Clock->height(), tv->geometry().height() / 3);
    SaveShot(QStringLiteral("anzeige-lauf.png"), tv);

    Key(Qt::Key_F9);
    Settle();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->FinishedRank->text() == "1."; }, kWaitMs));
    EXPECT_EQ(window->Showing(), audience::Show::Finished);
    EXPECT_EQ(window->FinishedTime->text(), "12,34");  // as the protocol shows it
    ASSERT_TRUE(ShowsAsPainted(window->FinishedRank));
    ASSERT_TRUE(ShowsAsPainted(window->FinishedTime));
    SaveShot(QStringLiteral("anzeige-ergebnis.png"), tv);

    // The next participant: RESET, START, STOP, all by keys with the display up.
    Key(Qt::Key_0, Qt::AltModifier);
    form->Participant->seStartN()->setValue(8);
    form->Participant->editStartN()->setEditText(QStringLiteral("Huber"));
    Key(Qt::Key_F5);
    ticks.Advance(13000);
    Key(Qt::Key_F9);
    Settle();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->FinishedRank->text() == "2."; }, kWaitMs));
    EXPECT_EQ(window->FinishedGap->text(), "+0,66");  // 13,00 - 12,34
    EXPECT_TRUE(FillsAsFullScreen(window, tv->geometry()))
        << PlacementOf(window).Describe().toStdString();
}

}  // namespace
