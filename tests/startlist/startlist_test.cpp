#include "startlist/startlist.h"
#include "startlist/startlistcolumns.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

namespace {

QString DataFile(const char* name) {
    return QStringLiteral(PISTAVO_TEST_DATA "/") + QLatin1String(name);
}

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

TEST_P(StartListFile, GivesOneEntryPerLine) {
    const StartListRead read = ReadStartList(DataFile(GetParam().file));
    ASSERT_TRUE(read.ok) << read.error.toStdString();
    EXPECT_EQ(read.entries, GetParam().entries);
}

INSTANTIATE_TEST_SUITE_P(
    Files, StartListFile,
    ::testing::Values(
        FileCase{"CrLf", "crlf.txt", {"17\tTeam Rot", "18 Team Blau", "Team Gelb"}},
        FileCase{"LfLastLineWithoutEnd", "lf.txt", {"17\tTeam Rot", "18 Team Blau", "Team Gelb"}},
        FileCase{"Cr", "cr.txt", {"17\tTeam Rot", "18 Team Blau", "Team Gelb"}},
        FileCase{"MixedLineEnds", "mixed.txt", {"1 A", "2 B", "3 C", "4 D"}},
        FileCase{"EmptyLinesAndEmptyLast", "emptylines.txt", {"1 A", "", "3 C", ""}},
        FileCase{"NulEndsText", "nul.txt", {"1 A", "2 B"}}, FileCase{"EmptyFile", "empty.txt", {}},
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
    EXPECT_FALSE(device.ok);

    // Sparse: takes no room on the disk.
    const QString huge = dir.filePath(QStringLiteral("riesig.txt"));
    QFile file(huge);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(kMaxStartListBytes + 1));
    file.close();
    const StartListRead tooLarge = ReadStartList(huge);
    EXPECT_FALSE(tooLarge.ok);
    EXPECT_TRUE(tooLarge.error.contains(QStringLiteral("größer als 200 MB")))
        << tooLarge.error.toStdString();
}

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

TEST(EntryTextTop, RoundsTowardZero) {
    EXPECT_EQ(EntryTextTop(22, 19), 1);
    EXPECT_EQ(EntryTextTop(22, 22), 0);
    EXPECT_EQ(EntryTextTop(22, 25), -1);  // -1.5 toward zero
}

}  // namespace

namespace {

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
        participants.append(QStringList{p.number ? QString::number(*p.number) : QString(), p.name,
                                        p.className, p.car, p.club}
                                .join(u'|'));
    }
    EXPECT_EQ(participants, c.participants);
    // What the box shows of each entry is the name column alone.
    for (std::size_t i = 0; i < table.participants.size(); ++i) {
        EXPECT_EQ(SplitEntryText(table.boxEntries.at(static_cast<qsizetype>(i))).name,
                  table.participants[i].name);
    }
}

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
