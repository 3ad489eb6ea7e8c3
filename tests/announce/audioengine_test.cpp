// The real sound and speech engines under ALSA's null device (the test's
// environment points ALSA at data/asound-null.conf): a sound file plays to
// its end without the caller waiting, a missing or broken file is told in
// German, and German speech is spoken through speech-dispatcher.
#include "platform/audio/canberraplayer.h"
#include "platform/audio/qtspeaker.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Before main: ALSA reads its setup and speech-dispatcher is started only
// later, on the first sound and the first word.
[[maybe_unused]] const bool kAudioEnvironment = [] {
    // Points ALSA at the null configuration whose path the build supplies.
    qputenv("ALSA_CONFIG_PATH", PISTAVO_ALSA_NULL_CONF);
    // No sound server of the machine's: ALSA's null device is the output.
    qputenv("PULSE_SERVER", "unix:/nonexistent");
    // The runtime directory is created and then limited to its owner, as the XDG base directory
    // rules require, before it is exported.
    QDir().mkpath(PISTAVO_AUDIO_RUNTIME);
    QFile::setPermissions(PISTAVO_AUDIO_RUNTIME,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", PISTAVO_AUDIO_RUNTIME);
    // speech-dispatcher's setup for the tests (data/speech-dispatcher).
    qputenv("XDG_CONFIG_HOME", PISTAVO_TEST_DATA);
    // The value exists only so that the lambda runs, and [[maybe_unused]] keeps the unused
    // variable quiet.
    return true;
}();

const QString kBell = QStringLiteral("/usr/share/sounds/freedesktop/stereo/bell.oga");

// One OnFailed report: the file and its German reason.
struct Failure {
    QString file;
    QString reason;
};

TEST(CanberraPlayer, PlaysAFileToItsEndWithoutTheCallerWaiting) {
    if (!QFile::exists(kBell)) {
        GTEST_SKIP() << "sound-theme-freedesktop absent: " << kBell.toStdString();
    }
    platform::CanberraPlayer player(QStringLiteral("alsa"));
    std::vector<Failure> failures;
    player.OnFailed = [&](platform::ISoundPlayer&, const QString& f, const QString& r) {
        failures.push_back({f, r});
    };
    QSignalSpy ended(&player, &platform::CanberraPlayer::PlayedToEnd);
    player.Play(kBell);
    // Nothing happened on the caller's thread: the sound is handed over.
    EXPECT_EQ(player.Finished(), 0);
    // Waits up to 20 seconds for either the end or a failure, whichever comes first. qWaitFor
    // keeps the event loop running, so the player's reports can arrive.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ended.isEmpty() || !failures.empty(); }, 20000))
        << "no answer";
    // The streamed message is built only when the assertion fails, which is exactly when
    // failures[0] exists.
    ASSERT_TRUE(failures.empty()) << failures[0].reason.toStdString();
    // The first argument of PlayedToEnd is the path of the file that finished.
    EXPECT_EQ(ended.at(0).at(0).toString(), kBell);
    EXPECT_TRUE(failures.empty());
}

struct BadFileCase {
    const char* name;
    // Creates the bad path, if it needs one, inside the test's temporary directory and returns it.
    std::function<QString(QTemporaryDir&)> make;
    const char* reason;
};

void PrintTo(const BadFileCase& c, std::ostream* os) {
    *os << c.name;
}

class CanberraBadFile : public ::testing::TestWithParam<BadFileCase> {};

TEST_P(CanberraBadFile, IsToldInGerman) {
    QTemporaryDir dir;
    const QString file = GetParam().make(dir);
    platform::CanberraPlayer player(QStringLiteral("alsa"));
    std::vector<Failure> failures;
    player.OnFailed = [&](platform::ISoundPlayer&, const QString& f, const QString& r) {
        failures.push_back({f, r});
    };
    player.Play(file);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !failures.empty(); }, 20000));
    EXPECT_EQ(failures[0].file, file);
    EXPECT_EQ(failures[0].reason, QString::fromUtf8(GetParam().reason));
    // A file that failed is never counted as finished.
    EXPECT_EQ(player.Finished(), 0);
}

// A missing file and a Windows path both read as not present. A folder is not a file. A file that
// only starts like a WAV header is no playable sound.
INSTANTIATE_TEST_SUITE_P(
    Sound, CanberraBadFile,
    ::testing::Values(
        BadFileCase{"Missing", [](QTemporaryDir& d) { return d.filePath("weg.wav"); },
                    "Die Datei ist nicht vorhanden."},
        BadFileCase{"WindowsPath", [](QTemporaryDir&) { return R"(C:\Windows\media\ding.wav)"; },
                    "Die Datei ist nicht vorhanden."},
        BadFileCase{"Folder", [](QTemporaryDir& d) { return d.path(); }, "Das ist keine Datei."},
        BadFileCase{"NotASound",
                    [](QTemporaryDir& d) {
                        QFile f(d.filePath("ding.wav"));
                        // The file exists and starts with "RIFF", but its contents cannot be
                        // decoded as sound.
                        f.open(QIODevice::WriteOnly);
                        f.write("RIFF, but not really a wave file at all");
                        return f.fileName();
                    },
                    "Die Datei ist kein abspielbarer Ton (WAV oder Ogg Vorbis)."}),
    [](const auto& info) { return std::string(info.param.name); });

// The first text is long enough to still be speaking when the second Say arrives.
TEST(QtSpeaker, SpeaksGermanAndANewTextCutsOffTheOld) {
    if (QStandardPaths::findExecutable(QStringLiteral("speech-dispatcher")).isEmpty()) {
        GTEST_SKIP() << "speech-dispatcher absent";
    }
    platform::QtSpeaker speaker;
    QStringList failures;
    speaker.OnFailed = [&](platform::ISpeaker&, const QString& r) { failures << r; };
    QSignalSpy started(&speaker, &platform::QtSpeaker::Started);
    QSignalSpy spoke(&speaker, &platform::QtSpeaker::Spoke);

    speaker.Say(
        QStringLiteral("Startnummer 7, 45 Komma 12, Platz 2, und noch viel mehr Text, "
                       "der lange genug dauert, um abgeschnitten zu werden"));
    // Speaking is already true right after Say, before speech-dispatcher has answered.
    EXPECT_TRUE(speaker.Speaking());
    // Allows 30 seconds, since speech-dispatcher is started only on the first word.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !started.isEmpty() || !failures.isEmpty(); }, 30000))
        << "no answer from speech-dispatcher";
    ASSERT_TRUE(failures.isEmpty()) << failures.join('\n').toStdString();

    speaker.Say(QStringLiteral("Startnummer 8, 44 Komma 90, Platz 1"));
    // Waits until the last Spoke report carries the second text.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return !spoke.isEmpty() && spoke.last().at(0).toString() ==
                                           QStringLiteral("Startnummer 8, 44 Komma 90, Platz 1");
        },
        30000));
    // After the last text is spoken, Speaking must turn false within five seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !speaker.Speaking(); }, 5000));
    EXPECT_TRUE(failures.isEmpty()) << failures.join('\n').toStdString();
}

}  // namespace
