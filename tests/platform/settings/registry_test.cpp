#include "platform/settings/registry.h"
#include "platform/settings/registrytext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <functional>
#include <thread>

using namespace platform;

namespace {

QByteArray ReadBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

RegValue Raw(std::uint32_t type, const QByteArray& data) {
    return RegValue{type, data};
}

// ---- text format ----

struct RoundTripCase {
    const char* label;
    QString name;
    RegValue value;
    QString line;  // the line the value must be written as (start of it for hex)
};

// Shown in test listings by its label rather than as raw bytes.
void PrintTo(const RoundTripCase& c, std::ostream* os) {
    *os << c.label;
}

class RegistryTextRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(RegistryTextRoundTrip, WritesReadableLineAndReadsItBack) {
    const RoundTripCase& c = GetParam();
    RegistryHive hive;
    RegistryHive::SetValue(hive.CreateKey(QStringLiteral("Software\\pistavo")), c.name, c.value);
    const QString text = FormatRegistryText(hive);

    EXPECT_TRUE(text.startsWith(QStringLiteral("Windows Registry Editor Version 5.00\r\n\r\n"
                                               "[HKEY_CURRENT_USER\\Software\\pistavo]\r\n") +
                                c.line))
        << text.toStdString();
    const auto parsed = ParseRegistryText(text);
    ASSERT_TRUE(parsed.has_value()) << text.toStdString();
    EXPECT_EQ(*parsed, hive);
}

const QByteArray kLongBytes(100, '\x5a');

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

TEST(RegistryText, LongHexLinesAreWrappedAndEveryLineStaysShort) {
    RegistryHive hive;
    RegistryHive::SetValue(hive.CreateKey("Software\\p"), "L", Raw(RegType::Binary, kLongBytes));
    const QStringList lines = FormatRegistryText(hive).split("\r\n");
    int continued = 0;
    for (const QString& line : lines) {
        EXPECT_LE(line.size(), 80) << line.toStdString();
        continued += line.endsWith('\\') ? 1 : 0;
    }
    EXPECT_GE(continued, 3);
}

struct ParseCase {
    const char* label;
    QString text;
    bool valid;
};

// Shown in test listings by its label rather than as raw bytes.
void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << c.label;
}

class RegistryTextParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(RegistryTextParse, AcceptsOnlyWellFormedFiles) {
    const ParseCase& c = GetParam();
    EXPECT_EQ(ParseRegistryText(c.text).has_value(), c.valid);
}

#define HDR "Windows Registry Editor Version 5.00\r\n\r\n"
#define KEY "[HKEY_CURRENT_USER\\Software\\a]\r\n"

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

TEST(RegistryText, ReadsRegistryEditorExportWithContinuedHexAndMixedCase) {
    const auto hive = ParseRegistryText(
        "Windows Registry Editor Version 5.00\r\n\r\n"
        "[HKEY_CURRENT_USER\\Software\\Pistavo]\r\n"
        "\"Port\"=DWORD:0000000A\r\n"
        "\"Blob\"=hex:01,02,\\\r\n"
        "  03,04\r\n"
        "\"S\"=hex(2):41,00,00,00\r\n");
    ASSERT_TRUE(hive.has_value());
    const auto* key = hive->FindKey("software\\PISTAVO");
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(RegistryHive::Value(*key, "port")->AsDword(), 10u);
    EXPECT_EQ(RegistryHive::Value(*key, "Blob")->data, QByteArray("\x01\x02\x03\x04", 4));
    EXPECT_EQ(RegistryHive::Value(*key, "S")->AsString(), QString("A"));
    EXPECT_TRUE(hive->HasKey("Software"));
    EXPECT_FALSE(hive->HasKey("Software\\Pistavo2"));
}

// ---- the file store ----

class FileRegistryTest : public ::testing::Test {
  protected:
    QString File() const { return dir_.filePath("cfg/HKEY_CURRENT_USER.reg"); }
    QStringList Leftovers() const {
        return QDir(dir_.filePath("cfg")).entryList(QDir::Files | QDir::Hidden);
    }
    QTemporaryDir dir_;
};

TEST_F(FileRegistryTest, OpeningWithoutCreateFindsNothingAndWritesNothing) {
    FileRegistry reg(File());
    EXPECT_EQ(reg.OpenKey("\\Software\\pistavo", false), nullptr);
    EXPECT_FALSE(QFile::exists(File()));
}

TEST_F(FileRegistryTest, ValuesWrittenByOneStoreAreReadByAnother) {
    {
        FileRegistry reg(File());
        auto key = reg.OpenKey("\\Software\\pistavo", true);
        ASSERT_NE(key, nullptr);
        key->WriteValue("Port", RegValue::Dword(3));
        key->WriteValue("Sound1", RegValue::String(QString::fromUtf8("/home/jö/♪.wav")));
        key->WriteValue("Port", RegValue::Dword(4));  // replaces, keeps its place
        EXPECT_EQ(key->ReadValue("PORT")->AsDword(), 4u);
        key->Close();
    }
    const QByteArray bytes = ReadBytes(File());
    EXPECT_TRUE(bytes.contains("[HKEY_CURRENT_USER\\Software\\pistavo]\r\n\"Port\"=dword:00000004"))
        << bytes.toStdString();

    FileRegistry other(File());
    auto key = other.OpenKey("\\software\\PISTAVO", false);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->ReadValue("Port")->AsDword(), 4u);
    EXPECT_EQ(key->ReadValue("Sound1")->AsString(), QString::fromUtf8("/home/jö/♪.wav"));
    EXPECT_FALSE(key->ReadValue("Missing").has_value());
}

TEST_F(FileRegistryTest, UnreadableLinesAreKeptReportedAndCopiedBeforeTheFirstChange) {
    QDir().mkpath(dir_.filePath("cfg"));
    const QByteArray hand =
        "Windows Registry Editor Version 5.00\r\n\r\n"
        "[HKEY_CURRENT_USER\\Software\\pistavo]\r\n\"Port\"=dword:3\r\n\"Alg\"=dword:\r\n"
        "\"Acc\"=dword:00000002\r\n";
    WriteBytes(File(), hand);

    FileRegistry reg(File());
    auto key = reg.OpenKey("\\Software\\pistavo", false);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->ReadValue("Port")->AsDword(), 3u);
    EXPECT_FALSE(key->ReadValue("Alg").has_value());
    EXPECT_EQ(key->ReadValue("Acc")->AsDword(), 2u);
    EXPECT_EQ(reg.ReadIssues().lines, QList<int>{5});
    EXPECT_EQ(reg.ReadIssues().filePath, File());
    EXPECT_EQ(ReadBytes(File()), hand) << "reading never writes";

    key->WriteValue("Port", RegValue::Dword(3));  // unchanged: nothing written, no copy
    EXPECT_EQ(Leftovers(), QStringList({"HKEY_CURRENT_USER.reg", "HKEY_CURRENT_USER.reg.lock"}));

    key->WriteValue("Port", RegValue::Dword(5));
    key->WriteValue("Alg", RegValue::Dword(1));  // takes the place of the line that did not read
    EXPECT_EQ(ReadBytes(File()),
              "Windows Registry Editor Version 5.00\r\n\r\n"
              "[HKEY_CURRENT_USER\\Software\\pistavo]\r\n\"Port\"=dword:00000005\r\n"
              "\"Alg\"=dword:00000001\r\n\"Acc\"=dword:00000002\r\n");
    // One dated copy of the file as it was, however many writes follow.
    const QStringList copies =
        QDir(dir_.filePath("cfg")).entryList({"HKEY_CURRENT_USER-*.reg"}, QDir::Files);
    ASSERT_EQ(copies.size(), 1) << copies.join(' ').toStdString();
    EXPECT_TRUE(
        QRegularExpression("^HKEY_CURRENT_USER-\\d{4}-\\d\\d-\\d\\d-\\d\\d-\\d\\d-\\d\\d\\.reg$")
            .match(copies[0])
            .hasMatch())
        << copies[0].toStdString();
    EXPECT_EQ(ReadBytes(dir_.filePath("cfg/" + copies[0])), hand);
}

struct DocumentCase {
    const char* label;
    QString text;
    QString key;  // where the value "V" is set to dword 1
    QString expected;
};

// Shown in test listings by its label rather than as raw bytes.
void PrintTo(const DocumentCase& c, std::ostream* os) {
    *os << c.label;
}

class RegistryDocumentEdit : public ::testing::TestWithParam<DocumentCase> {};

TEST_P(RegistryDocumentEdit, ChangesOnlyTheLinesOfTheValue) {
    const DocumentCase& c = GetParam();
    RegistryDocument doc = RegistryDocument::Parse(c.text);
    EXPECT_TRUE(doc.SetValue(c.key, "V", RegValue::Dword(1)));
    EXPECT_EQ(doc.Text().toStdString(), c.expected.toStdString());
    EXPECT_FALSE(doc.SetValue(c.key, "v", RegValue::Dword(1)));
    EXPECT_EQ(RegistryHive::Value(*doc.Hive().FindKey(c.key), "V")->AsDword(), 1u);
    // What the next start reads.
    const RegistryDocument again = RegistryDocument::Parse(doc.Text());
    EXPECT_EQ(again.Hive(), doc.Hive());
    EXPECT_FALSE(again.IsUnreadable(c.key, "V"));
}

#define SEC "[HKEY_CURRENT_USER\\Software\\a]\r\n"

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
    QByteArray (*encode)(const QString&);
};

// Shown in test listings by its label rather than as raw bytes.
void PrintTo(const EncodingCase& c, std::ostream* os) {
    *os << c.label;
}

QByteArray Utf16Le(const QString& text) {
    return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

class RegistryFileEncoding : public ::testing::TestWithParam<EncodingCase> {};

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
                         QByteArray le = Utf16Le(t), be = "\xFE\xFF";
                         for (qsizetype i = 0; i + 1 < le.size(); i += 2) {
                             be += le[i + 1];
                             be += le[i];
                         }
                         return be;
                     }},
        EncodingCase{"Utf8WithBom", [](const QString& t) { return "\xEF\xBB\xBF" + t.toUtf8(); }},
        EncodingCase{"Utf8", [](const QString& t) { return t.toUtf8(); }}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(FileRegistryTest, SymlinkedFileIsWrittenThroughToItsTarget) {
    QDir().mkpath(dir_.filePath("cfg"));
    QDir().mkpath(dir_.filePath("dotfiles"));
    const QString real = dir_.filePath("dotfiles/pistavo.reg");
    WriteBytes(real, HDR SEC);
    ASSERT_TRUE(QFile::link("../dotfiles/pistavo.reg", File()));

    FileRegistry reg(File());
    reg.OpenKey("\\Software\\a", true)->WriteValue("V", RegValue::Dword(1));
    EXPECT_TRUE(QFileInfo(File()).isSymLink());
    EXPECT_TRUE(ReadBytes(real).contains("\"V\"=dword:00000001")) << ReadBytes(real).toStdString();
    EXPECT_EQ(QDir(dir_.filePath("dotfiles")).entryList(QDir::Files), QStringList{"pistavo.reg"});
}

// A line that is not the program's own stays unreadable from start to
// start; its copy is kept once, not at every close. A line the copies do not
// hold yet gets a copy of its own.
TEST_F(FileRegistryTest, UnreadableForeignLineIsCopiedOnceAcrossStarts) {
    QDir().mkpath(dir_.filePath("cfg"));
    WriteBytes(File(), HDR SEC "\"Other\"=dword:zz\r\n");
    const auto copies = [&] {
        return QDir(dir_.filePath("cfg")).entryList({"HKEY_CURRENT_USER-*.reg"}, QDir::Files);
    };
    for (int run = 1; run <= 3; ++run) {
        FileRegistry reg(File());
        reg.OpenKey("\\Software\\a", true)->WriteValue("Left", RegValue::Dword(run));
        EXPECT_EQ(copies().size(), 1) << run;
    }
    QByteArray edited = ReadBytes(File());
    edited += "\"Typo\"=dword:1x\r\n";
    WriteBytes(File(), edited);
    FileRegistry reg(File());
    reg.OpenKey("\\Software\\a", true)->WriteValue("Left", RegValue::Dword(9));
    ASSERT_EQ(copies().size(), 2);
    EXPECT_TRUE(ReadBytes(dir_.filePath("cfg/" + copies()[0])).contains("dword:1x") ||
                ReadBytes(dir_.filePath("cfg/" + copies()[1])).contains("dword:1x"));
}

// What stands at the settings file's place when it is no regular file.
struct NonRegularCase {
    const char* label;
    // Puts it at path (dir: a scratch folder beside it); false if the
    // system does not allow it.
    std::function<bool(const QString& path, const QString& dir)> make;
    const char* reason;  // part of the German message
    bool tryWrite = true;
};

// Shown in test listings by its label.
void PrintTo(const NonRegularCase& c, std::ostream* os) {
    *os << c.label;
}

class NonRegularSettingsFile : public ::testing::TestWithParam<NonRegularCase> {
  protected:
    QTemporaryDir dir_;
};

// Read: at once, without blocking or filling the memory, with the reason in
// German. Write: refused with that reason; what stands there stays, a link
// included.
TEST_P(NonRegularSettingsFile, IsNeitherReadNorReplaced) {
    const NonRegularCase& c = GetParam();
    const QString file = dir_.filePath("HKEY_CURRENT_USER.reg");
    ASSERT_TRUE(c.make(file, dir_.path()));
    struct stat before {};
    ASSERT_EQ(::lstat(QFile::encodeName(file).constData(), &before), 0);

    FileRegistry reg(file);
    EXPECT_EQ(reg.OpenKey("\\Software\\pistavo", false), nullptr);
    EXPECT_TRUE(reg.ReadIssues().failure.contains(QString::fromUtf8(c.reason)))
        << reg.ReadIssues().failure.toStdString();
    EXPECT_TRUE(reg.ReadIssues().lines.isEmpty());

    if (c.tryWrite) {
        QString message;
        try {
            reg.OpenKey("\\Software\\pistavo", true)->WriteValue("Port", RegValue::Dword(1));
        } catch (const ERegistryError& e) {
            message = e.Message();
        }
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.reason))) << message.toStdString();
    }
    struct stat after {};
    ASSERT_EQ(::lstat(QFile::encodeName(file).constData(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
}

bool MakeFifo(const QString& path) {
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, NonRegularSettingsFile,
    ::testing::Values(
        NonRegularCase{"Fifo", [](const QString& p, const QString&) { return MakeFifo(p); },
                       "keine gewöhnliche Datei"},
        NonRegularCase{"Folder", [](const QString& p, const QString&) { return QDir().mkpath(p); },
                       "ein Ordner"},
        // Read only: a write through it would replace the system's device.
        NonRegularCase{"LinkToDevZero",
                       [](const QString& p, const QString&) { return QFile::link("/dev/zero", p); },
                       "Verweis auf /dev/zero", false},
        NonRegularCase{"LinkToAFifo",
                       [](const QString& p, const QString& d) {
                           return MakeFifo(d + "/pipe") && QFile::link(d + "/pipe", p);
                       },
                       "der Verweis bleibt"},
        NonRegularCase{"TooLarge",
                       [](const QString& p, const QString&) {
                           QFile f(p);
                           // Sparse: takes no room on the disk.
                           return f.open(QIODevice::WriteOnly) && f.resize(129LL * 1024 * 1024);
                       },
                       "größer als 128 MB"}),
    [](const auto& info) { return std::string(info.param.label); });

// Opening several keys at start reads the file once; a change by another
// program is seen at the next open.
TEST_F(FileRegistryTest, FileIsReadAgainOnlyWhenItChanged) {
    QDir().mkpath(dir_.filePath("cfg"));
    WriteBytes(File(), HDR SEC "\"V\"=dword:00000001\r\n");
    FileRegistry reg(File());
    EXPECT_EQ(reg.OpenKey("\\Software\\a", false)->ReadValue("V")->AsDword(), 1u);
    FileRegistry other(File());
    other.OpenKey("\\Software\\a", true)->WriteValue("V", RegValue::Dword(2));
    EXPECT_EQ(reg.OpenKey("\\Software\\a", false)->ReadValue("V")->AsDword(), 2u);
    // Its own write is what the next open reads.
    reg.OpenKey("\\Software\\a", true)->WriteValue("V", RegValue::Dword(3));
    EXPECT_EQ(reg.OpenKey("\\Software\\a", false)->ReadValue("V")->AsDword(), 3u);
    EXPECT_EQ(other.OpenKey("\\Software\\a", false)->ReadValue("V")->AsDword(), 3u);
}

// All values of a shut-down in one write; a bad name ends the saving there,
// with the values before it written.
TEST_F(FileRegistryTest, WriteValuesWritesUpToABadName) {
    FileRegistry reg(File());
    auto key = reg.OpenKey("\\Software\\a", true);
    QString message;
    try {
        key->WriteValues({{"A", RegValue::Dword(1)},
                          {"B", RegValue::Dword(2)},
                          {"bad\x01", RegValue::Dword(3)},
                          {"C", RegValue::Dword(4)}});
    } catch (const ERegistryError& e) {
        message = e.Message();
    }
    EXPECT_TRUE(message.startsWith("Failed to set data for 'bad")) << message.toStdString();
    FileRegistry reader(File());
    auto read = reader.OpenKey("\\Software\\a", false);
    EXPECT_EQ(read->ReadValue("A")->AsDword(), 1u);
    EXPECT_EQ(read->ReadValue("B")->AsDword(), 2u);
    EXPECT_FALSE(read->ReadValue("C").has_value());
}

// A file of lone UTF-16 halves (only a UTF-16 file can hold them) is written
// back as UTF-16, every line as it was.
TEST_F(FileRegistryTest, Utf16FileWithLoneSurrogatesKeepsItsLines) {
    QDir().mkpath(dir_.filePath("cfg"));
    QString text = QString::fromUtf8(HDR SEC "\"S\"=\"x\"\r\n");
    text += QChar(0xD800);
    text += QStringLiteral("\r\n");
    WriteBytes(File(), "\xFF\xFE" + Utf16Le(text));
    FileRegistry reg(File());
    reg.OpenKey("\\Software\\a", true)->WriteValue("V", RegValue::Dword(1));
    const QString after = DecodeRegistryFile(ReadBytes(File()));
    EXPECT_TRUE(after.contains(QChar(0xD800)));
    EXPECT_TRUE(after.contains("\"V\"=dword:00000001"));
}

TEST_F(FileRegistryTest, FirstAccessRemovesTemporaryFilesOfInterruptedWrites) {
    QDir().mkpath(dir_.filePath("cfg"));
    WriteBytes(File(), HDR SEC);
    WriteBytes(File() + ".a1B2c3.tmp", "half a file");
    WriteBytes(File() + ".backup", "the user's own");
    WriteBytes(dir_.filePath("cfg/other.reg.a1B2c3.tmp"), "someone else's");

    FileRegistry reg(File());
    EXPECT_NE(reg.OpenKey("\\Software\\a", false), nullptr);
    EXPECT_EQ(Leftovers(), QStringList({"HKEY_CURRENT_USER.reg", "HKEY_CURRENT_USER.reg.backup",
                                        "HKEY_CURRENT_USER.reg.lock", "other.reg.a1B2c3.tmp"}));
}

TEST_F(FileRegistryTest, FailedWriteLeavesTheOldFileWholeAndNoTemporaryFile) {
    FileRegistry reg(File());
    auto key = reg.OpenKey("\\Software\\pistavo", true);
    key->WriteValue("Port", RegValue::Dword(3));
    const QByteArray before = ReadBytes(File());

    // A file size limit makes the write of the new file fail half-way, as a
    // full disk would.
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    QString message;
    try {
        key->WriteValue("Big", RegValue::String(QString(20000, 'x')));
    } catch (const ERegistryError& e) {
        message = e.Message();
    }
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(message, QString::fromUtf8("Failed to set data for 'Big': Datei zu groß"));
    EXPECT_EQ(ReadBytes(File()), before);
    EXPECT_EQ(Leftovers(), QStringList({"HKEY_CURRENT_USER.reg", "HKEY_CURRENT_USER.reg.lock"}));
    EXPECT_FALSE(key->ReadValue("Big").has_value());
    EXPECT_EQ(key->ReadValue("Port")->AsDword(), 3u);
}

TEST_F(FileRegistryTest, TwoProgramsKeepEachOthersKeys) {
    FileRegistry first(File());
    FileRegistry second(File());
    auto a = first.OpenKey("\\Software\\pistavo", true);
    auto b = second.OpenKey("\\Software\\timer2", true);
    a->WriteValue("Port", RegValue::Dword(1));
    b->WriteValue("Port", RegValue::Dword(2));
    a->WriteValue("Alg", RegValue::Dword(1));

    FileRegistry reader(File());
    EXPECT_EQ(reader.OpenKey("\\Software\\pistavo", false)->ReadValue("Port")->AsDword(), 1u);
    EXPECT_EQ(reader.OpenKey("\\Software\\pistavo", false)->ReadValue("Alg")->AsDword(), 1u);
    EXPECT_EQ(reader.OpenKey("\\Software\\timer2", false)->ReadValue("Port")->AsDword(), 2u);
}

TEST_F(FileRegistryTest, ConcurrentWritersLoseNoValue) {
    constexpr int kWrites = 25;
    auto writer = [this](const QString& program) {
        FileRegistry reg(File());
        auto key = reg.OpenKey("\\Software\\" + program, true);
        for (int i = 0; i < kWrites; ++i) {
            key->WriteValue(QStringLiteral("V%1").arg(i), RegValue::Dword(i));
        }
    };
    std::thread one(writer, QStringLiteral("one"));
    std::thread two(writer, QStringLiteral("two"));
    one.join();
    two.join();

    FileRegistry reader(File());
    for (const char* program : {"one", "two"}) {
        auto key = reader.OpenKey(QStringLiteral("\\Software\\") + program, false);
        ASSERT_NE(key, nullptr) << program;
        for (int i = 0; i < kWrites; ++i) {
            EXPECT_EQ(key->ReadValue(QStringLiteral("V%1").arg(i))->AsDword(),
                      static_cast<std::uint32_t>(i))
                << program << i;
        }
    }
}

TEST_F(FileRegistryTest, InvalidKeyPathCannotBeCreated) {
    FileRegistry reg(File());
    EXPECT_THROW(reg.OpenKey("\\Software\\\\x", true), ERegistryError);
    EXPECT_THROW(reg.OpenKey("", true), ERegistryError);
}

// ---- location and helpers ----

struct PathCase {
    const char* label;
    const char* xdg;  // nullptr: unset
    QString expected;
};

// Shown in test listings by its label rather than as raw bytes.
void PrintTo(const PathCase& c, std::ostream* os) {
    *os << c.label;
}

class DefaultRegistryPath : public ::testing::TestWithParam<PathCase> {
  protected:
    void SetUp() override {
        oldXdg_ = qgetenv("XDG_CONFIG_HOME");
        hadXdg_ = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
        oldHome_ = qgetenv("HOME");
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
    bool hadXdg_ = false;
};

TEST_P(DefaultRegistryPath, FollowsXdgConfigHome) {
    const PathCase& c = GetParam();
    if (c.xdg) {
        qputenv("XDG_CONFIG_HOME", c.xdg);
    } else {
        qunsetenv("XDG_CONFIG_HOME");
    }
    EXPECT_EQ(DefaultRegistryFilePath(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Env, DefaultRegistryPath,
    ::testing::Values(PathCase{"Unset", nullptr, "/home/op/.config/pistavo/HKEY_CURRENT_USER.reg"},
                      PathCase{"Empty", "", "/home/op/.config/pistavo/HKEY_CURRENT_USER.reg"},
                      PathCase{"Relative", "cfg", "/home/op/.config/pistavo/HKEY_CURRENT_USER.reg"},
                      PathCase{"Absolute", "/srv/cfg", "/srv/cfg/pistavo/HKEY_CURRENT_USER.reg"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(PortOverride, ReadsTextValuesOfThePortsSubKeyOnly) {
    FakeRegistry reg;
    EXPECT_EQ(ReadPortOverride(reg, "\\Software\\pistavo", 1), QString());
    auto ports = reg.OpenKey("\\Software\\pistavo\\Ports", true);
    ports->WriteValue("COM1", RegValue::String("/dev/serial/by-id/usb-FTDI-if00"));
    ports->WriteValue("COM3", RegValue::Dword(7));
    EXPECT_EQ(ReadPortOverride(reg, "\\Software\\pistavo", 1),
              QString("/dev/serial/by-id/usb-FTDI-if00"));
    EXPECT_EQ(ReadPortOverride(reg, "\\Software\\pistavo", 2), QString());
    EXPECT_EQ(ReadPortOverride(reg, "\\Software\\pistavo", 3), QString());
    EXPECT_EQ(ReadPortOverride(reg, "\\Software\\other", 1), QString());
}

}  // namespace
