/*
 * Checks the settings store built on registry-editor text. Values put into a RegistryHive are
 * formatted as text and parsed back to an equal hive, and malformed files are refused. A
 * RegistryDocument edits one value and keeps every other line. File bytes in several encodings
 * decode to the same text, and the default file path follows XDG_CONFIG_HOME. Each parameterized
 * suite pairs a case struct, a PrintTo that prints only its label, and an instantiation that uses
 * the same label as the test name.
 */
#include "platform/settings/registry.h"
#include "platform/settings/registrytext.h"
#include "registrytestsupport.h"

#include <QFile>

#include <gtest/gtest.h>

#include <ostream>

using namespace platform;

namespace {

// Builds a value straight from a type number and bytes, so a case can hold data that RegValue's
// typed constructors would not produce, such as a two-byte Dword or type 11.
RegValue Raw(std::uint32_t type, const QByteArray& data) {
    return RegValue{type, data};
}

// ---- text format ----

struct RoundTripCase {
    // Also becomes the generated test name, so gtest needs it to be unique and made only of
    // letters, digits and underscores.
    const char* label;
    QString name;
    RegValue value;
    QString line;  // the line the value must be written as (start of it for hex)
};

// Shown in test listings by its label rather than as raw bytes.
void PrintTo(const RoundTripCase& c, std::ostream* os) {
    *os << c.label;
}

// Holds no state; each case builds its own hive.
class RegistryTextRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

// Puts one value under a single key and checks where it lands in the text. The value's line must
// come right after the header, a blank line and the section line. Parsing the text back must then
// give a hive equal to the original, with type and bytes unchanged.
TEST_P(RegistryTextRoundTrip, WritesReadableLineAndReadsItBack) {
    const RoundTripCase& c = GetParam();
    RegistryHive hive;
    RegistryHive::SetValue(hive.CreateKey(QStringLiteral("Software\\pistavo")), c.name, c.value);
    const QString text = FormatRegistryText(hive);

    // Header and section are spelled with CRLF, so the formatter must end lines that way and put
    // the key under HKEY_CURRENT_USER. A c.line without a line end only checks the start of a
    // longer or wrapped line.
    EXPECT_TRUE(text.startsWith(QStringLiteral("Windows Registry Editor Version 5.00\r\n\r\n"
                                               "[HKEY_CURRENT_USER\\Software\\pistavo]\r\n") +
                                c.line))
        << text.toStdString();
    // Equality of hives covers the value type as well, so a string that comes back as hex must
    // still read as the same RegValue.
    const auto parsed = ParseRegistryText(text);
    ASSERT_TRUE(parsed.has_value()) << text.toStdString();
    EXPECT_EQ(*parsed, hive);
}

// 100 bytes written as "5a," each come to 300 characters of hex list, which cannot fit on one
// 80-character line and so force wrapping.
const QByteArray kLongBytes(100, '\x5a');

// Dwords are written as eight lowercase hex digits. Text with a line break becomes hex(1) in
// UTF-16LE with a closing zero unit. Expand text is always hex(2), and other types use their
// lowercase hex number, as in hex(b) for 11. A Dword whose size is not four bytes falls back to
// hex(4). The empty name is written as @. Quotes and backslashes in names and text are escaped.
INSTANTIATE_TEST_SUITE_P(
    Values, RegistryTextRoundTrip,
    ::testing::Values(
        RoundTripCase{"Dword", "Port", RegValue::Dword(3), "\"Port\"=dword:00000003\r\n"},
        RoundTripCase{"DwordHighBit", "C", RegValue::Dword(0xFFFFFFFFu), "\"C\"=dword:ffffffff"},
        RoundTripCase{"Text", "Sound1", RegValue::String("/usr/share/media/chord.wav"),
                      "\"Sound1\"=\"/usr/share/media/chord.wav\"\r\n"},
        RoundTripCase{"QuotesAndBackslashes", "a\"b\\c", RegValue::String("C:\\x\\\"y\""),
                      "\"a\\\"b\\\\c\"=\"C:\\\\x\\\\\\\"y\\\"\""},
        RoundTripCase{"EmptyText", "E", RegValue::String(""), "\"E\"=\"\"\r\n"},
        RoundTripCase{"NonLatinText", "N", RegValue::String(QString::fromUtf8("Zürich € ✓")),
                      QString::fromUtf8("\"N\"=\"Zürich € ✓\"")},
        RoundTripCase{"TextWithLineBreakAsHex", "M", RegValue::String("a\r\nb"),
                      "\"M\"=hex(1):61,00,0d,00,0a,00,62,00,00,00\r\n"},
        RoundTripCase{"ExpandText", "X", RegValue::String("%HOME%", RegType::ExpandSz),
                      "\"X\"=hex(2):25,00,48,00"},
        RoundTripCase{"Binary", "B", Raw(RegType::Binary, QByteArray("\x01\x02\xff", 3)),
                      "\"B\"=hex:01,02,ff\r\n"},
        RoundTripCase{"EmptyBinary", "B", Raw(RegType::Binary, {}), "\"B\"=hex:\r\n"},
        RoundTripCase{"OtherType", "Q", Raw(11, QByteArray(8, '\x07')), "\"Q\"=hex(b):07,07"},
        RoundTripCase{"DwordOfWrongSize", "D", Raw(RegType::Dword, QByteArray("\x01\x02", 2)),
                      "\"D\"=hex(4):01,02\r\n"},
        RoundTripCase{"LongBinaryWrapped", "L", Raw(RegType::Binary, kLongBytes),
                      "\"L\"=hex:5a,5a"},
        RoundTripCase{"DefaultValue", "", RegValue::String("d"), "@=\"d\"\r\n"},
        // The "=" that ends the name is found after the quoted name.
        RoundTripCase{"NameWithEqualsAndContinuedHex", "a=b", Raw(RegType::Binary, kLongBytes),
                      "\"a=b\"=hex:5a,5a"},
        RoundTripCase{"NameLookingLikeHexData", "x\"=hex:", Raw(RegType::Binary, kLongBytes),
                      "\"x\\\"=hex:\"=hex:5a,5a"}),
    [](const auto& info) { return std::string(info.param.label); });

// Checks that a long hex list is wrapped onto continuation lines and that no line, including the
// first with its name, is longer than 80 characters.
TEST(RegistryText, LongHexLinesAreWrappedAndEveryLineStaysShort) {
    RegistryHive hive;
    RegistryHive::SetValue(hive.CreateKey("Software\\p"), "L", Raw(RegType::Binary, kLongBytes));
    // Splitting on CRLF drops the line ends, so the 80 limit counts only visible characters, and a
    // line that ends in a backslash is a continued one.
    const QStringList lines = FormatRegistryText(hive).split("\r\n");
    int continued = 0;
    for (const QString& line : lines) {
        EXPECT_LE(line.size(), 80) << line.toStdString();
        continued += line.endsWith('\\') ? 1 : 0;
    }
    // 300 characters of hex at no more than 80 a line need at least four lines, so at least three
    // of them must end in a backslash.
    EXPECT_GE(continued, 3);
}

struct ParseCase {
    const char* label;
    QString text;
    // True when ParseRegistryText must return a hive, false when it must return none.
    bool valid;
};

// Shown in test listings by its label rather than as raw bytes.
void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << c.label;
}

class RegistryTextParse : public ::testing::TestWithParam<ParseCase> {};

// Only acceptance is checked here; what an accepted file contains is checked by the round-trip and
// export tests.
TEST_P(RegistryTextParse, AcceptsOnlyWellFormedFiles) {
    const ParseCase& c = GetParam();
    EXPECT_EQ(ParseRegistryText(c.text).has_value(), c.valid);
}

// An empty file is accepted even though a non-empty file without a header is not. Both header
// spellings are accepted, as are LF line ends, comment lines starting with a semicolon, blank
// lines and dword digits shorter than eight. Refused: a root other than HKEY_CURRENT_USER, the "-"
// deletion forms for keys and values, dwords over eight digits, signed or non-hex dwords, an
// unclosed quote, text after a closing quote, a three-digit hex byte, a bad hex(type) and a
// continuation with no following line.
INSTANTIATE_TEST_SUITE_P(
    Files, RegistryTextParse,
    ::testing::Values(
        ParseCase{"EmptyFile", "", true}, ParseCase{"HeaderOnly", HDR, true},
        ParseCase{"Regedit4CommentsAndBlankLines",
                  "REGEDIT4\n; saved by hand\n\n" KEY "\"x\"=dword:1\n", true},
        ParseCase{"NoHeader", KEY "\"x\"=dword:00000001\r\n", false},
        ParseCase{"ValueBeforeAnyKey", HDR "\"x\"=dword:00000001\r\n", false},
        ParseCase{"OtherRoot", HDR "[HKEY_LOCAL_MACHINE\\Software\\a]\r\n", false},
        ParseCase{"KeyDeletion", HDR "[-HKEY_CURRENT_USER\\Software\\a]\r\n", false},
        ParseCase{"UnclosedSection", HDR "[HKEY_CURRENT_USER\\Software\\a\r\n", false},
        ParseCase{"EmptyKeyPart", HDR "[HKEY_CURRENT_USER\\Software\\\\a]\r\n", false},
        ParseCase{"DwordTooLong", HDR KEY "\"x\"=dword:123456789\r\n", false},
        ParseCase{"DwordNotHex", HDR KEY "\"x\"=dword:zz\r\n", false},
        ParseCase{"DwordSigned", HDR KEY "\"x\"=dword:-1\r\n", false},
        ParseCase{"UnterminatedText", HDR KEY "\"x\"=\"abc\r\n", false},
        ParseCase{"TextWithTrailingJunk", HDR KEY "\"x\"=\"a\" b\r\n", false},
        ParseCase{"ValueDeletion", HDR KEY "\"x\"=-\r\n", false},
        ParseCase{"BadHexByte", HDR KEY "\"x\"=hex:01,345\r\n", false},
        ParseCase{"HexTypeUnclosed", HDR KEY "\"x\"=hex(2:01\r\n", false},
        ParseCase{"ContinuationAtEndOfFile", HDR KEY "\"x\"=hex:01,\\\r\n", false},
        ParseCase{"NameWithoutValue", HDR KEY "\"x\"\r\n", false},
        ParseCase{"Garbage", "\x01\x02zz[\x7f", false}),
    [](const auto& info) { return std::string(info.param.label); });

// Reads text as another tool might write it: an uppercase DWORD prefix and digits, a hex list
// continued on an indented line, and hex(2) text whose closing zero unit is dropped on reading.
TEST(RegistryText, ReadsRegistryEditorExportWithContinuedHexAndMixedCase) {
    const auto hive = ParseRegistryText(
        "Windows Registry Editor Version 5.00\r\n\r\n"
        "[HKEY_CURRENT_USER\\Software\\Pistavo]\r\n"
        "\"Port\"=DWORD:0000000A\r\n"
        "\"Blob\"=hex:01,02,\\\r\n"
        "  03,04\r\n"
        "\"S\"=hex(2):41,00,00,00\r\n");
    ASSERT_TRUE(hive.has_value());
    // Key paths and value names match without regard to case, so a lookup spelled differently from
    // the file still finds the key.
    const auto* key = hive->FindKey("software\\PISTAVO");
    ASSERT_NE(key, nullptr);
    // The file's 0000000A reads as 10.
    EXPECT_EQ(RegistryHive::Value(*key, "port")->AsDword(), 10u);
    EXPECT_EQ(RegistryHive::Value(*key, "Blob")->data, QByteArray("\x01\x02\x03\x04", 4));
    EXPECT_EQ(RegistryHive::Value(*key, "S")->AsString(), QString("A"));
    // A key counts as present when only its sub-key has a section; a name that merely extends an
    // existing key's name does not.
    EXPECT_TRUE(hive->HasKey("Software"));
    EXPECT_FALSE(hive->HasKey("Software\\Pistavo2"));
}

struct DocumentCase {
    const char* label;
    QString text;
    QString key;  // where the value "V" is set to dword 1
    // The whole text Text() must return after the edit, including line ends.
    QString expected;
};

// Shown in test listings by its label rather than as raw bytes.
void PrintTo(const DocumentCase& c, std::ostream* os) {
    *os << c.label;
}

class RegistryDocumentEdit : public ::testing::TestWithParam<DocumentCase> {};

// Sets "V" to dword 1 in the given key and compares the resulting text in full. It then checks
// that repeating the same change reports nothing to do, and that the edited text reads back to the
// same hive with "V" readable.
TEST_P(RegistryDocumentEdit, ChangesOnlyTheLinesOfTheValue) {
    const DocumentCase& c = GetParam();
    RegistryDocument doc = RegistryDocument::Parse(c.text);
    // True because the value is new or differs from what the file held.
    EXPECT_TRUE(doc.SetValue(c.key, "V", RegValue::Dword(1)));
    EXPECT_EQ(doc.Text().toStdString(), c.expected.toStdString());
    // Same value under a name differing only in case: nothing changes, so false is expected.
    EXPECT_FALSE(doc.SetValue(c.key, "v", RegValue::Dword(1)));
    EXPECT_EQ(RegistryHive::Value(*doc.Hive().FindKey(c.key), "V")->AsDword(), 1u);
    // What the next start reads.
    const RegistryDocument again = RegistryDocument::Parse(doc.Text());
    // The reparsed hive must match the one the document kept in memory, so no edit leaves a line
    // that reads differently on the next start.
    EXPECT_EQ(again.Hive(), doc.Hive());
    // The line now written for "V" must parse; an unreadable line left in place would report true
    // here.
    EXPECT_FALSE(again.IsUnreadable(c.key, "V"));
}

// All line ends come out as CRLF, while comments, the REGEDIT4 header and the existing name
// spelling "v" are kept. A new value goes after the last non-blank line of its section, even after
// an unreadable line. A key without its own section gets one appended after a blank line, even
// when a sub-key has one. A file without a header gets one in front. An unreadable line of another
// key stays untouched.
INSTANTIATE_TEST_SUITE_P(
    Documents, RegistryDocumentEdit,
    ::testing::Values(
        DocumentCase{"ReplacesInPlaceKeepingCommentsAndSpelling",
                     "REGEDIT4\n; mine\n" SEC "\"v\"=dword:7\n\"W\"=dword:2\n", "Software\\a",
                     "REGEDIT4\r\n; mine\r\n" SEC "\"v\"=dword:00000001\r\n\"W\"=dword:2\r\n"},
        DocumentCase{"AddsAtTheEndOfItsSectionBeforeBlankLines",
                     HDR SEC "\"W\"=dword:2\r\nbroken\r\n\r\n[HKEY_CURRENT_USER\\Software\\b]\r\n",
                     "Software\\a",
                     HDR SEC "\"W\"=dword:2\r\nbroken\r\n\"V\"=dword:00000001\r\n\r\n"
                             "[HKEY_CURRENT_USER\\Software\\b]\r\n"},
        DocumentCase{"NewSectionWhenOnlyASubKeyHasOne", HDR SEC, "Software",
                     HDR SEC "\r\n[HKEY_CURRENT_USER\\Software]\r\n\"V\"=dword:00000001\r\n\r\n"},
        DocumentCase{"HeaderAddedToAFileWithout", "garbage\n", "Software\\a",
                     HDR "garbage\r\n\r\n" SEC "\"V\"=dword:00000001\r\n\r\n"},
        // A typo in a value's line: the new line takes its place, so that
        // the next start reads the file cleanly.
        DocumentCase{"UnreadableLineOfTheValueIsReplaced",
                     HDR SEC "\"W\"=dword:2\r\n\"v\"=dword:0000000x\r\n\"X\"=dword:3\r\n",
                     "Software\\a",
                     HDR SEC "\"W\"=dword:2\r\n\"v\"=dword:00000001\r\n\"X\"=dword:3\r\n"},
        DocumentCase{"ReadableLineWinsOverAnUnreadableOne",
                     HDR SEC "\"V\"=dword:7\r\n\"V\"=dword:zz\r\n", "Software\\a",
                     HDR SEC "\"V\"=dword:00000001\r\n\"V\"=dword:zz\r\n"},
        DocumentCase{"UnreadableLineOfAnotherKeyStays",
                     HDR SEC "\r\n[HKEY_CURRENT_USER\\Software\\b]\r\n\"V\"=dword:zz\r\n",
                     "Software\\a",
                     HDR SEC "\"V\"=dword:00000001\r\n\r\n[HKEY_CURRENT_USER\\Software\\b]\r\n"
                             "\"V\"=dword:zz\r\n"},
        // A hex list left open at the end of the file would take the next
        // line in: an empty line ends it first.
        DocumentCase{"HexListOpenAtTheEnd", HDR SEC "\"B\"=hex:01,02,\\\r\n", "Software\\a",
                     HDR SEC "\"B\"=hex:01,02,\\\r\n\r\n\"V\"=dword:00000001\r\n"},
        // Open at the end of the file, the list ends there and reads as it
        // stands, before and after the empty line (the next start reads
        // the same value).
        DocumentCase{"ReadableHexListOpenAtTheEnd", HDR SEC "\"B\"=hex:01,04\f\\\r\n",
                     "Software\\a", HDR SEC "\"B\"=hex:01,04\f\\\r\n\r\n\"V\"=dword:00000001\r\n"},
        DocumentCase{"HexListOpenAtTheEndWithoutLineEnd", HDR SEC "\"B\"=hex:01,02,\\",
                     "Software\\a", HDR SEC "\"B\"=hex:01,02,\\\r\n\r\n\"V\"=dword:00000001\r\n"},
        DocumentCase{"HexListOpenBeforeAnotherKey",
                     HDR SEC "\r\n[HKEY_CURRENT_USER\\Software\\b]\r\n\"B\"=hex:01,\\",
                     "Software\\b",
                     HDR SEC "\r\n[HKEY_CURRENT_USER\\Software\\b]\r\n\"B\"=hex:01,\\\r\n\r\n"
                             "\"V\"=dword:00000001\r\n"},
        DocumentCase{"NewKeyAfterAnOpenHexList", HDR SEC "\"B\"=hex:01,\\", "Software\\c",
                     HDR SEC "\"B\"=hex:01,\\\r\n\r\n[HKEY_CURRENT_USER\\Software\\c]\r\n"
                             "\"V\"=dword:00000001\r\n\r\n"}),
    [](const auto& info) { return std::string(info.param.label); });

struct TextValueCase {
    const char* label;
    const char* line;  // the quoted text as it stands in the file
    // The string the value must hold after parsing.
    QString text;
};

// Shown in test listings by its label rather than as raw bytes.
void PrintTo(const TextValueCase& c, std::ostream* os) {
    *os << c.label;
}

class RegistryTextEscapes : public ::testing::TestWithParam<TextValueCase> {};

TEST_P(RegistryTextEscapes, OnlyBackslashAndQuoteAreEscaped) {
    const auto hive =
        ParseRegistryText(QStringLiteral(HDR SEC "\"S\"=") + QString::fromUtf8(GetParam().line));
    ASSERT_TRUE(hive.has_value());
    EXPECT_EQ(RegistryHive::Value(*hive->FindKey("Software\\a"), "S")->AsString(), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, RegistryTextEscapes,
    ::testing::Values(TextValueCase{"HandWrittenPath", R"("C:\Windows\media\chord.wav")",
                                    R"(C:\Windows\media\chord.wav)"},
                      TextValueCase{"EscapedBackslashes", R"("C:\\x\\y")", R"(C:\x\y)"},
                      TextValueCase{"EscapedQuote", R"("a\"b")", R"(a"b)"},
                      TextValueCase{"BackslashAtTheEnd", R"("dir\\")", R"(dir\)"}),
    [](const auto& info) { return std::string(info.param.label); });

struct EncodingCase {
    const char* label;
    // Captureless lambdas convert to this function pointer type, so each case can carry its
    // encoder inline.
    QByteArray (*encode)(const QString&);
};

// Shown in test listings by its label rather than as raw bytes.
void PrintTo(const EncodingCase& c, std::ostream* os) {
    *os << c.label;
}

class RegistryFileEncoding : public ::testing::TestWithParam<EncodingCase> {};

// Every encoding of the same text, with or without a byte order mark, must decode to exactly that
// text, with no mark left at its start.
TEST_P(RegistryFileEncoding, ReadsTheRegistryEditorsEncodings) {
    const QString text = QString::fromUtf8(HDR SEC "\"S\"=\"Zürich ♪\"\r\n");
    EXPECT_EQ(DecodeRegistryFile(GetParam().encode(text)), text);
}

INSTANTIATE_TEST_SUITE_P(
    Encodings, RegistryFileEncoding,
    ::testing::Values(
        EncodingCase{"Utf16LeWithBom", [](const QString& t) { return "\xFF\xFE" + Utf16Le(t); }},
        EncodingCase{"Utf16LeWithoutBom", [](const QString& t) { return Utf16Le(t); }},
        EncodingCase{"Utf16BeWithBom",
                     [](const QString& t) {
                         // UTF-16BE is made from the UTF-16LE form by swapping the two bytes of
                         // each code unit after the FE FF mark.
                         QByteArray le = Utf16Le(t), be = "\xFE\xFF";
                         // Utf16Le always yields an even byte count, so every byte has its
                         // partner.
                         for (qsizetype i = 0; i + 1 < le.size(); i += 2) {
                             be += le[i + 1];
                             be += le[i];
                         }
                         return be;
                     }},
        EncodingCase{"Utf8WithBom", [](const QString& t) { return "\xEF\xBB\xBF" + t.toUtf8(); }},
        EncodingCase{"Utf8", [](const QString& t) { return t.toUtf8(); }}),
    [](const auto& info) { return std::string(info.param.label); });

// ---- location and helpers ----

struct PathCase {
    const char* label;
    const char* xdg;  // nullptr: unset
    // The full path DefaultRegistryFilePath must return with HOME set to /home/op.
    QString expected;
};

// Shown in test listings by its label rather than as raw bytes.
void PrintTo(const PathCase& c, std::ostream* os) {
    *os << c.label;
}

// Changes the process environment for each case and puts it back afterwards, so other tests see
// the variables as they were.
class DefaultRegistryPath : public ::testing::TestWithParam<PathCase> {
  protected:
    // qgetenv gives an empty value both for an unset and for an empty variable, so whether
    // XDG_CONFIG_HOME was set is kept apart to restore the right state.
    void SetUp() override {
        oldXdg_ = qgetenv("XDG_CONFIG_HOME");
        hadXdg_ = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
        oldHome_ = qgetenv("HOME");
        // A fixed HOME makes the fallback path in the expected results independent of the machine.
        qputenv("HOME", "/home/op");
    }
    void TearDown() override {
        if (hadXdg_) {
            qputenv("XDG_CONFIG_HOME", oldXdg_);
        } else {
            qunsetenv("XDG_CONFIG_HOME");
        }
        qputenv("HOME", oldHome_);
    }
    QByteArray oldXdg_, oldHome_;
    // Decides in TearDown between putting the old value back and removing the variable.
    bool hadXdg_ = false;
};

// Sets or removes XDG_CONFIG_HOME for the case before asking for the path.
TEST_P(DefaultRegistryPath, FollowsXdgConfigHome) {
    const PathCase& c = GetParam();
    if (c.xdg) {
        qputenv("XDG_CONFIG_HOME", c.xdg);
    } else {
        qunsetenv("XDG_CONFIG_HOME");
    }
    EXPECT_EQ(DefaultRegistryFilePath(), c.expected);
}

// An unset, empty or relative XDG_CONFIG_HOME falls back to HOME/.config; only an absolute value
// is used as the base.
INSTANTIATE_TEST_SUITE_P(
    Env, DefaultRegistryPath,
    ::testing::Values(PathCase{"Unset", nullptr, "/home/op/.config/pistavo/HKEY_CURRENT_USER.reg"},
                      PathCase{"Empty", "", "/home/op/.config/pistavo/HKEY_CURRENT_USER.reg"},
                      PathCase{"Relative", "cfg", "/home/op/.config/pistavo/HKEY_CURRENT_USER.reg"},
                      PathCase{"Absolute", "/srv/cfg", "/srv/cfg/pistavo/HKEY_CURRENT_USER.reg"}),
    [](const auto& info) { return std::string(info.param.label); });

// ReadPortOverride looks up the value "COM" plus the port number in the Ports sub-key of the given
// key. It returns an empty string when that value is absent or is not text.
TEST(PortOverride, ReadsTextValuesOfThePortsSubKeyOnly) {
    FakeRegistry reg;
    // Checked before anything is written, so an empty store also gives an empty string.
    EXPECT_EQ(ReadPortOverride(reg, "\\Software\\pistavo", 1), QString());
    auto ports = reg.OpenKey("\\Software\\pistavo\\Ports", true);
    ports->WriteValue("COM1", RegValue::String("/dev/serial/by-id/usb-FTDI-if00"));
    // A Dword under a port's name is not taken as a path.
    ports->WriteValue("COM3", RegValue::Dword(7));
    EXPECT_EQ(ReadPortOverride(reg, "\\Software\\pistavo", 1),
              QString("/dev/serial/by-id/usb-FTDI-if00"));
    // No COM2 value at all.
    EXPECT_EQ(ReadPortOverride(reg, "\\Software\\pistavo", 2), QString());
    // COM3 exists but holds a Dword, so it gives no override either.
    EXPECT_EQ(ReadPortOverride(reg, "\\Software\\pistavo", 3), QString());
    // The same port under a different key must not be found.
    EXPECT_EQ(ReadPortOverride(reg, "\\Software\\other", 1), QString());
}

}  // namespace
