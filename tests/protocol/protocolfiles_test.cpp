#include "protocol/protocolfiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

#include <sys/resource.h>
#include <csignal>

namespace {

ProtocolRow R(const char* a, const char* b = "", const char* c = "") {
    return {QString::fromUtf8(a), QString::fromUtf8(b), QString::fromUtf8(c)};
}

QString Nbsp() {
    return QString(QChar(0xA0));
}

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A small protocol: one run with an empty middle cell and a name holding ";".
ProtocolStore SampleStore() {
    ProtocolStore store;
    store.Append(R(" Nr.:", "7", "Mayer; Hans"));
    store.Append(R("Start:", "9:05.07"));
    store.Append(R("50", "", "58,1"));
    store.Append(R("Stopp:", "006,20", "say \"hi\""));
    store.Append(R("-"));
    return store;
}

TEST(ProtocolWriters, TabTextWritesABlankForEmptyCellsAndEndsWithTab) {
    const QString text = ProtocolTabText(SampleStore());
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 7);  // six rows, then what follows the last CR LF
    EXPECT_EQ(lines[0], Nbsp() + "\tZeit\tKm/h\t");
    EXPECT_EQ(lines[2], "Start:\t9:05.07\t \t");
    EXPECT_EQ(lines[5], "-\t \t \t");
    EXPECT_EQ(lines[6], "");
}

TEST(ProtocolWriters, SemicolonTextQuotesOnlyCellsWithSemicolonOrQuote) {
    const QStringList lines = ProtocolSemicolonText(SampleStore()).split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 7);
    EXPECT_EQ(lines[0], Nbsp() + ";Zeit;Km/h");
    EXPECT_EQ(lines[1], " Nr.:;7;\"Mayer; Hans\"");
    EXPECT_EQ(lines[2], "Start:;9:05.07;");
    EXPECT_EQ(lines[4], "Stopp:;006,20;\"say \"\"hi\"\"\"");
    EXPECT_EQ(lines[5], "-;;");
}

TEST(ProtocolWriters, ClipboardTextWrapsSemicolonCellsWithoutDoublingQuotes) {
    ProtocolStore store;
    store.Append(R(" Nr.:", "7", "A;B"));
    store.Append(R("x \"y\"", "a\tb", " "));
    EXPECT_EQ(ProtocolClipboardText(store),
              Nbsp() + "\tZeit\tKm/h\r\n" + " Nr.:\t7\t\"A;B\"\r\n" + "x \"y\"\ta\tb\t \r\n");
}

struct LoadCase {
    const char* name;
    const char* file;
    std::vector<ProtocolRow> rows;
};

// Shown in test listings by its name rather than as raw bytes.
void PrintTo(const LoadCase& c, std::ostream* os) {
    *os << c.name;
}

class ProtocolLoader : public ::testing::TestWithParam<LoadCase> {};

TEST_P(ProtocolLoader, ReadsEveryLineRule) {
    const LoadCase& c = GetParam();
    const auto rows = ReadProtocolFile(QStringLiteral(PISTAVO_TEST_DATA "/") + c.file);
    ASSERT_TRUE(rows.has_value());
    EXPECT_EQ(*rows, c.rows);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, ProtocolLoader,
    ::testing::Values(
        LoadCase{"LfAndCrLfEndLines", "line_ends.txt", {R("a", "b", "c"), R("d", "e", "f")}},
        LoadCase{"LoneCrIsDropped", "lone_cr.csv", {R("ab", "c")}},
        LoadCase{"CtrlZEndsTheFile", "ctrl_z.csv", {R("a", "b")}},
        LoadCase{"DotLinesAreSkipped", "dot_lines.csv", {R("a", "b", "c")}},
        LoadCase{"SeparatorRunIsOneBreak", "separator_run.csv", {R("a", "b")}},
        LoadCase{"LeadingSeparatorOpensBlankField", "leading_separator.csv", {R(" ", "a", "b")}},
        LoadCase{"TabAnywhereChoosesTab", "tab_wins.txt", {R("a;b", "c")}},
        LoadCase{"FieldsBeyondThreeDropped", "extra_fields.csv", {R("1", "2", "3")}},
        LoadCase{"EmptyLineLeavesEmptyRow", "empty_line.csv", {R("a", "b"), R(""), R("c")}},
        LoadCase{"QuotedFieldsKeepSemicolonAndQuotes",
                 "quoted.csv",
                 {R("Mayer; Hans", "say \"hi\"", "x")}},
        LoadCase{"Utf8WithByteOrderMark", "utf8_bom.csv", {R("Zoë", "Łódź")}},
        LoadCase{"Windows1252", "cp1252.csv", {R("Müller", "€")}},
        LoadCase{"SavedTabHeaderAndBlanks", "tab_saved.txt", {ProtocolHeader(), R("-", " ", " ")}},
        LoadCase{"LastLineWithoutLineEnd", "no_final_line_end.csv", {R("a", "b")}},
        LoadCase{"EmptyFileHasNoRows", "empty_file.txt", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProtocolLoader, ReadsALineOfAnyLength) {
    const QString longCell(300000, QLatin1Char('x'));
    const auto rows = ParseProtocolText(QStringLiteral("a;") + longCell + QStringLiteral(";b\r\n"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][1].size(), longCell.size());
    EXPECT_EQ(rows[0][2], "b");
}

TEST(ProtocolLoader, MissingFileIsNoProtocol) {
    EXPECT_FALSE(ReadProtocolFile(QStringLiteral(PISTAVO_TEST_DATA "/no_such_file.txt")));
}

TEST(ProtocolFiles, RoundTripsInBothFormats) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const ProtocolStore store = SampleStore();

    const QString tab = dir.filePath("p.txt");
    ASSERT_TRUE(WriteTextFileAtomic(tab, ProtocolTabText(store)));
    const auto tabRows = ReadProtocolFile(tab);
    ASSERT_TRUE(tabRows);
    // The header comes back as the first data row; empty cells as blanks.
    EXPECT_EQ(*tabRows,
              (std::vector<ProtocolRow>{ProtocolHeader(), R(" Nr.:", "7", "Mayer; Hans"),
                                        R("Start:", "9:05.07", " "), R("50", " ", "58,1"),
                                        R("Stopp:", "006,20", "say \"hi\""), R("-", " ", " ")}));

    const QString csv = dir.filePath("p.csv");
    ASSERT_TRUE(WriteTextFileAtomic(csv, ProtocolSemicolonText(store)));
    const auto csvRows = ReadProtocolFile(csv);
    ASSERT_TRUE(csvRows);
    // Quoted cells survive whole; an empty middle cell is lost, so the third
    // cell moves left, as the format has always read.
    EXPECT_EQ(*csvRows, (std::vector<ProtocolRow>{ProtocolHeader(), R(" Nr.:", "7", "Mayer; Hans"),
                                                  R("Start:", "9:05.07"), R("50", "58,1"),
                                                  R("Stopp:", "006,20", "say \"hi\""), R("-")}));
}

TEST(ProtocolFiles, WritesWindows1252OrUtf8WithBomWithCrLf) {
    QTemporaryDir dir;
    ProtocolStore store;
    store.Append(R("Müller"));
    const QString path = dir.filePath("a.txt");
    ASSERT_TRUE(WriteTextFileAtomic(path, ProtocolTabText(store)));
    EXPECT_EQ(ReadAll(path), QByteArray("\xA0\tZeit\tKm/h\t\r\nM\xFCller\t \t \t\r\n"));

    store.Append(R("Łódź"));
    ASSERT_TRUE(WriteTextFileAtomic(path, ProtocolTabText(store)));
    EXPECT_TRUE(ReadAll(path).startsWith("\xEF\xBB\xBF"));
    EXPECT_EQ(ReadProtocolFile(path)->at(2)[0], QString::fromUtf8("Łódź"));
}

TEST(ProtocolFiles, ReplacesAnExistingFileWithoutLeftovers) {
    QTemporaryDir dir;
    const QString path = dir.filePath("p.txt");
    WriteAll(path, QByteArray(5000, 'o'));
    ASSERT_TRUE(WriteTextFileAtomic(path, QStringLiteral("new\r\n")));
    EXPECT_EQ(ReadAll(path), "new\r\n");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"p.txt"});
}

TEST(ProtocolFiles, SaveIntoReadOnlyFolderFailsAndKeepsOldFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("p.txt");
    WriteAll(path, "old\r\n");
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    if (QFileInfo(dir.path()).isWritable()) {
        QFile::setPermissions(
            dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        GTEST_SKIP() << "folder permissions do not bind this user (root)";
    }
    EXPECT_FALSE(WriteTextFileAtomic(path, ProtocolTabText(SampleStore())));
    QFile::setPermissions(dir.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(ReadAll(path), "old\r\n");
}

// A write that fails halfway (file size limit) reports and keeps the old
// file; this holds for any user, root included.
TEST(ProtocolFiles, WriteErrorHalfwayFailsAndKeepsOldFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("p.txt");
    WriteAll(path, "old\r\n");
    ProtocolStore store;
    for (int i = 0; i < 200; ++i) {
        store.Append(R("Stopp:", "006,20", "058,06"));
    }
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = WriteTextFileAtomic(path, ProtocolTabText(store));
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(written) << ReadAll(path).size();
    EXPECT_EQ(ReadAll(path), "old\r\n");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"p.txt"});
}

}  // namespace
