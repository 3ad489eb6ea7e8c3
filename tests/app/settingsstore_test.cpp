/*
 * Checks how LoadSettings and SaveSettings carry a TSettings and an ISettingsTarget to and from a
 * registry, using .reg fixtures through FileRegistry and in-memory keys through FakeRegistry.
 * Reading goes through the eighteen original values in a fixed order and stops at the first one
 * that does not read, while LastDir and the later values each follow a rule of their own. Writing
 * uses the same order, takes the window bounds and the lock interval from the target, and ends at
 * the first write that fails. The round-trip tests save and then load again on one file, and check
 * that two key paths in one file stay apart.
 */
#include "app/settingsstore.h"
#include "app/programpaths.h"
#include "settingsstoretestsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

#include <functional>
#include <tuple>

using platform::ERegistryError;
using platform::FakeRegistry;
using platform::FileRegistry;
using platform::RegValue;

using namespace settingstest;

namespace {

// One fixture file and what loading it should give: the start-up defaults with the first
// valuesRead entries of kStored applied, then other applied on top.
struct LoadCase {
    const char* label;
    const char* file;
    int valuesRead;                         // leading values taken from the file
    std::function<void(TSettings&)> other;  // what differs from all_values.reg
};

// Shown in test listings by its label rather than as raw bytes.
void PrintTo(const LoadCase& c, std::ostream* os) {
    *os << c.label;
}

// Runs the same load-and-compare body once for each LoadCase listed below.
class LoadSettingsFromFile : public ::testing::TestWithParam<LoadCase> {};

TEST_P(LoadSettingsFromFile, ReadsInOrderUpToTheFirstValueThatDoesNotRead) {
    const LoadCase& c = GetParam();
    // The fixture is copied into a fresh temporary folder, so the checked-in file is never touched
    // and every case starts from the same bytes.
    QTemporaryDir dir;
    const QString file = dir.filePath("HKEY_CURRENT_USER.reg");
    ASSERT_TRUE(QFile::copy(QStringLiteral(PISTAVO_TEST_DATA "/") + c.file, file));
    // The bytes before loading, compared at the end to show that LoadSettings leaves the file as
    // it was.
    const QByteArray before = [&] {
        QFile f(file);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();

    FileRegistry registry(file);
    TSettings settings = StartUpDefaults();
    FakeTarget target;
    LoadSettings(registry, kKey, settings, target);

    TSettings expected = StartUpDefaults();
    QStringList applied;
    // The expectation is built from the same ordered list the reader follows: for C2Missing,
    // valuesRead 11 applies Port through C1 and leaves C2 and everything after it at the default.
    for (int i = 0; i < c.valuesRead; ++i) {
        kStored[i](expected);
    }
    // Only the target calls for values that were read are expected; for C2Missing the list ends at
    // "Height 600", because the Interval call belongs to index 17.
    for (const auto& [index, text] : kApplied) {
        if (index < c.valuesRead) {
            applied << text;
        }
    }
    // Corrections for fixtures that differ from all_values.reg in a value the reader still takes
    // or leaves at its default.
    if (c.other) {
        c.other(expected);
    }
    ExpectSameSettings(settings, expected);
    EXPECT_EQ(target.log, applied);

    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before) << "reading never writes";
}

// PortAsText stops at the very first value, so nothing is read. Sound2AsNumber stops at index 8,
// after Port through Sound1. EmptySound1KeepsDefault reads on to the end but leaves Sound1 at its
// default. In Port259IsPort3 the expected port is all_values' 3, which is what 259 minus 256
// leaves in a byte-wide port; the fixture's Alg of -1 is its one other difference.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, LoadSettingsFromFile,
    ::testing::Values(LoadCase{"AllValues", "all_values.reg", 18, {}},
                      LoadCase{"NoKey", "other_program.reg", 0, {}},
                      LoadCase{"C2Missing", "c2_missing.reg", 11, {}},
                      LoadCase{"PortAsText", "port_text.reg", 0, {}},
                      LoadCase{"EmptySound1KeepsDefault", "sound1_empty.reg", 18,
                               [](TSettings& s) { s.Sound1 = StartUpDefaults().Sound1; }},
                      LoadCase{"Sound2AsNumber", "sound2_number.reg", 8, {}},
                      LoadCase{"AccZero", "acc_zero.reg", 18, [](TSettings& s) { s.Acc = 0; }},
                      LoadCase{"Port259IsPort3", "port_259.reg", 18,
                               [](TSettings& s) { s.Alg = -1; }}),
    [](const auto& info) { return std::string(info.param.label); });

// The last folder of the file dialogs came after the original values: it is
// read whether or not their reading ran to the end, and never stops it.
TEST(LoadSettings, LastFolderIsReadApartFromTheStopRule) {
    // Each case pairs a Port value, which decides whether the eighteen run on, with a LastDir
    // value of the right or the wrong type.
    struct Case {
        const char* label;
        RegValue port;
        RegValue lastDir;
        QString expectedDir;
        std::uint8_t expectedPort;
    };
    // ReadingEndedAtPort shows LastDir being read although Port, stored as text, left the port at
    // its default of 0. LastDirOfWrongType leaves LastDir empty while the port still reads.
    const Case cases[] = {
        {"AllRead", RegValue::Dword(3), RegValue::String("/home/op/Rennen ä"), "/home/op/Rennen ä",
         3},
        {"ReadingEndedAtPort", RegValue::String("3"), RegValue::String("/srv/lauf"), "/srv/lauf",
         0},
        {"LastDirOfWrongType", RegValue::Dword(3), RegValue::Dword(7), "", 3},
    };
    for (const Case& c : cases) {
        // A fresh FakeRegistry for each case, so no value carries over from one case to the next.
        FakeRegistry registry;
        {
            // The key handle lives only for these two writes.
            auto key = registry.OpenKey(kKey, true);
            key->WriteValue("Port", c.port);
            key->WriteValue("LastDir", c.lastDir);
        }
        TSettings settings = StartUpDefaults();
        FakeTarget target;
        LoadSettings(registry, kKey, settings, target);
        EXPECT_EQ(settings.LastDir, c.expectedDir) << c.label;
        EXPECT_EQ(settings.Port, c.expectedPort) << c.label;
    }
}

// The display's seconds only within what its box offers; a hand-edited 0
// would show no result at all, a huge value would never show the standings.
TEST(LoadSettings, DisplaySecondsOutsideTheirRangeKeepTheDefault) {
    // Stored value and the AnzeigeSekunden expected from it: 1 and 300 are the ends that are kept;
    // 0, 301 and a text value fall back to the default 15.
    const std::pair<RegValue, int> cases[] = {
        {RegValue::Dword(1), 1},    {RegValue::Dword(300), 300},  {RegValue::Dword(0), 15},
        {RegValue::Dword(301), 15}, {RegValue::String("20"), 15},
    };
    for (const auto& [stored, expected] : cases) {
        FakeRegistry registry;
        registry.OpenKey(kKey, true)->WriteValue("AnzeigeSekunden", stored);
        TSettings settings = StartUpDefaults();
        FakeTarget target;
        LoadSettings(registry, kKey, settings, target);
        // A text value has no dword, so it prints as 0 in the failure message.
        EXPECT_EQ(settings.AnzeigeSekunden, expected) << stored.AsDword().value_or(0);
    }
}

// The file's folder does not exist: loading must apply nothing to the target and must create no
// file.
TEST(LoadSettings, MissingFileKeepsEveryDefault) {
    QTemporaryDir dir;
    FileRegistry registry(dir.filePath("none/HKEY_CURRENT_USER.reg"));
    TSettings settings = StartUpDefaults();
    FakeTarget target;
    LoadSettings(registry, kKey, settings, target);
    ExpectSameSettings(settings, StartUpDefaults());
    EXPECT_TRUE(target.log.isEmpty());
    EXPECT_FALSE(QFile::exists(registry.FilePath()));
}

// The switches for sound and voice: a hand-edited value that is neither 0
// nor 1 leaves them off, and so does a store written before they existed.
TEST(LoadSettings, SoundAndVoiceSwitchesReadOnlyZeroOrOne) {
    // nullopt stands for a store that has no Toene or Ansage at all.
    const std::pair<std::optional<RegValue>, int> cases[] = {
        {std::nullopt, 0},       {RegValue::Dword(1), 1},    {RegValue::Dword(0), 0},
        {RegValue::Dword(2), 0}, {RegValue::String("1"), 0},
    };
    for (const auto& [stored, expected] : cases) {
        FakeRegistry registry;
        auto key = registry.OpenKey(kKey, true);
        // Only Port is stored, so the eighteen stop at Alg; an expected 1 therefore also shows
        // that the switches are read apart from that stop.
        key->WriteValue("Port", RegValue::Dword(0));
        if (stored) {
            key->WriteValue("Toene", *stored);
            key->WriteValue("Ansage", *stored);
        }
        TSettings settings = StartUpDefaults();
        FakeTarget target;
        LoadSettings(registry, kKey, settings, target);
        // Failure label: "none", the stored number, or "text".
        const std::string label =
            !stored ? "none" : (stored->AsDword() ? std::to_string(*stored->AsDword()) : "text");
        EXPECT_EQ(settings.Toene, expected) << label;
        EXPECT_EQ(settings.Ansage, expected) << label;
    }
}

// ---- writing ----

const QStringList kWriteOrder = {"Left", "Top",    "Width",  "Height", "Port",  "Alg",
                                 "Acc",  "Sound1", "Sound2", "C0",     "C1",    "C2",
                                 "C3",   "C4",     "Laps",   "Length", "Speed", "WaitStart"};

// The target's bounds and interval differ from the TSettings fields, so the checks below show
// which source the writer takes them from.
TEST(SaveSettings, WritesEveryValueInOrderWithWindowBoundsAndLockInterval) {
    FakeRegistry registry;
    TSettings settings = StartUpDefaults();
    settings.Port = 7;
    settings.Alg = -1;
    FakeTarget target;
    target.bounds = QRect(-20, 40, 900, 700);
    target.interval = 1200;

    settings.LastDir = "/home/op/Rennen";
    SaveSettings(registry, kKey, settings, target);

    const QStringList afterTheEighteen{"LastDir",         "WertungLeft",   "WertungTop",
                                       "WertungWidth",    "WertungHeight", "AnzeigeBildschirm",
                                       "AnzeigeSekunden", "SeiteOrdner",   "WebAn",
                                       "WebPort",         "WebAdresse",    "Toene",
                                       "Ansage"};
    // Writes() lists value names in write order: the eighteen first, then the thirteen later
    // values.
    EXPECT_EQ(registry.Writes(), kWriteOrder + afterTheEighteen);
    // The hive is searched without the leading backslash that kKey carries.
    const auto* key = registry.Hive().FindKey("Software\\pistavo");
    ASSERT_NE(key, nullptr);
    auto number = [&](const char* name) {
        return platform::RegistryHive::Value(*key, name)->AsDword();
    };
    // A Left of -20 is stored as its 32-bit two's complement, 0xFFFFFFEC; an Alg of -1 likewise
    // becomes 0xFFFFFFFF.
    EXPECT_EQ(number("Left"), 0xFFFFFFECu);
    EXPECT_EQ(number("Top"), 40u);
    EXPECT_EQ(number("Width"), 900u);
    EXPECT_EQ(number("Height"), 700u);
    EXPECT_EQ(number("Port"), 7u);
    EXPECT_EQ(number("Alg"), 0xFFFFFFFFu);
    // 1200 is target.interval, not settings.WaitStart.
    EXPECT_EQ(number("WaitStart"), 1200u);
    // Sound paths are stored as string values, not as dwords.
    EXPECT_EQ(platform::RegistryHive::Value(*key, "Sound1")->type, platform::RegType::Sz);
    EXPECT_EQ(platform::RegistryHive::Value(*key, "LastDir")->AsString(), "/home/op/Rennen");
}

TEST(SaveSettings, FailedWriteEndsTheSavingAndLeavesLaterValuesAlone) {
    FakeRegistry registry;
    {
        // All eighteen start as 99, so it shows which ones the failed save replaced.
        auto key = registry.OpenKey(kKey, true);
        for (const QString& name : kWriteOrder) {
            key->WriteValue(name, RegValue::Dword(99));
        }
    }
    // Sound1 is eighth in kWriteOrder: the writes before it succeed, and the ones after it are
    // never attempted.
    registry.FailWriteOf("Sound1");
    TSettings settings = StartUpDefaults();
    FakeTarget target;
    QString message;
    try {
        SaveSettings(registry, kKey, settings, target);
    } catch (const ERegistryError& e) {
        message = e.Message();
    }
    EXPECT_EQ(message, QString("Failed to set data for 'Sound1'"));
    const auto* key = registry.Hive().FindKey("Software\\pistavo");
    // Acc comes before Sound1, so it now holds the default 2 that the save wrote.
    EXPECT_EQ(platform::RegistryHive::Value(*key, "Acc")->AsDword(), 2u);  // before: written
    EXPECT_EQ(platform::RegistryHive::Value(*key, "C0")->AsDword(), 99u);  // after: old
    EXPECT_EQ(platform::RegistryHive::Value(*key, "WaitStart")->AsDword(), 99u);
}

TEST(SaveSettings, KeyThatCannotBeCreatedIsReportedAndNothingIsWritten) {
    FakeRegistry registry;
    // Creating the key fails, so SaveSettings throws before it writes any value.
    registry.FailCreate(true);
    FakeTarget target;
    EXPECT_THROW(SaveSettings(registry, kKey, StartUpDefaults(), target), ERegistryError);
    EXPECT_TRUE(registry.Writes().isEmpty());
}

// ---- start-up and shut-down ----

class SettingsRoundTrip : public ::testing::Test {
  protected:
    // The file sits in a subfolder that does not exist yet, so the first save has to create it.
    QString File() const { return dir_.filePath("pistavo/HKEY_CURRENT_USER.reg"); }
    QTemporaryDir dir_;
};

TEST_F(SettingsRoundTrip, FirstShutDownStoresAllValuesAndTheNextStartReadsThemBack) {
    TSettings settings = StartUpDefaults();
    {
        FileRegistry registry(File());
        FakeTarget target;
        LoadSettings(registry, kKey, settings, target);  // first start: nothing stored
        ExpectSameSettings(settings, StartUpDefaults());

        // What a session changes: the dialog's values, the window, the hidden ones.
        settings.Port = 2;
        settings.Alg = 1;
        settings.Acc = 0;
        settings.Sound2 = QString::fromUtf8("/home/jürgen/ding ♪.wav");
        settings.C0 = 0x123456;
        settings.C4 = 0xABCDEF;
        settings.Length = 500000;
        settings.Laps = 0;
        settings.Speed = 0;
        // Window bounds and lock interval live in the target; the save takes them from there.
        target.bounds = QRect(5, 6, 1000, 800);
        target.interval = 600000;
        settings.LastDir = QString::fromUtf8("/home/jürgen/Läufe 2026");
        settings.WertungLeft = -30;  // on a screen left of the main one
        settings.WertungTop = 20;
        settings.WertungWidth = 800;
        settings.WertungHeight = 500;
        settings.AnzeigeBildschirm = QStringLiteral("HDMI-1");
        settings.AnzeigeSekunden = 30;
        settings.SeiteOrdner = QString::fromUtf8("/srv/freigabe/Ergebnisse für alle");
        settings.WebAn = true;
        settings.WebPort = 8123;
        settings.WebAdresse = QStringLiteral("192.168.4.1");
        settings.Toene = 1;
        settings.Ansage = 1;
        SaveSettings(registry, kKey, settings, target);
    }
    // Parsing the saved text on its own checks the file itself, not only what FileRegistry reads
    // back.
    const auto hive = platform::ParseRegistryText([&] {
        QFile f(File());
        f.open(QIODevice::ReadOnly);
        return QString::fromUtf8(f.readAll());
    }());
    ASSERT_TRUE(hive.has_value());
    ASSERT_NE(hive->FindKey("Software\\pistavo"), nullptr);
    // 18, LastDir, the results window's four bounds, the display's three and
    // the web server's three, the two switches for sound and voice.
    EXPECT_EQ(hive->FindKey("Software\\pistavo")->values.size(), 31);

    FileRegistry registry(File());
    TSettings next = StartUpDefaults();
    FakeTarget target;
    LoadSettings(registry, kKey, next, target);
    // The reload's expectation is the saved settings, with the window fields and WaitStart taken
    // from the target, because those were written from its bounds and interval.
    TSettings expected = settings;
    expected.Left = 5;
    expected.Top = 6;
    expected.Width = 1000;
    expected.Height = 800;
    expected.WaitStart = 600000;
    ExpectSameSettings(next, expected);
    EXPECT_EQ(next.LastDir, settings.LastDir);
    EXPECT_EQ(QRect(next.WertungLeft, next.WertungTop, next.WertungWidth, next.WertungHeight),
              QRect(-30, 20, 800, 500));
    EXPECT_EQ(next.AnzeigeBildschirm, "HDMI-1");
    EXPECT_EQ(next.AnzeigeSekunden, 30);
    EXPECT_EQ(next.SeiteOrdner, settings.SeiteOrdner);
    EXPECT_TRUE(next.WebAn);
    EXPECT_EQ(next.WebPort, 8123);
    EXPECT_EQ(next.WebAdresse, "192.168.4.1");
    EXPECT_EQ(next.Toene, 1);
    EXPECT_EQ(next.Ansage, 1);
    // The load applies the port, the four bounds and the interval to the target, in that order.
    EXPECT_EQ(target.log, QStringList({"ComPort 2", "Left 5", "Top 6", "Width 1000", "Height 800",
                                       "Interval 600000"}));
}

// port_text.reg holds Port as text, so loading leaves Port at 0, and the save replaces the text
// with dword 0.
TEST_F(SettingsRoundTrip, PortStoredAsTextIsOverwrittenAsNumber) {
    QDir().mkpath(QFileInfo(File()).absolutePath());
    ASSERT_TRUE(QFile::copy(PISTAVO_TEST_DATA "/port_text.reg", File()));
    FileRegistry registry(File());
    TSettings settings = StartUpDefaults();
    FakeTarget target;
    LoadSettings(registry, kKey, settings, target);
    SaveSettings(registry, kKey, settings, target);
    EXPECT_EQ(registry.OpenKey(kKey, false)->ReadValue("Port"), RegValue::Dword(0));
}

// ProgramPathsFor gives each program name its own key path; both are saved into one file, and each
// must read back its own Laps.
TEST_F(SettingsRoundTrip, CopyUnderAnotherNameKeepsSettingsOfItsOwn) {
    const ProgramPaths first = ProgramPathsFor("/opt/race/pistavo");
    const ProgramPaths second = ProgramPathsFor("/opt/race/Zeitnahme.bin");
    FileRegistry registry(File());
    FakeTarget target;
    TSettings a = StartUpDefaults();
    a.Laps = 1;
    SaveSettings(registry, first.settingsKeyPath, a, target);
    TSettings b = StartUpDefaults();
    b.Laps = 9;
    SaveSettings(registry, second.settingsKeyPath, b, target);

    TSettings readA = StartUpDefaults();
    TSettings readB = StartUpDefaults();
    LoadSettings(registry, first.settingsKeyPath, readA, target);
    LoadSettings(registry, second.settingsKeyPath, readB, target);
    EXPECT_EQ(readA.Laps, 1);
    EXPECT_EQ(readB.Laps, 9);
}

}  // namespace
