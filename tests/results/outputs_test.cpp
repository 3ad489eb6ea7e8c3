/*
 * Tests the text, spreadsheet and HTML result outputs built from protocol rows run through
 * ComputeResults. Each test fills an EventData, turns a ProtocolRows protocol into a ResultList,
 * and passes both to one writer: ResultText, ResultTextBytes, FileCell, SpreadsheetRows,
 * ResultPageHtml or ResultPageBytes. Example and ThreeRuns supply the shared event set-ups. Row
 * indices in the checks follow the output's fixed head: title, settings, legend, then at index 4
 * the list name, 5 the column head and 6 onward the participants. One test sends the semicolon
 * file through LibreOffice and openpyxl and skips when either is missing.
 */
#include "resultsfixture.h"

#include "results/resulttext.h"
#include "results/resulttextfile.h"
#include "results/resulttexttable.h"
#include "results/window/resultspage.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

using namespace results;

namespace {

// Two participants in classes A and B under the best-run rule. Participant 1's name holds the
// separator and quotes, and participant 2's name holds HTML markup. Participant 1 drives 30,00 and
// participant 2 drives 31,00.
ResultList Example(EventData& event) {
    event.settings.rule = ScoringRule::BestRun;
    event.participants[1] = {QStringLiteral("Müller; \"Turbo\""), "A", "Golf", "MSC"};
    event.participants[2] = {QStringLiteral("<b>Tom & Łukasz</b>"), "B", "", ""};
    ProtocolRows p;
    p.Run(1, "x", "9:00.00", "030,00").Run(2, "y", "9:01.00", "031,00");
    return ComputeResults(p.Runs(), event);
}

// Two classes, runs of different counts, a pylon, a missed gate, a rerun and
// a DNF: what the columns per run have to hold.
ResultList ThreeRuns(EventData& event) {
    event.settings.rule = ScoringRule::BestRun;
    event.participants[1] = {"Anna", "A", "", ""};
    event.participants[2] = {"Ben", "A", "", ""};
    event.participants[3] = {"Cleo", "B", "", ""};
    ProtocolRows p;
    p.Run(1, "Anna", "9:00.00", "060,00")
        .Run(2, "Ben", "9:01.00", "059,00")
        .Run(3, "Cleo", "9:02.00", "")
        .Run(1, "Anna", "9:03.00", "058,20")
        .Run(2, "Ben", "9:04.00", "058,50")
        .Run(1, "Anna", "9:05.00", "057,00");
    // The run indices follow the block order: 0 Anna L1, 1 Ben L1, 2 Cleo L1, 3 Anna L2, 4 Ben L2,
    // 5 Anna L3.
    const auto runs = p.Runs();
    event.runs[runs[3].key] = {1, 0, RunStatus::Auto};         // Anna L2: 58,20 + 3 s
    event.runs[runs[5].key] = {0, 0, RunStatus::Rerun};        // Anna L3 void
    event.runs[runs[2].key] = {0, 0, RunStatus::NotFinished};  // Cleo L1
    event.runs[runs[4].key] = {0, 1, RunStatus::Auto};         // Ben L2: 58,50 + 15 s
    // Anna's best is 60,00, since L2 counts 61,20 and L3 is void. Ben's best is 59,00, since L2
    // counts 73,50. Ben leads by 1,00 and Cleo is unclassified.
    return ComputeResults(runs, event);
}

TEST(ResultTextFile, SemicolonCellsAreQuotedAndTheSettingsComeFirst) {
    EventData event;
    const ResultList list = Example(event);
    // Lines are split on CRLF, so an index here is a line of the written file.
    const QString text = ResultText(list, event, QDate(2026, 12, 13), u';');
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    EXPECT_EQ(lines[0], "Wertung");
    EXPECT_EQ(lines[1], QStringLiteral("Wertung: Bester Lauf · Pylone 3 s · Tor 15 s · Datum "
                                       "13.12.2026"));
    EXPECT_EQ(lines[2], RunLegend());
    EXPECT_EQ(lines[4], "Gesamt");
    EXPECT_TRUE(lines[5].startsWith("Platz;Nr.;Name;Klasse;Fahrzeug;Verein;Lauf 1;Ergebnis"));
    // A name holding the separator and quotes stays one cell.
    EXPECT_EQ(lines[6], QStringLiteral("1.;1;\"Müller; \"\"Turbo\"\"\";A;Golf;MSC;30,00*;30,00;;"));
    EXPECT_TRUE(text.endsWith("\r\n"));
    // Every line feed must follow a carriage return, so no bare LF line ending slips through.
    EXPECT_FALSE(text.contains(QRegularExpression("[^\r]\n")));

    // TAB text: the same rule for the quote.
    const QString tabs = ResultText(list, event, QDate(2026, 12, 13), u'\t');
    EXPECT_TRUE(tabs.contains(QStringLiteral("1.\t1\t\"Müller; \"\"Turbo\"\"\"\tA")))
        << "a quote in a cell is quoted in any form, so a spreadsheet reads it back";
}

TEST(ResultTextFile, ProgramsEncodingRule) {
    EventData event;
    event.participants[1] = {QStringLiteral("Jörg"), "", "", ""};
    ProtocolRows p;
    p.Run(1, "x", "9:00.00", "030,00");
    const QByteArray bytes =
        ResultTextBytes(ComputeResults(p.Runs(), event), event, QDate(), u'\t');
    // The name's non-ASCII letter is written as one byte because it fits the single-byte encoding.
    EXPECT_TRUE(bytes.contains("J\xF6rg")) << "Windows-1252 when every character fits";

    event.participants[1].name = QStringLiteral("Łukasz");
    const QByteArray utf8 = ResultTextBytes(ComputeResults(p.Runs(), event), event, QDate(), u'\t');
    // One character outside that encoding switches the whole file to UTF-8 with a BOM.
    EXPECT_TRUE(utf8.startsWith("\xEF\xBB\xBF")) << "UTF-8 with a byte-order mark otherwise";
    EXPECT_TRUE(utf8.contains(QStringLiteral("Łukasz").toUtf8()));
}

TEST(ResultTextFile, TheEventTitleAndItsDateHeadTheList) {
    EventData event;
    const ResultList list = Example(event);
    // The title is set after the list is computed; only the text writer reads it.
    event.title = {QStringLiteral("Clubslalom"), QDate(2026, 12, 12), QStringLiteral("Hahnweide")};
    const QStringList lines =
        ResultText(list, event, QDate(2026, 12, 13), u';').split(QStringLiteral("\r\n"));
    EXPECT_EQ(lines[0], QStringLiteral("Clubslalom · 12.12.2026 · Hahnweide"));
    // The title's date, 12.12.2026, replaces the date passed as the printing day, 13.12.2026.
    EXPECT_TRUE(lines[1].endsWith("Datum 12.12.2026")) << "the event's day, not the printing day";
}

// One run per column: the time that stands for it, what made it, and the
// runs a participant did not have left empty.
TEST(ResultTextFile, OneColumnPerRunWithPenaltiesAndStates) {
    EventData event;
    const ResultList list = ThreeRuns(event);
    // Three columns are needed because Anna has three runs, the void one included.
    ASSERT_EQ(RunColumnCount(list), 3);
    const QStringList lines =
        ResultText(list, event, QDate(2026, 12, 13), u';').split(QStringLiteral("\r\n"));
    EXPECT_EQ(lines[5],
              "Platz;Nr.;Name;Klasse;Fahrzeug;Verein;Lauf 1;Lauf 2;Lauf 3;Ergebnis;"
              "Abstand Erster;Abstand Vordermann");
    // Ben's second run shows its counted time and, in parentheses, the raw time with one gate.
    EXPECT_EQ(lines[6], "1.;2;Ben;A;;;59,00*;73,50 (58,50 +1T);;59,00;;");
    EXPECT_EQ(lines[7],
              "2.;1;Anna;A;;;60,00*;61,20 (58,20 +1P);Wiederholung (57,00);60,00;+1,00;+1,00");
    // Unclassified rows get no place, and the reason takes the result column.
    EXPECT_EQ(lines[8], ";3;Cleo;B;;;nicht beendet;;;nicht gewertet: nicht beendet;;")
        << lines.join('\n').toStdString();
}

// name becomes the suffix of the generated test name through the lambda in
// INSTANTIATE_TEST_SUITE_P.
struct FormulaCase {
    const char* name;
    QString cell;
    QString written;  // with ';' as separator
};

class FormulaCells : public ::testing::TestWithParam<FormulaCase> {};

// What a spreadsheet would evaluate is written as text; numbers and text
// that merely holds such a sign stay as they are.
TEST_P(FormulaCells, WrittenSoASpreadsheetShowsText) {
    EXPECT_EQ(FileCell(GetParam().cell, u';'), GetParam().written);
}

INSTANTIATE_TEST_SUITE_P(
    ResultTextFile, FormulaCells,
    ::testing::Values(
        FormulaCase{"Hyperlink", "=HYPERLINK(\"http://x\")", "\"'=HYPERLINK(\"\"http://x\"\")\""},
        FormulaCase{"DdeCall", "=cmd|' /C calc'!A0", "'=cmd|' /C calc'!A0"},
        FormulaCase{"Plus", "+49 Racing", "'+49 Racing"}, FormulaCase{"Minus", "-Anna-", "'-Anna-"},
        FormulaCase{"At", "@SUM(A1)", "'@SUM(A1)"}, FormulaCase{"LeadingTab", "\t=1+2", "'\t=1+2"},
        FormulaCase{"LeadingCarriageReturn", "\r=1+2", "\"'\r=1+2\""},
        FormulaCase{"GapIsANumber", "+0,49", "+0,49"}, FormulaCase{"NegativeNumber", "-3", "-3"},
        FormulaCase{"SignInside", "A=B", "A=B"}, FormulaCase{"Empty", "", ""}),
    [](const ::testing::TestParamInfo<FormulaCase>& info) { return info.param.name; });

// The semicolon file opened by LibreOffice with formulas evaluated, as a
// spreadsheet user would: the hostile names arrive as text, the numbers
// as numbers.
TEST(ResultTextFile, LibreOfficeImportsHostileNamesAsText) {
    if (QStandardPaths::findExecutable("soffice").isEmpty()) {
        GTEST_SKIP() << "LibreOffice absent";
    }
    EventData event;
    event.participants[1] = {"=1+2", "", "", ""};
    // This name also holds the separator and quotes, so it is quoted as well as prefixed.
    event.participants[2] = {"=HYPERLINK(\"http://example.invalid\";\"x\")", "", "", ""};
    event.participants[3] = {"@SUM(1;2)", "", "", ""};
    ProtocolRows p;
    p.Run(1, "a", "9:00.00", "030,00")
        .Run(2, "b", "9:01.00", "031,00")
        .Run(3, "c", "9:02.00", "032,00");
    QTemporaryDir dir;
    QFile csv(dir.filePath("wertung.csv"));
    ASSERT_TRUE(csv.open(QIODevice::WriteOnly));
    // These are the same bytes the program writes, with the same encoding choice.
    csv.write(ResultTextBytes(ComputeResults(p.Runs(), event), event, QDate(), u';'));
    csv.close();
    // Semicolon, double quote, Windows-1252, German, formulas evaluated.
    QProcess office;
    office.setWorkingDirectory(dir.path());
    office.start(
        "soffice",
        {"-env:UserInstallation=" + QUrl::fromLocalFile(dir.filePath("profile")).toString(),
         "--headless", "--infilter=CSV:59,34,1,1,,1031,false,true,false,false,false,-1,true",
         "--convert-to", "xlsx", "--outdir", dir.path(), csv.fileName()});
    // Three minutes guard against a hung conversion.
    ASSERT_TRUE(office.waitForFinished(180000));
    ASSERT_TRUE(QFile::exists(dir.filePath("wertung.xlsx")))
        << office.readAllStandardError().constData();
    QProcess read;
    read.start("/usr/bin/python3",
               {"-c",
                "import json, sys, openpyxl\n"
                "ws = openpyxl.load_workbook(sys.argv[1]).active\n"
                "print(json.dumps([[c.data_type + ':' + str(c.value) for c in row] for row in "
                "ws.iter_rows(min_row=7, max_row=9)]))\n",
                dir.filePath("wertung.xlsx")});
    ASSERT_TRUE(read.waitForFinished(60000));
    const QJsonArray rows = QJsonDocument::fromJson(read.readAllStandardOutput()).array();
    // An empty array means the script printed nothing usable, which is taken as openpyxl missing.
    if (rows.isEmpty()) {
        GTEST_SKIP() << "python3-openpyxl absent";
    }
    ASSERT_EQ(rows.size(), 3);
    // Column 2 is the name. The s type together with the kept apostrophe shows the formula arrived
    // as text.
    EXPECT_EQ(rows[0].toArray()[2].toString(), "s:'=1+2");
    EXPECT_EQ(rows[1].toArray()[2].toString(), "s:'=HYPERLINK(\"http://example.invalid\";\"x\")");
    EXPECT_EQ(rows[2].toArray()[2].toString(), "s:'@SUM(1;2)");
    // With one run column, index 9 is the gap to the one ahead. For the second place that is 31,00
    // - 30,00.
    EXPECT_EQ(rows[1].toArray()[9].toString(), "n:1") << "the gap +1,00 is still a number";
}

TEST(Spreadsheet, PlaceTotalsAndGapsAreNumbers) {
    EventData event;
    const std::vector<QStringList> rows =
        SpreadsheetRows(ThreeRuns(event), event, QDate(2026, 12, 13));
    ASSERT_GE(rows.size(), 9u);
    EXPECT_EQ(rows[0], QStringList{"Wertung"});
    EXPECT_EQ(rows[6], (QStringList{"1", "2", "Ben", "A", "", "", "59,00*", "73,50 (58,50 +1T)", "",
                                    "59.00", "", ""}));
    // Anna's total and both gaps, from index 9 onward.
    EXPECT_EQ(rows[7].mid(9), (QStringList{"60.00", "1.00", "1.00"}));
    EXPECT_EQ(rows[8][0], "") << "no place for who is not classified";
    EXPECT_EQ(rows[8][9], "nicht gewertet: nicht beendet");
}

TEST(ResultPage, EscapedWithATableHeadPerList) {
    EventData event;
    const ResultList list = Example(event);
    const QString html = ResultPageHtml(list, event, QDate(2026, 12, 13), "pistavo");
    EXPECT_FALSE(html.contains("<b>Tom"));
    EXPECT_TRUE(html.contains("&lt;b&gt;Tom &amp; Łukasz&lt;/b&gt;"));
    EXPECT_TRUE(html.contains("M\u00fcller; &quot;Turbo&quot;"));
    // The three heads are the overall list and one per class.
    EXPECT_EQ(html.count("<thead"), 3) << "overall and two classes, each with its head";
    EXPECT_TRUE(html.contains("Wertung: Bester Lauf"));
    EXPECT_TRUE(html.contains("<h1>Wertung</h1>"));
    // Without classPerPage no list starts a new page.
    EXPECT_EQ(html.count("page-break-before"), 0);

    event.title = {QStringLiteral("<Slalom>"), QDate(2026, 12, 12), QString()};
    event.classPerPage = true;
    const QString titled = ResultPageHtml(list, event, QDate(2026, 12, 13), "pistavo");
    EXPECT_TRUE(titled.contains("<h1>&lt;Slalom&gt; · 12.12.2026</h1>"));
    // The overall list comes first and gets no break, so two classes give two breaks.
    EXPECT_EQ(titled.count("page-break-before:always"), 2) << "each class, not the overall list";
}

TEST(ResultPage, Utf8WithAPhoneViewport) {
    EventData event;
    const ResultList list = Example(event);
    const QByteArray bytes = ResultPageBytes(list, event, QDate(), "pistavo");
    EXPECT_TRUE(bytes.contains("<meta charset=\"utf-8\">"));
    EXPECT_TRUE(bytes.contains("M\xC3\xBCller")) << "UTF-8, not iso-8859-1";
    EXPECT_TRUE(bytes.contains("\xC5\x81ukasz")) << "no numeric reference needed";
    EXPECT_TRUE(bytes.contains("<meta name=\"viewport\" content=\"width=device-width"));
    EXPECT_TRUE(bytes.contains("\r\n"));
}

// At a phone's width the page leaves out the columns marked "w": what stays
// must be place, number, name, class, result and the gap to the leader, in
// the head and in every row alike.
TEST(ResultPage, APhoneKeepsPlaceNameAndResult) {
    EventData event;
    const ResultList list = ThreeRuns(event);
    const QString html = ResultPageHtml(list, event, QDate(), "pistavo");
    // This checks for a width media query that hides every element of class w.
    ASSERT_TRUE(html.contains(QRegularExpression(
        "@media \\(max-width: *[0-9]+px\\) *\\{[^}]*\\.w *\\{display: *none\\}")));
    EXPECT_TRUE(html.contains("div.list {overflow-x:auto}")) << "what is left scrolls in its box";

    // Capture 1 is h or d, capture 3 is the class list and capture 4 is the cell content.
    static const QRegularExpression cellPattern("<t([hd])( class=\"([^\"]*)\")?>(.*?)</t\\1>");
    QStringList phoneHead;
    for (const QString& line : html.split("\r\n")) {
        // The head and each row must each lie on one line of the page for this scan.
        if (!line.startsWith("<thead") && !line.startsWith("<tr>")) {
            continue;
        }
        QStringList kept;
        int cells = 0;
        // cells counts every matched cell, hidden or not, so a data row yields its column indices.
        for (auto it = cellPattern.globalMatch(line); it.hasNext(); ++cells) {
            const auto m = it.next();
            if (!m.captured(3).split(' ').contains("w")) {
                kept.append(m.captured(1) == "h" ? m.captured(4) : QString::number(cells));
            }
        }
        if (line.startsWith("<thead")) {
            phoneHead = kept;
            EXPECT_EQ(kept, (QStringList{"Platz", "Nr.", "Name", "Klasse", "Ergebnis",
                                         "Abstand Erster"}));
        } else {
            // In the twelve-column table, 0 to 3 are place to class, 9 is the result and 10 is the
            // gap to the leader.
            EXPECT_EQ(kept, (QStringList{"0", "1", "2", "3", "9", "10"})) << line.toStdString();
        }
    }
    // This makes sure a head was found at all, so the loop did not pass over nothing.
    EXPECT_FALSE(phoneHead.isEmpty());
}

}  // namespace
