#include "app/settingsstore.h"
#include "settingsstoretestsupport.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

using platform::ERegistryError;
using platform::FakeRegistry;
using platform::FileRegistry;
using platform::RegValue;
using namespace settingstest;

namespace {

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
    // display's three, the web server's three, the switches for sound and
    // voice) come before the lines that follow the section.
    constexpr int kWrittenAfterLastDir = 12;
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
