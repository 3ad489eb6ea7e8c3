#include "protocol/protocolfiles.h"

#include "platform/base/textcodec.h"
#include "protocol/protocoltext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <vector>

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
        // No header line to tell the encoding, and bytes that form UTF-8 of
        // another script: Windows-1252.
        LoadCase{"Windows1252FormingUtf8",
                 "cp1252_like_utf8.csv",
                 {R(" Nr.:", "1", "Strauß’ Team"), R("Start:", "9:05:07")}},
        LoadCase{"SavedTabHeaderIsNoDataRow", "tab_saved.txt", {R("-", " ", " ")}},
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

// Loading into the grid reads most lines in a pass of its own: every line
// of up to four pieces that the line rules care about, alone and after
// other starts, gives the rows the general reader gives, in both encodings,
// with either line end and without one at the end.
TEST(ProtocolLoader, GridLoadReadsEveryShortLineAsTheReader) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("lines.txt"));
    for (const bool utf8 : {false, true}) {
        const std::vector<QByteArray> pieces = {
            "a", "\t", ";", "\"", "\r", ".", " ", utf8 ? "\xC3\xA4" : "\xE4", "\x01"};
        std::vector<QByteArray> lines = {QByteArray()};
        for (std::size_t from = 0, length = 0; length < 4; ++length) {
            const std::size_t to = lines.size();
            for (std::size_t i = from; i < to; ++i) {
                for (const QByteArray& piece : pieces) {
                    lines.push_back(lines[i] + piece);
                }
            }
            from = to;
        }
        // Starts that make the line longer than one or four pieces of
        // sixteen bytes, and starts with fields of their own.
        const std::vector<QByteArray> starts = {
            "", "0123456789abcdefghij", QByteArray(70, 'x'), "x;;y;", "\tx\t", "x;y;", "x\ty\t"};
        for (const QByteArray& start : starts) {
            for (const QByteArray& end : {QByteArray("\n"), QByteArray("\r\n")}) {
                SCOPED_TRACE(std::string(utf8 ? "UTF-8" : "Windows-1252") + ", start \"" +
                             start.toStdString() + "\", " + (end.size() == 1 ? "LF" : "CR LF"));
                QByteArray bytes = utf8 ? "\xEF\xBB\xBF" : "";
                for (const QByteArray& line : lines) {
                    bytes += start + line + end;
                }
                bytes += "x;y";
                WriteAll(path, bytes);
                const auto want = ReadProtocolFile(path);
                auto packed = ReadPackedProtocolFile(path);
                ASSERT_TRUE(want && packed);
                ProtocolStore store;
                static_cast<void>(store.ReplaceDataRows(std::move(*packed)));
                ASSERT_EQ(static_cast<std::size_t>(store.RowCount() - 1), want->size());
                for (std::size_t r = 0; r < want->size(); ++r) {
                    ASSERT_EQ(store.Row(static_cast<int>(r) + 1), (*want)[r]) << "row " << r;
                }
            }
        }
    }
}

// The grid keeps a load's rows in a few large blocks of text: at the
// loader's line limit, with a cell longer than a block among them, every
// cell comes back exactly.
TEST(ProtocolLoader, GridLoadAtTheLineLimitKeepsEveryCell) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("limit.txt"));
    // The longest line a file may hold: "a", TAB, the cell, TAB, "b".
    const QByteArray longCell(kMaxProtocolLineBytes - 4, 'L');
    const auto expected = [&](qint64 i) -> ProtocolRow {
        if (i == 1000000) {
            return {QStringLiteral("a"), QString::fromLatin1(longCell), QStringLiteral("b")};
        }
        if (i % 3 == 0) {
            return {QString::number(i), {}, {}};
        }
        return {QString::number(i), QStringLiteral("Zeit"),
                QString(static_cast<int>(i % 5) + 1, QLatin1Char('x'))};
    };
    {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        QByteArray chunk;
        for (qint64 i = 0; i < kMaxProtocolFileRows; ++i) {
            const ProtocolRow row = expected(i);
            chunk += row[0].toLatin1();
            for (int c = 1; c < 3; ++c) {
                if (!row[static_cast<std::size_t>(c)].isEmpty()) {
                    chunk += '\t' + row[static_cast<std::size_t>(c)].toLatin1();
                }
            }
            chunk += "\r\n";
            if (chunk.size() > (1 << 20)) {
                out.write(chunk);
                chunk.clear();
            }
        }
        out.write(chunk);
    }
    auto packed = ReadPackedProtocolFile(path);
    ASSERT_TRUE(packed.has_value());
    ProtocolStore store;
    static_cast<void>(store.ReplaceDataRows(std::move(*packed)));
    ASSERT_EQ(store.RowCount() - 1, kMaxProtocolFileRows);
    for (qint64 i = 0; i < kMaxProtocolFileRows; ++i) {
        const ProtocolRow row = expected(i);
        for (int c = 0; c < ProtocolStore::kColumns; ++c) {
            // Stops at the first wrong cell rather than listing two million.
            ASSERT_EQ(store.CellView(c, static_cast<int>(i) + 1), row[static_cast<std::size_t>(c)])
                << "row " << i << ", cell " << c;
        }
    }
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
    // The header stays the grid's own; empty cells come back as blanks.
    EXPECT_EQ(*tabRows,
              (std::vector<ProtocolRow>{R(" Nr.:", "7", "Mayer; Hans"), R("Start:", "9:05.07", " "),
                                        R("50", " ", "58,1"), R("Stopp:", "006,20", "say \"hi\""),
                                        R("-", " ", " ")}));

    const QString csv = dir.filePath("p.csv");
    ASSERT_TRUE(WriteTextFileAtomic(csv, ProtocolSemicolonText(store)));
    const auto csvRows = ReadProtocolFile(csv);
    ASSERT_TRUE(csvRows);
    // Quoted cells survive whole; an empty middle cell is lost, so the third
    // cell moves left, as the format has always read.
    EXPECT_EQ(*csvRows, (std::vector<ProtocolRow>{R(" Nr.:", "7", "Mayer; Hans"),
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
    EXPECT_EQ(ReadProtocolFile(path)->at(1)[0], QString::fromUtf8("Łódź"));
}

// The one-pass writer of the file bytes gives what encoding the text gives,
// also for cells that take the most room (all quotes, all semicolons), for
// characters with a Windows-1252 byte of another value (the euro sign) and
// for text that needs UTF-8.
TEST(ProtocolFiles, FileBytesAreTheEncodedText) {
    struct Case {
        const char* name;
        std::vector<ProtocolRow> rows;
    };
    const std::vector<Case> cases = {
        {"sample", {R(" Nr.:", "7", "Mayer; Hans"), R("Stopp:", "006,20", "say \"hi\"")}},
        {"most room", {R("\"\"\"\"", ";;;;", "\""), R(";", "\";\"", "")}},
        {"empty rows", {R(""), R(""), R("-")}},
        {"euro and umlauts", {R("5 €", "Müller", "Straße")}},
        {"needs UTF-8", {R("Łódź", "\"x\"", ";")}},
        // Rows written in one piece, eight characters at a time, with what
        // must leave that way at each place: past the eighth character, in
        // the last few, in each cell.
        {"plain rows long and short",
         {R("Teilnehmer Nummer 12345", "abcdefghijklmnop", "x"), R("a", "b", "c"),
          R("abcdefgh", "ijklmnop", "qrstuvwx")}},
        {"specials past the eighth character",
         {R("abcdefghij;k", "x", "y"), R("a", "0123456789\"", "z"), R("a", "b", "0123456789ab;"),
          R("abcdefghé", "x", "y"), R("a", "b", "0123456789€")}},
        {"beyond Latin-1 far into a row", {R("abcdefghijklmnop", "qrstuvwx", "中")}},
        {"null in a cell",
         {ProtocolRow{QStringLiteral("ab"), QString(QChar(0)), QStringLiteral("c")},
          ProtocolRow{QStringLiteral("abcdefghij") + QChar(0) + QStringLiteral("k"),
                      QStringLiteral("x"), QStringLiteral("y")},
          ProtocolRow{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c") + QChar(0)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProtocolStore store;
        for (const ProtocolRow& row : c.rows) {
            store.Append(row);
        }
        EXPECT_EQ(ProtocolFileBytes(store, ProtocolFormat::Tab),
                  platform::EncodeFileText(ProtocolTabText(store)));
        EXPECT_EQ(ProtocolFileBytes(store, ProtocolFormat::Semicolon),
                  platform::EncodeFileText(ProtocolSemicolonText(store)));
    }
}

TEST(ProtocolFiles, ReplacesAnExistingFileWithoutLeftovers) {
    QTemporaryDir dir;
    const QString path = dir.filePath("p.txt");
    WriteAll(path, QByteArray(5000, 'o'));
    ASSERT_TRUE(WriteTextFileAtomic(path, QStringLiteral("new\r\n")));
    EXPECT_EQ(ReadAll(path), "new\r\n");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"p.txt"});
}

// A save killed half-way leaves its temporary file; the next save into the
// folder removes it, and only such files: not another program's file of a
// similar name, not one a running save holds, not one behind a link.
TEST(ProtocolFiles, TheNextSaveRemovesWhatAKilledSaveLeft) {
    QTemporaryDir dir;
    const auto path = [&](const char* name) { return dir.filePath(QString::fromUtf8(name)); };
    const QByteArray head = "\xA0\tZeit\tKm/h\t\r\n Nr.:\t7\tAnna\t\r\nSta";
    WriteAll(path("2026-05-01-09-05.txt.a1B2c3.tmp"), head);
    WriteAll(path("lauf.csv.Zz9Yy8.tmp"), "\xA0;Zeit;Km/h\r\n-;;\r\n");
    WriteAll(path("lauf.csv.Qq1Ww2.tmp"), "\xEF\xBB\xBF\xC2\xA0;Ze");
    WriteAll(path("leer.txt.e5R6t7.tmp"), "");
    WriteAll(path("bericht.odt.x1Y2z3.tmp"), "PK\x03\x04 someone else's");
    WriteAll(path("notiz.tmp"), "\xA0\tZeit\tKm/h\t\r\n");
    WriteAll(path("laufend.txt.k8L9m0.tmp"), head);
    ASSERT_EQ(::symlink(qPrintable(path("2026-05-01-09-05.txt.a1B2c3.tmp")),
                        qPrintable(path("link.txt.s1S2s3.tmp"))),
              0);
    // A save under way holds its temporary file's lock.
    const int running = ::open(qPrintable(path("laufend.txt.k8L9m0.tmp")), O_RDONLY);
    ASSERT_GE(running, 0);
    ASSERT_EQ(::flock(running, LOCK_EX), 0);

    ProtocolStore store;
    store.Append(R(" Nr.:", "8", "Ben"));
    ASSERT_TRUE(WriteProtocolFile(path("neu.txt"), store, ProtocolFormat::Tab));
    ::close(running);

    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name),
              (QStringList{"bericht.odt.x1Y2z3.tmp", "laufend.txt.k8L9m0.tmp",
                           "link.txt.s1S2s3.tmp", "neu.txt", "notiz.tmp"}));
    // Once its save has ended, the next one removes it too.
    EXPECT_EQ(RemoveInterruptedProtocolSaves(dir.path()), 1);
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

// A full disk, as a small file-size limit in a child process gives it: the
// save reports the system's reason instead of the program dying of SIGXFSZ,
// keeps the old file and leaves no temporary file. The child keeps the
// default signal handling, as the program has it.
TEST(ProtocolFiles, SaveBeyondTheFileSizeLimitIsReportedNotFatal) {
    QTemporaryDir dir;
    const QString path = dir.filePath("p.txt");
    WriteAll(path, "old\r\n");
    ProtocolStore store;
    for (int i = 0; i < 200; ++i) {
        store.Append(R("Stopp:", "006,20", "058,06"));
    }
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipeFds[0]);
        std::signal(SIGXFSZ, SIG_DFL);
        rlimit small{1024, 1024};
        ::setrlimit(RLIMIT_FSIZE, &small);
        QString reason;
        const bool written = WriteProtocolFile(path, store, ProtocolFormat::Tab, &reason);
        const QByteArray message = reason.toUtf8();
        ::write(pipeFds[1], message.constData(), static_cast<std::size_t>(message.size()));
        ::_exit(written ? 1 : 0);
    }
    ::close(pipeFds[1]);
    QByteArray message;
    char buffer[256];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) {
        message.append(buffer, n);
    }
    ::close(pipeFds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the save must fail";
    EXPECT_EQ(QString::fromUtf8(message), QString::fromUtf8("Datei zu groß"));
    EXPECT_EQ(ReadAll(path), "old\r\n");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"p.txt"});
}

TEST(ProtocolFiles, ReadOnlyFileIsReportedNotReplaced) {
    QTemporaryDir dir;
    const QString path = dir.filePath("p.txt");
    WriteAll(path, "old\r\n");
    QFile::setPermissions(path, QFileDevice::ReadOwner);
    QString reason;
    EXPECT_FALSE(WriteProtocolFile(path, SampleStore(), ProtocolFormat::Tab, &reason));
    EXPECT_EQ(reason, "Keine Berechtigung");
    EXPECT_EQ(ReadAll(path), "old\r\n");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"p.txt"});
}

TEST(ProtocolFiles, SaveThroughASymlinkWritesItsTarget) {
    QTemporaryDir dir;
    const QString real = dir.filePath("real.txt");
    WriteAll(real, "old\r\n");
    ASSERT_TRUE(QFile::link("real.txt", dir.filePath("link.txt")));
    ASSERT_TRUE(WriteProtocolFile(dir.filePath("link.txt"), SampleStore(), ProtocolFormat::Tab));
    EXPECT_TRUE(QFileInfo(dir.filePath("link.txt")).isSymLink());
    EXPECT_EQ(ReadAll(real), ProtocolFileBytes(SampleStore(), ProtocolFormat::Tab));
}

// ---- loading what was saved, and what was not ----

struct BytesCase {
    const char* name;
    QByteArray bytes;
    std::vector<ProtocolRow> rows;
};

// Shown in test listings by its name rather than as raw bytes.
void PrintTo(const BytesCase& c, std::ostream* os) {
    *os << c.name;
}

class ProtocolBytes : public ::testing::TestWithParam<BytesCase> {};

TEST_P(ProtocolBytes, ReadAsTheWriterWroteThem) {
    EXPECT_EQ(ParseProtocolBytes(GetParam().bytes), GetParam().rows);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ProtocolBytes,
    ::testing::Values(
        BytesCase{
            "TabHeaderFirstIsDropped", "\xA0\tZeit\tKm/h\t\r\n-\t \t \t\r\n", {R("-", " ", " ")}},
        BytesCase{"SemicolonHeaderFirstIsDropped", "\xA0;Zeit;Km/h\r\n-;;\r\n", {R("-")}},
        BytesCase{"Utf8HeaderFirstIsDropped", "\xEF\xBB\xBF\xC2\xA0;Zeit;Km/h\r\nx\r\n", {R("x")}},
        BytesCase{"HeaderLaterIsARow", "a\r\n\xA0;Zeit;Km/h\r\n", {R("a"), ProtocolHeader()}},
        BytesCase{"OldQuoteInANameReadsAsBefore",
                  " Nr.:;17;\"Blitz\" Team\r\n",
                  {R(" Nr.:", "17", "\"Blitz\" Team")}},
        BytesCase{
            "QuotedWithoutSpecialCharacterIsNotOurs", "\"Blitz\";x\r\n", {R("\"Blitz\"", "x")}},
        BytesCase{"QuotedSemicolon", "\"a;b\";x\r\n", {R("a;b", "x")}},
        BytesCase{"DoubledQuotes", "x;\"say \"\"hi\"\"\"\r\n", {R("x", "say \"hi\"")}},
        BytesCase{"ClosingQuoteNotAtFieldEnd", "\"a;b\"c;x\r\n", {R("\"a", "b\"c", "x")}},
        BytesCase{"UnclosedQuote", "\"a;b\r\n", {R("\"a", "b")}},
        BytesCase{"LongSeparatorRunKeepsNoFields",
                  QByteArray(1 << 20, ';') + "a;b;c;d\r\n",
                  {R(" ", "a", "b")}},
        BytesCase{"LoneCrInsideALine", "a;\rb\r\r\n", {R("a", "b")}},
        // Only the file's own byte-order mark is dropped, never a cell's U+FEFF.
        BytesCase{
            "CellStartingWithByteOrderMark",
            "\xEF\xBB\xBF"
            "a;\xEF\xBB\xBF"
            "b;c\r\n",
            {ProtocolRow{QStringLiteral("a"), QStringLiteral("\uFEFFb"), QStringLiteral("c")}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Names whose Windows-1252 bytes form valid UTF-8 ("ß’" is DF 92) come back
// as they were, in both formats.
TEST(ProtocolFiles, TextThatLooksLikeUtf8InWindows1252ReadsBackTheSame) {
    QTemporaryDir dir;
    for (const char* name : {"Strauß’ Team", "Ã¼ber", "Müller"}) {
        ProtocolStore store;
        store.Append(R(" Nr.:", "1", name));
        for (const ProtocolFormat format : {ProtocolFormat::Tab, ProtocolFormat::Semicolon}) {
            const QString path = dir.filePath("p.txt");
            ASSERT_TRUE(WriteProtocolFile(path, store, format));
            const auto rows = ReadProtocolFile(path);
            ASSERT_TRUE(rows && rows->size() == 1) << name;
            EXPECT_EQ(rows->at(0)[2], QString::fromUtf8(name));
        }
    }
}

struct RefusedCase {
    const char* name;
    std::function<QString(const QTemporaryDir&)> make;  // the path to load
    QString reason;
};

// Shown in test listings by its name rather than as raw bytes.
void PrintTo(const RefusedCase& c, std::ostream* os) {
    *os << c.name;
}

class ProtocolRefused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(ProtocolRefused, OnlyRegularFilesOfSensibleSizeAreRead) {
    QTemporaryDir dir;
    const QString path = GetParam().make(dir);
    QString reason;
    EXPECT_FALSE(ReadProtocolFile(path, &reason).has_value());
    EXPECT_TRUE(reason.startsWith(GetParam().reason)) << reason.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Files, ProtocolRefused,
    ::testing::Values(RefusedCase{"NamedPipe",
                                  [](const QTemporaryDir& d) {
                                      const QString path = d.filePath("fifo");
                                      ::mkfifo(QFile::encodeName(path).constData(), 0600);
                                      return path;
                                  },
                                  "Das ist keine gewöhnliche Datei"},
                      RefusedCase{"Device",
                                  [](const QTemporaryDir&) { return QStringLiteral("/dev/zero"); },
                                  "Das ist keine gewöhnliche Datei"},
                      RefusedCase{"Folder", [](const QTemporaryDir& d) { return d.path(); },
                                  "Das ist ein Ordner"},
                      RefusedCase{"OverTheSizeLimit",
                                  [](const QTemporaryDir& d) {
                                      // Sparse: takes no room on the disk.
                                      const QString path = d.filePath("huge.txt");
                                      QFile f(path);
                                      f.open(QIODevice::WriteOnly);
                                      f.resize(kMaxProtocolFileBytes + 1);
                                      return path;
                                  },
                                  "Die Datei ist größer als 200 MB"},
                      RefusedCase{"TooManyLines",
                                  [](const QTemporaryDir& d) {
                                      const QString path = d.filePath("lines.txt");
                                      QFile f(path);
                                      f.open(QIODevice::WriteOnly);
                                      f.write(QByteArray(kMaxProtocolFileRows + 1, '\n'));
                                      return path;
                                  },
                                  "Die Datei hat mehr als 2000000 Zeilen"},
                      RefusedCase{"LineTooLong",
                                  [](const QTemporaryDir& d) {
                                      const QString path = d.filePath("long.txt");
                                      QFile f(path);
                                      f.open(QIODevice::WriteOnly);
                                      f.write(" Nr.:\t1\tAnna\t\r\n Nr.:\t2\t");
                                      f.write(QByteArray(10 * 1024 * 1024, 'x'));
                                      f.write("\t\r\n");
                                      return path;
                                  },
                                  "Zeile 2 ist länger als 4096 Zeichen"},
                      RefusedCase{"Missing",
                                  [](const QTemporaryDir& d) { return d.filePath("gone.txt"); },
                                  "Datei oder Verzeichnis nicht gefunden"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
