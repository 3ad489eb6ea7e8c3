#include "app/settingsstore.h"
#include "app/programpaths.h"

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

namespace {

const QString kKey = QStringLiteral("\\Software\\pistavo");

auto Fields(const TSettings& s) {
    return std::tuple(s.Port, s.Alg, s.Left, s.Top, s.Width, s.Height, s.Acc, s.Sound1, s.Sound2,
                      s.C0, s.C1, s.C2, s.C3, s.C4, s.Length, s.Laps, s.Speed, s.WaitStart);
}

void ExpectSameSettings(const TSettings& actual, const TSettings& expected) {
    EXPECT_TRUE(Fields(actual) == Fields(expected))
        << "Port " << int(actual.Port) << "/" << int(expected.Port) << ", Alg " << actual.Alg << "/"
        << expected.Alg << ", Acc " << actual.Acc << "/" << expected.Acc << ", Sound1 "
        << actual.Sound1.toStdString() << "/" << expected.Sound1.toStdString() << ", C2 "
        << actual.C2 << "/" << expected.C2 << ", Length " << actual.Length << "/" << expected.Length
        << ", WaitStart " << actual.WaitStart << "/" << expected.WaitStart;
}

TSettings StartUpDefaults() {
    TSettings s;
    SetDefaultSoundPaths(s);
    return s;
}

// Records what the store applies, in order.
class FakeTarget final : public ISettingsTarget {
  public:
    void SetWindowLeft(std::int32_t v) override { log << QStringLiteral("Left %1").arg(v); }
    void SetWindowTop(std::int32_t v) override { log << QStringLiteral("Top %1").arg(v); }
    void SetWindowWidth(std::int32_t v) override { log << QStringLiteral("Width %1").arg(v); }
    void SetWindowHeight(std::int32_t v) override { log << QStringLiteral("Height %1").arg(v); }
    QRect WindowBounds() const override { return bounds; }
    void SetLockInterval(std::uint32_t ms) override {
        interval = ms;
        log << QStringLiteral("Interval %1").arg(ms);
    }
    std::uint32_t LockInterval() const override { return interval; }
    void SetComPort(std::uint8_t port) override { log << QStringLiteral("ComPort %1").arg(port); }

    QStringList log;
    QRect bounds{298, 374, 732, 549};
    std::uint32_t interval = 5000;
};

// ---- reading ----

// The values of all_values.reg, in reading order.
const std::function<void(TSettings&)> kStored[18] = {
    [](TSettings& s) { s.Port = 3; },
    [](TSettings& s) { s.Alg = 1; },
    [](TSettings& s) { s.Left = 10; },
    [](TSettings& s) { s.Top = 20; },
    [](TSettings& s) { s.Width = 800; },
    [](TSettings& s) { s.Height = 600; },
    [](TSettings& s) { s.Acc = 1; },
    [](TSettings& s) { s.Sound1 = "/snd/a.wav"; },
    [](TSettings& s) { s.Sound2 = "/snd/b.wav"; },
    [](TSettings& s) { s.C0 = 0x80; },
    [](TSettings& s) { s.C1 = 0x202020; },
    [](TSettings& s) { s.C2 = 0xFF; },
    [](TSettings& s) { s.C3 = 0xFF0000; },
    [](TSettings& s) { s.C4 = 0xFF00; },
    [](TSettings& s) { s.Length = 400; },
    [](TSettings& s) { s.Laps = 3; },
    [](TSettings& s) { s.Speed = 0; },
    [](TSettings& s) { s.WaitStart = 2500; },
};

// What the window gets, by index of the value in reading order.
const std::pair<int, const char*> kApplied[] = {
    {0, "ComPort 3"}, {2, "Left 10"},    {3, "Top 20"},
    {4, "Width 800"}, {5, "Height 600"}, {17, "Interval 2500"},
};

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

class LoadSettingsFromFile : public ::testing::TestWithParam<LoadCase> {};

TEST_P(LoadSettingsFromFile, ReadsInOrderUpToTheFirstValueThatDoesNotRead) {
    const LoadCase& c = GetParam();
    QTemporaryDir dir;
    const QString file = dir.filePath("HKEY_CURRENT_USER.reg");
    ASSERT_TRUE(QFile::copy(QStringLiteral(PISTAVO_TEST_DATA "/") + c.file, file));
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
    for (int i = 0; i < c.valuesRead; ++i) {
        kStored[i](expected);
    }
    for (const auto& [index, text] : kApplied) {
        if (index < c.valuesRead) {
            applied << text;
        }
    }
    if (c.other) {
        c.other(expected);
    }
    ExpectSameSettings(settings, expected);
    EXPECT_EQ(target.log, applied);

    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before) << "reading never writes";
}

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
    struct Case {
        const char* label;
        RegValue port;
        RegValue lastDir;
        QString expectedDir;
        std::uint8_t expectedPort;
    };
    const Case cases[] = {
        {"AllRead", RegValue::Dword(3), RegValue::String("/home/op/Rennen ä"), "/home/op/Rennen ä",
         3},
        {"ReadingEndedAtPort", RegValue::String("3"), RegValue::String("/srv/lauf"), "/srv/lauf",
         0},
        {"LastDirOfWrongType", RegValue::Dword(3), RegValue::Dword(7), "", 3},
    };
    for (const Case& c : cases) {
        FakeRegistry registry;
        {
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
        EXPECT_EQ(settings.AnzeigeSekunden, expected) << stored.AsDword().value_or(0);
    }
}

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

// ---- writing ----

const QStringList kWriteOrder = {"Left", "Top",    "Width",  "Height", "Port",  "Alg",
                                 "Acc",  "Sound1", "Sound2", "C0",     "C1",    "C2",
                                 "C3",   "C4",     "Laps",   "Length", "Speed", "WaitStart"};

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
                                       "AnzeigeSekunden", "SeiteOrdner"};
    EXPECT_EQ(registry.Writes(), kWriteOrder + afterTheEighteen);
    const auto* key = registry.Hive().FindKey("Software\\pistavo");
    ASSERT_NE(key, nullptr);
    auto number = [&](const char* name) {
        return platform::RegistryHive::Value(*key, name)->AsDword();
    };
    EXPECT_EQ(number("Left"), 0xFFFFFFECu);
    EXPECT_EQ(number("Top"), 40u);
    EXPECT_EQ(number("Width"), 900u);
    EXPECT_EQ(number("Height"), 700u);
    EXPECT_EQ(number("Port"), 7u);
    EXPECT_EQ(number("Alg"), 0xFFFFFFFFu);
    EXPECT_EQ(number("WaitStart"), 1200u);
    EXPECT_EQ(platform::RegistryHive::Value(*key, "Sound1")->type, platform::RegType::Sz);
    EXPECT_EQ(platform::RegistryHive::Value(*key, "LastDir")->AsString(), "/home/op/Rennen");
}

TEST(SaveSettings, FailedWriteEndsTheSavingAndLeavesLaterValuesAlone) {
    FakeRegistry registry;
    {
        auto key = registry.OpenKey(kKey, true);
        for (const QString& name : kWriteOrder) {
            key->WriteValue(name, RegValue::Dword(99));
        }
    }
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
    EXPECT_EQ(platform::RegistryHive::Value(*key, "Acc")->AsDword(), 2u);  // before: written
    EXPECT_EQ(platform::RegistryHive::Value(*key, "C0")->AsDword(), 99u);  // after: old
    EXPECT_EQ(platform::RegistryHive::Value(*key, "WaitStart")->AsDword(), 99u);
}

TEST(SaveSettings, KeyThatCannotBeCreatedIsReportedAndNothingIsWritten) {
    FakeRegistry registry;
    registry.FailCreate(true);
    FakeTarget target;
    EXPECT_THROW(SaveSettings(registry, kKey, StartUpDefaults(), target), ERegistryError);
    EXPECT_TRUE(registry.Writes().isEmpty());
}

// ---- start-up and shut-down ----

class SettingsRoundTrip : public ::testing::Test {
  protected:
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
        SaveSettings(registry, kKey, settings, target);
    }
    const auto hive = platform::ParseRegistryText([&] {
        QFile f(File());
        f.open(QIODevice::ReadOnly);
        return QString::fromUtf8(f.readAll());
    }());
    ASSERT_TRUE(hive.has_value());
    ASSERT_NE(hive->FindKey("Software\\pistavo"), nullptr);
    // 18, LastDir, the results window's four bounds and the display's three.
    EXPECT_EQ(hive->FindKey("Software\\pistavo")->values.size(), 26);

    FileRegistry registry(File());
    TSettings next = StartUpDefaults();
    FakeTarget target;
    LoadSettings(registry, kKey, next, target);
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
    EXPECT_EQ(target.log, QStringList({"ComPort 2", "Left 5", "Top 6", "Width 1000", "Height 800",
                                       "Interval 600000"}));
}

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

// ---- hand-edited settings files ----

// The lines of all_values.reg, which a case edits.
QStringList AllValueLines() {
    QFile f(QStringLiteral(PISTAVO_TEST_DATA "/all_values.reg"));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    QStringList lines = QString::fromLatin1(f.readAll()).split(QStringLiteral("\r\n"));
    lines.removeLast();  // after the last line end
    return lines;
}

enum class Encoding { Cp1252CrLf, Cp1252Lf, Utf16Bom, Utf16NoBom };

QByteArray Encode(const QStringList& lines, Encoding encoding) {
    const QString text = lines.join(encoding == Encoding::Cp1252Lf ? "\n" : "\r\n") +
                         (encoding == Encoding::Cp1252Lf ? "\n" : "\r\n");
    if (encoding == Encoding::Utf16Bom || encoding == Encoding::Utf16NoBom) {
        const QByteArray utf16(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
        return encoding == Encoding::Utf16Bom ? "\xFF\xFE" + utf16 : utf16;
    }
    return text.toLatin1();
}

struct HandEditCase {
    const char* label;
    std::function<void(QStringList&)> edit;  // applied to the lines of all_values.reg
    Encoding encoding;
    int valuesRead;                         // leading values taken, as in LoadSettingsFromFile
    std::function<void(TSettings&)> other;  // what differs from all_values.reg
    QList<int> unreadable;
    QList<int> unreadableAfter;  // at the next start: what is not the program's own
};

// Shown in test listings by its label rather than as raw bytes.
void PrintTo(const HandEditCase& c, std::ostream* os) {
    *os << c.label;
}

// A line of a value of the program's own, readable or not, which a
// shut-down rewrites with what it saves.
bool IsOwnValueLine(const QString& line) {
    static const QRegularExpression own(QStringLiteral(
        R"re(^"(Port|Alg|Left|Top|Width|Height|Acc|Sound1|Sound2|C[0-4]|Length|Laps|Speed|WaitStart)"=)re"));
    return own.match(line).hasMatch();
}

class HandEditedSettings : public ::testing::TestWithParam<HandEditCase> {};

TEST_P(HandEditedSettings, StartAndCloseKeepEveryLineAndTellWhichDidNotRead) {
    const HandEditCase& c = GetParam();
    QTemporaryDir dir;
    const QString file = dir.filePath("HKEY_CURRENT_USER.reg");
    QStringList lines = AllValueLines();
    c.edit(lines);
    const QByteArray original = Encode(lines, c.encoding);
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(original);
    }

    FileRegistry registry(file);
    TSettings settings = StartUpDefaults();
    FakeTarget target;
    LoadSettings(registry, kKey, settings, target);
    TSettings expected = StartUpDefaults();
    for (int i = 0; i < c.valuesRead; ++i) {
        kStored[i](expected);
    }
    if (c.other) {
        c.other(expected);
    }
    ExpectSameSettings(settings, expected);

    const QString notice = UnreadableSettingsNotice(registry);
    EXPECT_EQ(registry.ReadIssues().lines, c.unreadable);
    if (c.unreadable.isEmpty()) {
        EXPECT_TRUE(notice.isEmpty()) << notice.toStdString();
    } else {
        EXPECT_TRUE(notice.contains(file)) << notice.toStdString();
        QStringList numbers;
        for (int n : c.unreadable) {
            numbers << QString::number(n);
        }
        EXPECT_TRUE(notice.contains(numbers.join(", ") + ")")) << notice.toStdString();
    }

    SaveSettings(registry, kKey, settings, target);

    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList after =
        platform::DecodeRegistryFile(f.readAll()).split(QStringLiteral("\r\n"));
    for (const QString& line : lines) {
        if (!IsOwnValueLine(line)) {
            EXPECT_TRUE(after.contains(line)) << "lost: " << line.toStdString();
        }
    }
    // What was saved reads back.
    TSettings next = StartUpDefaults();
    FakeTarget nextTarget;
    FileRegistry nextStart(file);
    LoadSettings(nextStart, kKey, next, nextTarget);
    // The lines of the program's own values that did not read were replaced
    // by the shut-down: the notice is not shown again.
    // The table's line numbers count the eighteen values and LastDir; the
    // values written after LastDir (the results window's four, the audience
    // display's three) come before the lines that follow the section.
    constexpr int kWrittenAfterLastDir = 7;
    QList<int> unreadableAfter;
    for (int line : c.unreadableAfter) {
        unreadableAfter << line + kWrittenAfterLastDir;
    }
    EXPECT_EQ(nextStart.ReadIssues().lines, unreadableAfter);
    expected.Left = target.bounds.x();
    expected.Top = target.bounds.y();
    expected.Width = target.bounds.width();
    expected.Height = target.bounds.height();
    expected.WaitStart = target.interval;
    ExpectSameSettings(next, expected);

    // The file as it was is kept once, beside it, when it had unreadable lines.
    const QStringList copies = QDir(dir.path()).entryList({"HKEY_CURRENT_USER-*.reg"});
    ASSERT_EQ(copies.size(), c.unreadable.isEmpty() ? 0 : 1);
    if (!copies.isEmpty()) {
        QFile copy(dir.filePath(copies[0]));
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        EXPECT_EQ(copy.readAll(), original);
    }
}

void Replace(QStringList& lines, const char* start, const char* with) {
    for (QString& line : lines) {
        if (line.startsWith(QLatin1String(start))) {
            line = QString::fromUtf8(with);
            return;
        }
    }
    ADD_FAILURE() << "no line " << start;
}

const auto kBadLength = [](QStringList& l) { Replace(l, "\"Length\"", "\"Length\"=dword:zz90"); };
const auto kDefaultLength = [](TSettings& s) { s.Length = StartUpDefaults().Length; };

// Line numbers of all_values.reg: 1 header, 3 section, 4 Port ... 18 Length, 21
// WaitStart, 22 blank; added lines start at 23. The shut-down adds LastDir
// at the end of the section, one line further down.
INSTANTIATE_TEST_SUITE_P(
    Files, HandEditedSettings,
    ::testing::Values(
        HandEditCase{"Untouched", [](QStringList&) {}, Encoding::Cp1252CrLf, 18, {}, {}, {}},
        // A value whose line does not read keeps its default; the values
        // after it still read.
        HandEditCase{"BadDword", kBadLength, Encoding::Cp1252CrLf, 18, kDefaultLength, {18}, {}},
        HandEditCase{"NineDigitDword",
                     [](QStringList& l) { Replace(l, "\"Length\"", "\"Length\"=dword:123456789"); },
                     Encoding::Cp1252CrLf,
                     18,
                     kDefaultLength,
                     {18},
                     {}},
        HandEditCase{"BadDwordLf", kBadLength, Encoding::Cp1252Lf, 18, kDefaultLength, {18}, {}},
        HandEditCase{
            "BadDwordUtf16WithBom", kBadLength, Encoding::Utf16Bom, 18, kDefaultLength, {18}, {}},
        HandEditCase{"BadDwordUtf16WithoutBom",
                     kBadLength,
                     Encoding::Utf16NoBom,
                     18,
                     kDefaultLength,
                     {18},
                     {}},
        HandEditCase{"TypoInTheFirstValue",
                     [](QStringList& l) { Replace(l, "\"Port\"", "\"Port\"=dword:0000000x"); },
                     Encoding::Cp1252CrLf,
                     18,
                     [](TSettings& s) { s.Port = StartUpDefaults().Port; },
                     {4},
                     {}},
        HandEditCase{"SeveralTypos",
                     [](QStringList& l) {
                         Replace(l, "\"Alg\"", "\"Alg\"=dword:1 ");
                         Replace(l, "\"C2\"", "\"C2\"=dword;000000ff");
                         Replace(l, "\"WaitStart\"", "\"WaitStart\"=dword:");
                     },
                     Encoding::Cp1252CrLf,
                     18,
                     [](TSettings& s) {
                         s.C2 = StartUpDefaults().C2;
                         s.WaitStart = StartUpDefaults().WaitStart;
                     },
                     {15, 21},
                     {}},
        // A value that is really missing still ends the reading.
        HandEditCase{"TypoBeforeAMissingValue",
                     [](QStringList& l) {
                         Replace(l, "\"Top\"", "\"Top\"=dword:zz");
                         l.removeAt(l.indexOf(QRegularExpression("^\"Acc\"=.*")));
                     },
                     Encoding::Cp1252CrLf,
                     6,
                     [](TSettings& s) { s.Top = StartUpDefaults().Top; },
                     {7},
                     {}},
        HandEditCase{"UnquotedDevicePathInPorts",
                     [](QStringList& l) {
                         l << "[HKEY_CURRENT_USER\\Software\\pistavo\\Ports]"
                           << "\"COM3\"=/dev/ttyUSB0"
                           << "\"COM4\"=\"/dev/ttyACM0\"";
                     },
                     Encoding::Cp1252CrLf,
                     18,
                     {},
                     {24},
                     {25}},  // after the program's own nineteen values
        // A text that does not read counts as missing, which for a text
        // means empty: the default stays and the reading goes on.
        HandEditCase{"MissingQuote",
                     [](QStringList& l) { Replace(l, "\"Sound1\"", "\"Sound1\"=\"/snd/a.wav"); },
                     Encoding::Cp1252CrLf,
                     18,
                     [](TSettings& s) { s.Sound1 = StartUpDefaults().Sound1; },
                     {11},
                     {}},
        HandEditCase{"UnknownSectionType",
                     [](QStringList& l) {
                         l << "[HKEY_LOCAL_MACHINE\\Software\\pistavo]"
                           << "\"Port\"=dword:00000009";
                     },
                     Encoding::Cp1252CrLf,
                     18,
                     {},
                     {23},
                     {24}},
        HandEditCase{"DeletionLines",
                     [](QStringList& l) {
                         Replace(l, "\"Acc\"", "\"Acc\"=-");
                         l << "[-HKEY_CURRENT_USER\\Software\\old]";
                     },
                     Encoding::Cp1252CrLf,
                     18,
                     [](TSettings& s) { s.Acc = StartUpDefaults().Acc; },
                     {10, 23},
                     {24}},
        HandEditCase{"HandWrittenBackslashesAndOtherPrograms",
                     [](QStringList& l) {
                         Replace(l, "\"Sound2\"", "\"Sound2\"=\"C:\\Windows\\media\\ding.wav\"");
                         l << "; the timer of the other track"
                           << "[HKEY_CURRENT_USER\\Software\\timer2]"
                           << "\"Port\"=dword:00000002";
                     },
                     Encoding::Cp1252CrLf,
                     18,
                     [](TSettings& s) { s.Sound2 = "C:\\Windows\\media\\ding.wav"; },
                     {},
                     {}}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
