// What the program asks the sound and speech back ends to play and say for
// the events of a run, through the seams, with the German words.
#include "announce/announcer.h"
#include "announce/soundfiles.h"
#include "announce/spokentext.h"
#include "platform/audio/fakeaudio.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

namespace {

using announce::Announcer;
using announce::FinishedResult;

// One scenario: the options to set, the calls made on the announcer, and the expected sound files
// and speaker calls, in order. The fake speaker is passed in so a case can end speech.
struct EventCase {
    const char* name;
    announce::Options options;
    std::function<void(Announcer&, platform::FakeSpeaker&)> events;
    QStringList played;
    // Each entry is either "say: " followed by the text, or "stop".
    QStringList spoken;  // the speaker's calls
};

// Lets gtest name a failing case by its name instead of dumping its bytes.
void PrintTo(const EventCase& c, std::ostream* os) {
    *os << c.name;
}

// Sounds and voice both on, with distinct start and stop files, so the expected lists show which
// of the two played.
const announce::Options kBoth{true, true, "/snd/start.oga", "/snd/stop.oga"};

// Builds a result with only a start number, a time and a rank. Rank 0 yields no "Platz" in the
// RankNotYetKnown case.
FinishedResult Result(int number, const QString& time, int rank) {
    FinishedResult r;
    r.startNumber = number;
    r.timeText = time;
    r.rank = rank;
    return r;
}

class AnnouncerEvents : public ::testing::TestWithParam<EventCase> {};

TEST_P(AnnouncerEvents, PlaysAndSays) {
    platform::FakeSoundPlayer player;
    platform::FakeSpeaker speaker;
    // Each case gets a fresh announcer and fresh fakes, so nothing carries over between scenarios.
    Announcer announcer(player, speaker);
    announcer.SetOptions(GetParam().options);
    GetParam().events(announcer, speaker);
    EXPECT_EQ(player.played, GetParam().played);
    EXPECT_EQ(speaker.calls, GetParam().spoken);
}

INSTANTIATE_TEST_SUITE_P(
    Run, AnnouncerEvents,
    ::testing::Values(
        EventCase{
            "Start", kBoth, [](Announcer& a, auto&) { a.RunStarted(); }, {"/snd/start.oga"}, {}},
        EventCase{"StopThenResult",
                  kBoth,
                  [](Announcer& a, auto&) {
                      // The stop sound plays, then the result is spoken. The leading blanks of "
                      // 45,12" do not reach the speech.
                      a.RunStopped();
                      a.ResultKnown(Result(7, "  45,12", 2));
                  },
                  {"/snd/stop.oga"},
                  {"say: Startnummer 7, 45 Komma 12, Platz 2"}},
        EventCase{"DidNotFinish",
                  kBoth,
                  [](Announcer& a, auto&) {
                      // With no time and no rank, only the state text follows the start number.
                      FinishedResult r;
                      r.startNumber = 12;
                      r.stateText = "nicht beendet";
                      a.ResultKnown(r);
                  },
                  {},
                  {"say: Startnummer 12, nicht beendet"}},
        EventCase{"RankNotYetKnown",
                  kBoth,
                  [](Announcer& a, auto&) { a.ResultKnown(Result(3, "61,05", 0)); },
                  {},
                  {"say: Startnummer 3, 61 Komma 0 5"}},
        EventCase{"NewResultCutsOffTheStaleOne",
                  kBoth,
                  [](Announcer& a, auto&) {
                      // The second result arrives while the first is still being said, because the
                      // fake never finished it. So a "stop" must come before the new "say".
                      a.ResultKnown(Result(7, "45,12", 2));
                      a.ResultKnown(Result(8, "44,90", 1));
                  },
                  {},
                  {"say: Startnummer 7, 45 Komma 12, Platz 2", "stop",
                   "say: Startnummer 8, 44 Komma 90, Platz 1"}},
        EventCase{"NextResultAfterTheOldOneEnded",
                  kBoth,
                  [](Announcer& a, platform::FakeSpeaker& s) {
                      // Finish ends the first utterance, so the second result is said without a
                      // "stop" first.
                      a.ResultKnown(Result(7, "45,12", 2));
                      s.Finish();
                      a.ResultKnown(Result(8, "44,90", 1));
                  },
                  {},
                  {"say: Startnummer 7, 45 Komma 12, Platz 2",
                   "say: Startnummer 8, 44 Komma 90, Platz 1"}},
        EventCase{"SwitchesOff",
                  announce::Options{false, false, "/a", "/b"},
                  [](Announcer& a, auto&) {
                      // With both switches off, none of the three events reaches either back end.
                      a.RunStarted();
                      a.RunStopped();
                      a.ResultKnown(Result(7, "45,12", 2));
                  },
                  {},
                  {}},
        EventCase{"SoundsWithoutVoice",
                  announce::Options{true, false, "/a", "/b"},
                  [](Announcer& a, auto&) {
                      a.RunStarted();
                      a.RunStopped();
                      a.ResultKnown(Result(7, "45,12", 2));
                  },
                  {"/a", "/b"},
                  {}},
        EventCase{"VoiceSwitchedOffWhileSpeaking",
                  kBoth,
                  [](Announcer& a, auto&) {
                      // Switching the voice off while the speaker is busy stops it at once.
                      a.ResultKnown(Result(7, "45,12", 2));
                      a.SetOptions(announce::Options{true, false, "/a", "/b"});
                  },
                  {},
                  {"say: Startnummer 7, 45 Komma 12, Platz 2", "stop"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A result paired with the exact German sentence that AnnouncementText must build for it.
struct TextCase {
    const char* name;
    FinishedResult result;
    const char* said;
};

void PrintTo(const TextCase& c, std::ostream* os) {
    *os << c.name;
}

class AnnouncementWords : public ::testing::TestWithParam<TextCase> {};

TEST_P(AnnouncementWords, InGerman) {
    // The expected text is read as UTF-8 because some sentences contain umlauts.
    EXPECT_EQ(announce::AnnouncementText(GetParam().result), QString::fromUtf8(GetParam().said));
}

// Takes r by value, so each case changes its own copy of a Result.
FinishedResult With(FinishedResult r, const std::function<void(FinishedResult&)>& change) {
    change(r);
    return r;
}

// Hundredths are spoken as a number, as in "12", "20" or "90", but with a leading zero they go
// digit by digit, as in "0 5" or "0 0". A single digit is said alone and three digits go digit by
// digit. notClassified replaces the place with "nicht gewertet", and a next start number equal to
// the current one is not announced.
INSTANTIATE_TEST_SUITE_P(
    Result, AnnouncementWords,
    ::testing::Values(
        TextCase{"Ranked", Result(7, "45,12", 2), "Startnummer 7, 45 Komma 12, Platz 2"},
        TextCase{"PaddedWholeSeconds", Result(7, "  9", 1), "Startnummer 7, 9, Platz 1"},
        TextCase{"LeadingZeroHundredths", Result(7, "45,05", 1),
                 "Startnummer 7, 45 Komma 0 5, Platz 1"},
        TextCase{"Tenths", Result(7, "45,1", 1), "Startnummer 7, 45 Komma 1, Platz 1"},
        TextCase{"Thousandths", Result(7, "45,123", 1), "Startnummer 7, 45 Komma 1 2 3, Platz 1"},
        TextCase{"TrainingKeepsItsTime",
                 With(Result(4, "50,00", 0), [](auto& r) { r.stateText = "Training"; }),
                 "Startnummer 4, 50 Komma 0 0, Training"},
        TextCase{"NotClassifiedHasNoPlace",
                 With(Result(4, "50,20", 3), [](auto& r) { r.notClassified = true; }),
                 "Startnummer 4, 50 Komma 20, nicht gewertet"},
        TextCase{"NextDriver", With(Result(7, "45,12", 2), [](auto& r) { r.nextStartNumber = 8; }),
                 "Startnummer 7, 45 Komma 12, Platz 2, als Nächstes Startnummer 8"},
        TextCase{"NextIsTheSameDriver",
                 With(Result(7, "45,12", 2), [](auto& r) { r.nextStartNumber = 7; }),
                 "Startnummer 7, 45 Komma 12, Platz 2"}),
    [](const auto& info) { return std::string(info.param.name); });

// Three failures of the same start file give one notice, and a second file gives a second. Setting
// the options again clears what has been told, so the unchanged stop file is told once more.
TEST(AnnouncerNotices, OnePerFailingFileUntilAnotherIsChosen) {
    platform::FakeSoundPlayer player;
    platform::FakeSpeaker speaker;
    Announcer announcer(player, speaker);
    QStringList notices;
    announcer.OnNotice = [&](Announcer&, const QString&, const QString& text) { notices << text; };
    announcer.SetOptions(kBoth);

    for (int run = 0; run < 3; ++run) {
        announcer.RunStarted();
        // In each run the fake player reports a failure for the start file just played.
        player.Fail("/snd/start.oga", QString::fromUtf8("Die Datei ist nicht vorhanden."));
    }
    ASSERT_EQ(notices.size(), 1);
    // A notice is the German heading, the file path and the reason, one per line.
    EXPECT_EQ(notices[0], QString::fromUtf8("Der Ton kann nicht abgespielt werden:\n"
                                            "/snd/start.oga\nDie Datei ist nicht vorhanden."));
    player.Fail("/snd/stop.oga", "kaputt");
    EXPECT_EQ(notices.size(), 2);  // another file is another cause

    announcer.SetOptions(announce::Options{true, true, "/snd/neu.oga", "/snd/stop.oga"});
    player.Fail("/snd/stop.oga", "kaputt");
    EXPECT_EQ(notices.size(), 3);
}

// A speech failure is told once. Switching the voice off and on again lets the next failure be
// told.
TEST(AnnouncerNotices, VoiceFailureToldOnceUntilSwitchedOnAgain) {
    platform::FakeSoundPlayer player;
    platform::FakeSpeaker speaker;
    Announcer announcer(player, speaker);
    int notices = 0;
    announcer.OnNotice = [&](Announcer&, const QString&, const QString&) { ++notices; };
    announcer.SetOptions(kBoth);
    speaker.Fail("kein Dienst");
    speaker.Fail("kein Dienst");
    EXPECT_EQ(notices, 1);
    announcer.SetOptions(announce::Options{true, false, "/a", "/b"});
    announcer.SetOptions(kBoth);
    speaker.Fail("kein Dienst");
    EXPECT_EQ(notices, 2);
}

// A stored sound path, whether the injected check says it exists, and the path that must be played
// for it.
struct PathCase {
    const char* name;
    const char* stored;
    bool exists;
    const char* played;
};

void PrintTo(const PathCase& c, std::ostream* os) {
    *os << c.name;
}

class SoundPaths : public ::testing::TestWithParam<PathCase> {};

TEST_P(SoundPaths, WindowsPathsFallBackOnlyWhenMissing) {
    const QString fallback = "/usr/share/sounds/freedesktop/stereo/bell.oga";
    const bool exists = GetParam().exists;
    // The existence check is injected, so each case decides it without touching the disk.
    EXPECT_EQ(announce::PlayableSound(QString::fromUtf8(GetParam().stored), fallback,
                                      [exists](const QString&) { return exists; }),
              QString::fromUtf8(GetParam().played));
}

// A missing Linux path is kept so its failure gets reported. A Windows drive path with either
// slash, an empty path, or the /usr/share/media path when missing is replaced by the fallback. An
// existing /usr/share/media path is kept.
INSTANTIATE_TEST_SUITE_P(
    Stored, SoundPaths,
    ::testing::Values(PathCase{"LinuxFile", "/home/op/ding.wav", true, "/home/op/ding.wav"},
                      PathCase{"MissingLinuxFileIsToldNotReplaced", "/home/op/weg.wav", false,
                               "/home/op/weg.wav"},
                      PathCase{"WindowsPath", R"(C:\Windows\media\chord.wav)", false,
                               "/usr/share/sounds/freedesktop/stereo/bell.oga"},
                      PathCase{"WindowsPathForwardSlashes", "d:/Sounds/start.wav", false,
                               "/usr/share/sounds/freedesktop/stereo/bell.oga"},
                      PathCase{"FormerStandIn", "/usr/share/media/chord.wav", false,
                               "/usr/share/sounds/freedesktop/stereo/bell.oga"},
                      PathCase{"StandInThatExists", "/usr/share/media/chord.wav", true,
                               "/usr/share/media/chord.wav"},
                      PathCase{"Empty", "", false,
                               "/usr/share/sounds/freedesktop/stereo/bell.oga"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
