// Sound and voice at the track through the real window: the switches in the
// settings dialog, the START and STOP sounds, the result spoken after STOP
// with its place, and a sound that cannot play told in the notice bar
// without a box while the run goes on.
#include "app/announcewiring.h"
#include "app/cfgdialog.h"
#include "app/noticebar.h"
#include "windowfixture.h"

#include <QCheckBox>

namespace {

const QString kBell = QStringLiteral("/usr/share/sounds/freedesktop/stereo/bell.oga");
const QString kComplete = QStringLiteral("/usr/share/sounds/freedesktop/stereo/complete.oga");

class AnnounceTest : public WindowTest {
  protected:
    void SetUp() override {
        Build();
        form->Settings.Laps = 0;  // STOP follows START
        form->Settings.WaitStart = 0;
        form->TimerGesperrt->SetInterval(0);
    }

    // Ticks the two switches in the settings dialog and confirms it.
    void Switch(bool sounds, bool voice) {
        modal.Push([sounds, voice](QDialog& dialog) {
            auto& cfg = dynamic_cast<TCfgDialog&>(dialog);
            cfg.cbToene->setChecked(sounds);
            cfg.cbAnsage->setChecked(voice);
            return QDialog::Accepted;
        });
        form->bCFGClick();
    }

    // START, hundredths later STOP, and the event loop's turn after it.
    void Run(std::uint32_t ms) {
        Key(Qt::Key_F5);
        ticks.Advance(ms);
        Key(Qt::Key_F9);
        QCoreApplication::processEvents();
        Key(Qt::Key_0, Qt::AltModifier);  // RESET: the next driver
    }

    platform::FakeSoundPlayer& player = fakes.sound;
    platform::FakeSpeaker& speaker = fakes.speaker;
};

TEST_F(AnnounceTest, OffByDefaultNothingPlaysOrSpeaks) {
    EXPECT_EQ(form->Settings.Toene, 0);
    EXPECT_EQ(form->Settings.Ansage, 0);
    Run(45120);
    EXPECT_TRUE(player.played.isEmpty());
    EXPECT_TRUE(speaker.calls.isEmpty());
}

TEST_F(AnnounceTest, SoundsAtStartAndStopAndTheResultSpokenWithItsPlace) {
    Switch(true, true);
    EXPECT_EQ(form->Settings.Toene, 1);
    EXPECT_EQ(form->Settings.Ansage, 1);

    Run(45120);
    EXPECT_EQ(player.played, QStringList({kBell, kComplete}));
    ASSERT_EQ(speaker.calls.size(), 1);
    EXPECT_TRUE(speaker.calls[0].startsWith("say: Startnummer 1, 45 Komma 12"))
        << speaker.calls[0].toStdString();

    // A second driver, faster, while the first is still being spoken: the
    // stale announcement is cut off.
    Run(44900);
    ASSERT_EQ(speaker.calls.size(), 3);
    EXPECT_EQ(speaker.calls[1], "stop");
    EXPECT_TRUE(speaker.calls[2].startsWith("say: Startnummer 2, 44 Komma 90"))
        << speaker.calls[2].toStdString();
}

TEST_F(AnnounceTest, VoiceAloneWaitsForNoSound) {
    Switch(false, true);
    Run(45120);
    EXPECT_TRUE(player.played.isEmpty());
    EXPECT_EQ(speaker.calls.size(), 1);
}

TEST_F(AnnounceTest, WindowsPathsPlayTheDefaultsAndAMissingFileIsToldInTheBar) {
    form->Settings.Sound1 = R"(C:\Windows\media\chord.wav)";
    form->Settings.Sound2 = dir.filePath("weg.wav");
    Switch(true, false);
    const auto boxes = modal.Shown().size();

    Key(Qt::Key_F5);
    ASSERT_EQ(player.played, QStringList({kBell}));
    // The player tells that the STOP sound cannot be found while the run is
    // timed: a line in the notice bar, no box, the run goes on.
    player.Fail(dir.filePath("weg.wav"), QString::fromUtf8("Die Datei ist nicht vorhanden."));
    player.Fail(dir.filePath("weg.wav"), QString::fromUtf8("Die Datei ist nicht vorhanden."));
    const QStringList lines = form->Notices->Lines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].contains("weg.wav")) << lines[0].toStdString();
    EXPECT_EQ(modal.Shown().size(), boxes);
    ticks.Advance(1000);
    Key(Qt::Key_F9);
    EXPECT_EQ(form->Run().State(), RunState::Stopped);
    EXPECT_EQ(player.played, QStringList({kBell, dir.filePath("weg.wav")}));
    // The stored paths stay as they were.
    EXPECT_EQ(form->Settings.Sound1, R"(C:\Windows\media\chord.wav)");
}

}  // namespace
