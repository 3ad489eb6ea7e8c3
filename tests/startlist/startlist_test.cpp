/*
 * Checks the start-list reading path from file bytes to the entries in the box. ReadStartList
 * turns a file into one text per line. SplitEntryText splits one text into an optional start
 * number and a name. ReadStartListTable maps files with a column header onto box entries and
 * participant details. LoadStartList runs the whole path on odd bytes written to a temporary file.
 * Each parameterised suite pairs a case struct with a PrintTo overload and a name generator, so
 * listings show the case name. German error and notice texts are matched by substring, together
 * with the file path in native separators.
 */
#include "startlist/startlist.h"
#include "startlist/startlistcolumns.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <QStringEncoder>

#include <optional>
#include <ostream>

namespace {

// PISTAVO_TEST_DATA must expand to a string literal, because it is joined to "/" by
// adjacent-literal concatenation at compile time.
QString DataFile(const char* name) {
    return QStringLiteral(PISTAVO_TEST_DATA "/") + QLatin1String(name);
}

// One data file and the entries it must yield. gtest uses name as the case name, so each name must
// be unique and made only of letters, digits and underscores.
struct FileCase {
    const char* name;  // row name
    const char* file;
    QStringList entries;
};

// Shown in test listings by its name rather than as raw bytes.
void PrintTo(const FileCase& c, std::ostream* os) {
    *os << c.name;
}

class StartListFile : public ::testing::TestWithParam<FileCase> {};

// ASSERT ends the test when the read fails and prints its error, so the entries of a failed read
// are never compared.
TEST_P(StartListFile, GivesOneEntryPerLine) {
    const StartListRead read = ReadStartList(DataFile(GetParam().file));
    ASSERT_TRUE(read.ok) << read.error.toStdString();
    EXPECT_EQ(read.entries, GetParam().entries);
}

// CRLF, LF with no end on the last line, and bare CR all give the same three entries. An empty
// line in the middle and an empty last line stay as empty entries, while an empty file gives none.
// The encoding cases expect text that is not valid UTF-8 to be read as Windows-1252, and a UTF-8
// byte order mark to be dropped from the first entry.
INSTANTIATE_TEST_SUITE_P(
    Files, StartListFile,
    ::testing::Values(
        FileCase{"CrLf", "crlf.txt", {"17\tTeam Rot", "18 Team Blau", "Team Gelb"}},
        FileCase{"LfLastLineWithoutEnd", "lf.txt", {"17\tTeam Rot", "18 Team Blau", "Team Gelb"}},
        FileCase{"Cr", "cr.txt", {"17\tTeam Rot", "18 Team Blau", "Team Gelb"}},
        FileCase{"MixedLineEnds", "mixed.txt", {"1 A", "2 B", "3 C", "4 D"}},
        FileCase{"EmptyLinesAndEmptyLast", "emptylines.txt", {"1 A", "", "3 C", ""}},
        FileCase{"EmptyFile", "empty.txt", {}},
        FileCase{"Windows1252Umlauts",
                 "cp1252.txt",
                 {QStringLiteral("1\tMüller Ärger"), QStringLiteral("2\tStraße €")}},
        FileCase{"Utf8Umlauts", "utf8.txt", {QStringLiteral("1 Jörg"), QStringLiteral("2 Größe")}},
        // Windows-1252 bytes that form valid UTF-8 of another script ("ß’" is
        // DF 92, N'Ko in UTF-8); "Ã¤" (C3 A4) alone would read as "ä".
        FileCase{"Windows1252FormingUtf8OfAnotherScript",
                 "cp1252_like_utf8.txt",
                 {QStringLiteral("1\tStrauß’ Team"), QStringLiteral("2\tKÃ¤the")}},
        // Quotes, the euro, an emoji and a combining accent are ours to write.
        FileCase{"Utf8PunctuationAndSymbols",
                 "utf8_symbols.txt",
                 {QStringLiteral("1 Zoë „Blitz“ €"), QStringLiteral("2 Team \U0001F3C1"),
                  QStringLiteral("3 Joe\u0308l")}},
        FileCase{"Utf8ByteOrderMarkNotInFirstEntry",
                 "utf8bom.txt",
                 {QStringLiteral("7\tÖzil"), QStringLiteral("8\tÄrger")}}),
    [](const ::testing::TestParamInfo<FileCase>& info) { return std::string(info.param.name); });

// Every failed read must set ok to false, leave entries empty and name the path in native
// separators. The cases are a missing file, a directory, a device and a file one byte past the
// limit.
TEST(StartListFileErrors, NameTheFileInGerman) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString missing = dir.filePath(QStringLiteral("fehlt.txt"));

    const StartListRead notThere = ReadStartList(missing);
    EXPECT_FALSE(notThere.ok);
    EXPECT_TRUE(notThere.entries.isEmpty());
    EXPECT_TRUE(notThere.error.contains(QDir::toNativeSeparators(missing)));
    EXPECT_TRUE(notThere.error.contains(QStringLiteral("kann nicht geöffnet werden")));

    const StartListRead folder = ReadStartList(dir.path());
    EXPECT_FALSE(folder.ok);
    EXPECT_TRUE(folder.error.contains(QDir::toNativeSeparators(dir.path())));

    // A device never ends; it must be refused, not read until memory runs out.
    const StartListRead device = ReadStartList(QStringLiteral("/dev/zero"));
    // Only refusal is checked here, because the wording for a device is not pinned.
    EXPECT_FALSE(device.ok);

    // Sparse: takes no room on the disk.
    const QString huge = dir.filePath(QStringLiteral("riesig.txt"));
    QFile file(huge);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // kMaxStartListBytes + 1 is the smallest size that must be refused, and the message must give
    // the limit as 4 MB.
    ASSERT_TRUE(file.resize(kMaxStartListBytes + 1));
    file.close();
    const StartListRead tooLarge = ReadStartList(huge);
    EXPECT_FALSE(tooLarge.ok);
    EXPECT_TRUE(tooLarge.error.contains(QStringLiteral("größer als 4 MB")))
        << tooLarge.error.toStdString();
}

// number is nullopt where the text yields no start number, and entryName is the name part that
// must remain.
struct SplitCase {
    const char* name;
    QString text;
    std::optional<int> number;
    QString entryName;
};

void PrintTo(const SplitCase& c, std::ostream* os) {
    *os << c.name;
}

class SplitEntryRule : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitEntryRule, GivesNumberAndName) {
    const EntryParts parts = SplitEntryText(GetParam().text);
    EXPECT_EQ(parts.number, GetParam().number);
    EXPECT_EQ(parts.name, GetParam().entryName);
}

// A tab splits number from name before any space is considered. A first part that is not a whole
// number is still dropped, so "Team Rot" gives the name "Rot". A text with no separator is all
// name, even when it is digits. Numbers are clamped into 1 to 65535, so -5 gives 1 and 70000 gives
// 65535, while 0 gives no number at all. A leading plus is accepted. Blanks and control characters
// are trimmed from the name.
INSTANTIATE_TEST_SUITE_P(
    Texts, SplitEntryRule,
    ::testing::Values(
        SplitCase{"Tab", "17\tTeam Rot", 17, "Team Rot"},
        SplitCase{"Space", "17 Team Rot", 17, "Team Rot"},
        SplitCase{"TabBeforeSpaceWins", "Team 1\tRot", std::nullopt, "Rot"},
        SplitCase{"NoNumberOneSpace", "Team Rot", std::nullopt, "Rot"},
        SplitCase{"NoSeparatorIsName", "Anna", std::nullopt, "Anna"},
        SplitCase{"NumberAloneIsName", "23", std::nullopt, "23"},
        SplitCase{"NegativeToLowerBound", "-5 Minus", 1, "Minus"},
        SplitCase{"PlusSign", "+12 Plus", 12, "Plus"},
        SplitCase{"ZeroLeavesNumber", "0 Null", std::nullopt, "Null"},
        SplitCase{"AboveToUpperBound", "70000 Gross", 65535, "Gross"},
        SplitCase{"Beyond64BitsToUpperBound", "99999999999999999999999 Riesig", 65535, "Riesig"},
        SplitCase{"NotWholeNumber", "12a B", std::nullopt, "B"},
        SplitCase{"SignAlone", "- B", std::nullopt, "B"},
        SplitCase{"NameTrimmedOfBlanksAndControls", "5\t  Anna Berg \x01\r", 5, "Anna Berg"},
        SplitCase{"NumberThenSpaceOnly", "12 ", 12, ""}, SplitCase{"Empty", "", std::nullopt, ""}),
    [](const ::testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

// The expectations fit half the difference of the two arguments, cut toward zero. For example, 22
// and 19 give 1.5, hence 1.
TEST(EntryTextTop, RoundsTowardZero) {
    EXPECT_EQ(EntryTextTop(22, 19), 1);
    EXPECT_EQ(EntryTextTop(22, 22), 0);
    EXPECT_EQ(EntryTextTop(22, 25), -1);  // -1.5 toward zero
}

}  // namespace

namespace {

// header says whether the first line must be taken as column names. Each participant is flattened
// into a |-joined row, so a whole table compares as one string list.
struct TableCase {
    const char* name;
    const char* file;
    bool header;
    QStringList boxEntries;
    QStringList participants;  // "number|name|class|car|club", number empty when none
};

void PrintTo(const TableCase& c, std::ostream* os) {
    *os << c.name;
}

class StartListTableFile : public ::testing::TestWithParam<TableCase> {};

TEST_P(StartListTableFile, GivesNamesForTheBoxAndDetailsForTheResults) {
    const TableCase& c = GetParam();
    const StartListRead read = ReadStartList(DataFile(c.file));
    ASSERT_TRUE(read.ok) << read.error.toStdString();
    const StartListTable table = ReadStartListTable(read.entries);
    EXPECT_EQ(table.hasHeader, c.header);
    EXPECT_EQ(table.boxEntries, c.boxEntries);
    QStringList participants;
    for (const StartListParticipant& p : table.participants) {
        // A missing number becomes an empty first field, so "|Name|||" means a participant with a
        // name only.
        participants.append(QStringList{p.number ? QString::number(*p.number) : QString(), p.name,
                                        p.className, p.car, p.club}
                                .join(u'|'));
    }
    EXPECT_EQ(participants, c.participants);
    // What the box shows of each entry is the name column alone.
    for (std::size_t i = 0; i < table.participants.size(); ++i) {
        // boxEntries is indexed by participant position, so this relies on one box entry per
        // participant, in the same order.
        EXPECT_EQ(SplitEntryText(table.boxEntries.at(static_cast<qsizetype>(i))).name,
                  table.participants[i].name);
    }
}

// A header is recognised with tab or semicolon separators, in any column order and letter case,
// and unknown columns are skipped. A first line that could be a name is not a header: one with a
// space, one with a number, or one with only one known column. Under a header, the box entries are
// rebuilt as number, tab and name, with nothing before the tab when there is no number. An empty
// line gives an empty entry and an all-empty participant.
INSTANTIATE_TEST_SUITE_P(
    Files, StartListTableFile,
    ::testing::Values(TableCase{"TabHeader",
                                "header_tab.txt",
                                true,
                                {"7\tAnna Berg", "8\tBen Kurz"},
                                {"7|Anna Berg|A|Golf GTI|MSC Nord", "8|Ben Kurz|B||"}},
                      TableCase{"SemicolonHeaderFromASpreadsheet",
                                "header_semicolon.csv",
                                true,
                                {QStringLiteral("12\tMüller; Hans"), "\tOhne Nummer", ""},
                                {QStringLiteral("12|Müller; Hans|A||MSC \"Nord\""),
                                 "|Ohne Nummer|B||", "||||"}},
                      TableCase{"HeaderInOtherOrderAndCaseWithUnknownColumn",
                                "header_other_order.txt",
                                true,
                                {QStringLiteral("\tClara Kühn")},
                                {QStringLiteral("|Clara Kühn|A||")}},
                      TableCase{"NameThatLooksLikeAHeaderWithSpace",
                                "header_with_space.txt",
                                false,
                                {"Nr Name", "1\tName"},
                                {"|Name|||", "1|Name|||"}},
                      TableCase{"NameThatLooksLikeAHeaderWithNumber",
                                "header_with_number.txt",
                                false,
                                {"17;Name;Klasse", "18;Nr;Name"},
                                {"|17;Name;Klasse|||", "|18;Nr;Name|||"}},
                      TableCase{"OnlyOneKnownColumn",
                                "header_one_column.txt",
                                false,
                                {"Name\tVorname", "5\tEva"},
                                {"|Vorname|||", "5|Eva|||"}},
                      TableCase{"PlainListUnchanged",
                                "crlf.txt",
                                false,
                                {"17\tTeam Rot", "18 Team Blau", "Team Gelb"},
                                {"17|Team Rot|||", "18|Team Blau|||", "|Gelb|||"}}),
    [](const ::testing::TestParamInfo<TableCase>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// Odd and hostile files through the reading path of the start-list button:
// each is read (with what the box lists), read with a notice for the
// operator, or refused with a German reason; none takes longer than a moment.
struct HostileCase {
    const char* name;
    // Written to the file unchanged, so a case may hold NULs and any encoding.
    QByteArray bytes;
    // True cases may still carry a notice for the operator in message.
    bool ok;
    QStringList boxEntries;  // when ok
    QString message;         // part of the error, or of the notice when ok (empty: none)
};

void PrintTo(const HostileCase& c, std::ostream* os) {
    *os << c.name;
}

// WriteBom makes the encoder put the two-byte byte order mark first. Cases that need a file
// without it cut the mark off with mid(2).
QByteArray Utf16(const QString& text, QStringConverter::Encoding encoding) {
    QStringEncoder encoder(encoding, QStringConverter::Flag::WriteBom);
    return encoder(text);
}

// Bytes of a literal, NULs included.
template <std::size_t N>
QByteArray Bytes(const char (&text)[N]) {
    // N counts the literal's closing NUL, so N - 1 keeps embedded NULs but drops the terminator.
    return QByteArray(text, N - 1);
}

// Repeats line count times with no separator added, so line must carry its own line end.
QByteArray Lines(int count, const QByteArray& line) {
    QByteArray bytes;
    for (int i = 0; i < count; ++i) {
        bytes += line;
    }
    return bytes;
}

// The refusal text shared by binary files and files dense with control characters.
const QString kNoText = QStringLiteral("keine Textdatei");

class HostileStartList : public ::testing::TestWithParam<HostileCase> {};

// Each case writes its bytes to a fresh temporary file, so the loader sees a real path. A refused
// file must put nothing into the box and must name that path.
TEST_P(HostileStartList, IsReadOrRefusedWithAReason) {
    const HostileCase& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("liste.txt"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A short write would test other bytes than the case names, so it stops the test.
    ASSERT_EQ(file.write(c.bytes), c.bytes.size());
    file.close();

    const StartListLoad load = LoadStartList(path);

    // ok is asserted first, because the checks that follow differ for refused and accepted files.
    ASSERT_EQ(load.ok, c.ok) << load.error.toStdString();
    if (!c.ok) {
        EXPECT_TRUE(load.error.contains(c.message)) << load.error.toStdString();
        EXPECT_TRUE(load.error.contains(QDir::toNativeSeparators(path)));
        EXPECT_TRUE(load.table.boxEntries.isEmpty());
        return;
    }
    EXPECT_EQ(load.table.boxEntries, c.boxEntries);
    // An empty message in an accepted case demands no notice at all, not merely any notice.
    if (c.message.isEmpty()) {
        EXPECT_TRUE(load.notice.isEmpty()) << load.notice.toStdString();
    } else {
        EXPECT_TRUE(load.notice.contains(c.message)) << load.notice.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, HostileStartList,
    ::testing::Values(
        HostileCase{"Utf16LittleEndianWithMark",
                    Utf16(QStringLiteral("1\tJörg\r\n2 Anna Berg\r\n"), QStringConverter::Utf16LE),
                    true,
                    {QStringLiteral("1\tJörg"), "2 Anna Berg"},
                    {}},
        HostileCase{"Utf16BigEndianWithMark",
                    Utf16(QStringLiteral("3 Größe\n"), QStringConverter::Utf16BE),
                    true,
                    {QStringLiteral("3 Größe")},
                    {}},
        HostileCase{"Utf16WithoutMark",
                    Utf16(QStringLiteral("1 Anna\r\n"), QStringConverter::Utf16LE).mid(2),
                    false,
                    {},
                    QStringLiteral("Nullbytes")},
        HostileCase{"Utf16CutInHalf",
                    Utf16(QStringLiteral("1 Anna"), QStringConverter::Utf16LE).chopped(1),
                    false,
                    {},
                    QStringLiteral("kein gültiger UTF-16-Text")},
        HostileCase{"Utf16LoneSurrogate",
                    Bytes("\xFF\xFE"
                          "1\0 \0\0\xD8"
                          "A\0"),
                    false,
                    {},
                    QStringLiteral("kein gültiger UTF-16-Text")},
        HostileCase{"NulByteInsideALine",
                    Bytes("1 A\r\n2 B\0\r\n3 C\r\n"),
                    false,
                    {},
                    QStringLiteral("Nullbytes")},
        HostileCase{
            "PictureFile", Bytes("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10"), false, {}, kNoText},
        HostileCase{"ControlCharactersWithoutNul",
                    Lines(20,
                          "\x01\x02\x03\x04\x05\x06\x07\x08"
                          "Ab"),
                    false,
                    {},
                    kNoText},
        HostileCase{"TabLineUnderSemicolonHeader",
                    "Nr;Name;Klasse\r\n7;Anna Berg;A\r\n8\tBen Kurz\r\n9 Clara Kühn\r\n",
                    true,
                    {"7\tAnna Berg", "8\tBen Kurz", QStringLiteral("9\tClara Kühn")},
                    {}},
        HostileCase{"NameOnlyLineUnderHeaderKeepsItsWords",
                    "Name;Klasse\r\nAnna Berg\r\n",
                    true,
                    {"\tAnna Berg"},
                    {}},
        HostileCase{"CommaSeparatedWithHeader",
                    "Nr,Name,Klasse,Fahrzeug\r\n5,Anna Berg,A,Golf GTI\r\n6,\"Kurz, Ben\",B,\r\n",
                    true,
                    {"5\tAnna Berg", "6\tKurz, Ben"},
                    {}},
        HostileCase{"CommaSeparatedWithUnknownHeader",
                    "Startnr,Fahrer,Klasse\r\n5 Anna Berg\r\n",
                    true,
                    {"Startnr,Fahrer,Klasse", "5 Anna Berg"},
                    QStringLiteral("Zeile 1 sieht aus wie eine Kopfzeile")},
        HostileCase{"NameWithCommasIsNoHeader",
                    "Müller, Hans\r\n5 Anna Berg\r\n",
                    true,
                    {QStringLiteral("Müller, Hans"), "5 Anna Berg"},
                    {}},
        HostileCase{"DuplicateStartNumbers",
                    "1 Anna\r\n2 Ben\r\n1 Clara\r\n2\tDora\r\n",
                    true,
                    {"1 Anna", "2 Ben", "1 Clara", "2\tDora"},
                    QStringLiteral("Die Startnummer 1 steht mehrfach in der Liste (Zeilen 1, 3).\n"
                                   "Die Startnummer 2 steht mehrfach in der Liste (Zeilen 2, 4).")},
        HostileCase{"DuplicateInColumns",
                    "Nr;Name\r\n4;Anna\r\n4;Ben\r\n",
                    true,
                    {"4\tAnna", "4\tBen"},
                    QStringLiteral("Die Startnummer 4 steht mehrfach in der Liste (Zeilen 2, 3).")},
        HostileCase{"NumberAboveRange",
                    "65535 Letzter\r\n65536 Zu gross\r\n",
                    true,
                    {"65535 Letzter", "65536 Zu gross"},
                    QStringLiteral("Zeile 2: Die Startnummer 65536 liegt nicht zwischen 1 und "
                                   "65535; beim Auswählen gilt 65535.")},
        HostileCase{"NegativeNumber",
                    "-5 Minus\r\n0 Null\r\n",
                    true,
                    {"-5 Minus", "0 Null"},
                    QStringLiteral("Zeile 1: Die Startnummer -5 liegt nicht zwischen 1 und 65535")},
        HostileCase{"ManyFindingsAreShortened", Lines(30, "99999 X\n"), true,
                    QStringList(30, QStringLiteral("99999 X")),
                    QStringLiteral("… und 20 weitere.")},
        HostileCase{"LineTooLong",
                    "1 Anna\r\n" + QByteArray(1001, 'x') + "\r\n",
                    false,
                    {},
                    QStringLiteral("Zeile 2 ist länger als 1000 Zeichen")},
        HostileCase{"NameTooLong",
                    "1 Anna\r\n2 " + QByteArray(101, 'x') + "\r\n",
                    false,
                    {},
                    QStringLiteral("Zeile 2: Der Name ist länger als 100 Zeichen")},
        HostileCase{"LongestNameTaken",
                    "2 " + QByteArray(100, 'x') + "\r\n",
                    true,
                    {"2 " + QString(100, u'x')},
                    {}},
        HostileCase{"TooManyLines",
                    Lines(10001, "1 A\n"),
                    false,
                    {},
                    QStringLiteral("mehr als 10000 Zeilen")},
        HostileCase{"AMillionLines",
                    Lines(1000000, "1 A\n"),
                    false,
                    {},
                    QStringLiteral("mehr als 10000 Zeilen")},
        HostileCase{"TenMegabyteName",
                    "1 " + QByteArray(10 * 1024 * 1024, 'x'),
                    false,
                    {},
                    QStringLiteral("größer als 4 MB")}),
    [](const ::testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.name); });

}  // namespace
