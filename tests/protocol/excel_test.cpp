/*
 * Checks the spreadsheet export against RecordingAutomation, which records each automation call as
 * a line: the exact call order for a fixed set of rows, starting or reusing the application,
 * saving, a failure part way and release of every object. One case uses UnoAutomation with a
 * missing office program to see TExcel::Connect report it instead of throwing. The rest checks how
 * cell text is prepared: the first comma of a cell becoming a period, splitting comma-separated
 * text, fitting text to a spreadsheet cell and building tab-separated text for a document.
 */
#include "protocol/excel.h"
#include "platform/office/recordingautomation.h"
#include "platform/office/unoautomation.h"
#include "protocol/officetext.h"
#include "protocol/wordexport.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QVariant>

#include <gtest/gtest.h>

#include <ostream>

#include <string>
#include <vector>

using platform::EAutomationError;
using platform::RecordingAutomation;

namespace {

// Converts the recorded lines to std::string so that a failing comparison shows them as text.
std::vector<std::string> Lines(const RecordingAutomation& automation) {
    std::vector<std::string> lines;
    for (const QString& line : automation.Lines()) {
        lines.push_back(line.toStdString());
    }
    return lines;
}

// Same conversion for a QStringList, for comparing item lists.
std::vector<std::string> Std(const QStringList& list) {
    std::vector<std::string> out;
    for (const QString& s : list) {
        out.push_back(s.toStdString());
    }
    return out;
}

// A no-break space as a header cell must reach the sheet as it is, not trimmed away.
const QString kNbsp = QString(QChar(0xA0));

// In the calls below, "12,34" becomes "12.34" and "1,5,7" becomes "1.5,7": only the first comma of
// a cell turns into a period.
const QList<ProtocolRow> kRows = {
    {kNbsp, "Zeit", "Km/h"},
    {" Nr.:", "7 Meier", ""},
    {"1. Runde", "12,34", "1,5,7"},
};

// Calls after connecting, for kRows.
const std::vector<std::string> kExportCalls = {
    "Excel.Application visible=(True)",
    "Excel.Application Workbooks()",
    "Excel.Application/Workbooks add()",
    "Excel.Application Cells=(1, 1, \"\u00a0\")",
    "Excel.Application Cells=(1, 2, \"Zeit\")",
    "Excel.Application Cells=(1, 3, \"Km/h\")",
    "Excel.Application Cells=(2, 1, \" Nr.:\")",
    "Excel.Application Cells=(2, 2, \"7 Meier\")",
    "Excel.Application Cells=(2, 3, \"\")",
    "Excel.Application Cells=(3, 1, \"1. Runde\")",
    "Excel.Application Cells=(3, 2, \"12.34\")",
    "Excel.Application Cells=(3, 3, \"1.5,7\")",
    "Excel.Application cells()",
    "Excel.Application/cells select()",
    "Excel.Application Selection()",
    "Excel.Application/Selection Columns()",
    "Excel.Application/Selection.Columns Autofit()",
};

// Takes head by value so it can be extended and returned without changing the caller's list.
std::vector<std::string> Concat(std::vector<std::string> head,
                                const std::vector<std::string>& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// With nothing running, the active application is asked for first and then one is created; every
// object must be released when the export ends.
TEST(ExcelExport, StartsTheApplicationWhenNoneRuns) {
    RecordingAutomation automation;
    ExportToExcel(automation, kRows);
    EXPECT_EQ(Lines(automation),
              Concat({"Excel.Application (active)", "Excel.Application (create)"}, kExportCalls));
    EXPECT_EQ(automation.LiveObjects(), 0);
}

TEST(ExcelExport, AddsAWorkbookToARunningApplication) {
    RecordingAutomation automation;
    automation.running.insert("Excel.Application");
    ExportToExcel(automation, kRows);
    // A running application is used as it is, so no create call appears.
    EXPECT_EQ(Lines(automation), Concat({"Excel.Application (active)"}, kExportCalls));
}

// When neither attempt gives an application, the export throws an error of kind NoOffice, and no
// call after the two attempts is made.
TEST(ExcelExport, ReportsWhyWithoutASpreadsheetApplication) {
    RecordingAutomation automation;
    automation.unavailable.insert("Excel.Application");
    try {
        ExportToExcel(automation, kRows);
        FAIL() << "no error";
    } catch (const EAutomationError& e) {
        EXPECT_EQ(e.Kind(), platform::AutomationFailure::NoOffice);
    }
    EXPECT_EQ(Lines(automation), (std::vector<std::string>{"Excel.Application (active)",
                                                           "Excel.Application (create)"}));
}

// A real office bridge pointed at a missing program: Connect returns false and keeps the reason in
// ConnectError instead of throwing. The temporary directory and the pid-based pipe name keep this
// test from touching another run's files or pipe.
TEST(ExcelExport, ConnectFailsWhenLibreOfficeIsNotInstalled) {
    QTemporaryDir docs;
    platform::UnoOptions options;
    options.soffice = "/nonexistent/soffice";
    options.documentsDir = docs.path();
    options.pipeName = QString("pistavo_none_%1").arg(QCoreApplication::applicationPid());
    platform::UnoAutomation office(options);
    TExcel excel(office);
    EXPECT_FALSE(excel.Connect());
    ASSERT_TRUE(excel.ConnectError());
    EXPECT_EQ(excel.ConnectError()->Kind(), platform::AutomationFailure::NoOffice);
}

// Given a file path, the export saves the active workbook under it and closes it without asking,
// after the usual calls.
TEST(ExcelExport, SavesAndClosesTheWorkbookWhenAsked) {
    RecordingAutomation automation;
    automation.running.insert("Excel.Application");
    ExportToExcel(automation, kRows, nullptr, "/home/op/Dokumente/lauf.xlsx");
    EXPECT_EQ(Lines(automation),
              Concat(Concat({"Excel.Application (active)"}, kExportCalls),
                     {"Excel.Application ActiveWorkbook()",
                      "Excel.Application/ActiveWorkbook SaveAs(\"/home/op/Dokumente/lauf.xlsx\")",
                      "Excel.Application/ActiveWorkbook Close(False)"}));
    EXPECT_EQ(automation.LiveObjects(), 0);
}

TEST(ExcelExport, FailingCallEndsTheExportAndReleasesTheApplication) {
    RecordingAutomation automation;
    automation.running.insert("Excel.Application");
    // failAt counts recorded lines from zero: index 8 is the ninth line, "(active)" plus eight
    // export calls. That is the Cells call for row 2, column 2.
    automation.failAt = 8;  // the second cell of row 2
    EXPECT_THROW(ExportToExcel(automation, kRows), EAutomationError);
    const auto lines = Lines(automation);
    // The failing call is still recorded and nothing runs after it, so exactly nine lines remain.
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines.back(), "Excel.Application Cells=(2, 2, \"7 Meier\")");
    // The application is released even though the export ended with an exception.
    EXPECT_EQ(automation.LiveObjects(), 0);
}

TEST(ExcelExport, ReleasesEveryObject) {
    RecordingAutomation automation;
    automation.running.insert("Excel.Application");
    // Makes releases appear as lines, so their order can be checked: the application must be
    // released last.
    automation.recordReleases = true;
    ExportToExcel(automation, {kRows.first()});
    EXPECT_EQ(automation.LiveObjects(), 0);
    EXPECT_EQ(Lines(automation).back(), "Excel.Application (release)");
}

// A WriteLine with no items writes no cells but still moves to the next row. The next items then
// go to row 2 and the counter ends at 3.
TEST(TExcel, WriteLineAdvancesLineAlsoWithoutItems) {
    RecordingAutomation automation;
    automation.running.insert("Excel.Application");
    TExcel excel(automation);
    // Read through the Qt property system before Connect: the row counter starts at 1.
    EXPECT_EQ(excel.property("line").toInt(), 1);
    ASSERT_TRUE(excel.Connect());
    // Drops the lines recorded while connecting, so only the WriteLine calls are compared.
    automation.Clear();
    excel.WriteLine();
    excel.Items = QStringList{"a", "b"};
    excel.WriteLine();
    EXPECT_EQ(excel.line, 3);
    EXPECT_EQ(Lines(automation),
              (std::vector<std::string>{"Excel.Application Cells=(2, 1, \"a\")",
                                        "Excel.Application Cells=(2, 2, \"b\")"}));
}

struct ItemsCase {
    const char* name;
    ProtocolRow row;
    QStringList items;
};

// Shown in test listings by its name rather than as raw bytes.
void PrintTo(const ItemsCase& c, std::ostream* os) {
    *os << c.name;
}

class ExcelLineItemsTest : public testing::TestWithParam<ItemsCase> {};

// ExcelLineItems must give exactly the three cells of a row, in order.
TEST_P(ExcelLineItemsTest, GivesTheThreeCells) {
    EXPECT_EQ(Std(ExcelLineItems(GetParam().row)), Std(GetParam().items));
}

// In each cell only the first comma becomes a period. Blanks, tabs and quotes are kept as they
// are, and quotes do not shield a comma from the change.
INSTANTIATE_TEST_SUITE_P(
    Cells, ExcelLineItemsTest,
    testing::Values(
        ItemsCase{"Header", {kNbsp, "Zeit", "Km/h"}, {kNbsp, "Zeit", "Km/h"}},
        ItemsCase{"FirstCommaOnly", {"12,34", "1,2,3", ","}, {"12.34", "1.2,3", "."}},
        ItemsCase{"BlanksStayInside", {" Nr.:", " 7  Meier ", "\t"}, {" Nr.:", " 7  Meier ", "\t"}},
        ItemsCase{"EmptyCells", {"", "", ""}, {"", "", ""}},
        ItemsCase{"QuoteStaysOneItem",
                  {"Meier \"Turbo\"", "a\"b,c", "\""},
                  {"Meier \"Turbo\"", "a\"b.c", "\""}},
        ItemsCase{"QuoteAndComma", {"\",\"", "\"\"", "x\",y"}, {"\".\"", "\"\"", "x\".y"}}),
    [](const testing::TestParamInfo<ItemsCase>& info) { return info.param.name; });

struct SplitCase {
    const char* name;
    QString line;
    QStringList items;
};

// Shown in test listings by its name rather than as raw bytes.
void PrintTo(const SplitCase& c, std::ostream* os) {
    *os << c.name;
}

class SplitCommaTextTest : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitCommaTextTest, Splits) {
    EXPECT_EQ(Std(SplitCommaText(GetParam().line)), Std(GetParam().items));
}

// Quoted items keep their commas and blanks, and a doubled quote inside them gives one quote. An
// unquoted item ends at a blank, and blanks around commas are dropped. A trailing comma adds one
// empty item, and text after a closing quote starts a new item. An unclosed quote runs to the end
// of the line. An empty line gives no items.
INSTANTIATE_TEST_SUITE_P(
    Lines, SplitCommaTextTest,
    testing::Values(SplitCase{"Empty", "", {}},
                    SplitCase{"Quoted", "\"a b\",\"c,d\"", {"a b", "c,d"}},
                    SplitCase{"DoubledQuote", "\"say \"\"hi\"\"\"", {"say \"hi\""}},
                    SplitCase{"BlankEndsUnquotedItem", "a b,c", {"a", "b", "c"}},
                    SplitCase{"BlanksAroundCommas", "  a , b", {"a", "b"}},
                    SplitCase{"EmptyItems", "a,,", {"a", "", ""}},
                    SplitCase{"TrailingComma", "a,", {"a", ""}},
                    SplitCase{"TextAfterClosingQuote", "\"a\"b,c", {"a", "b", "c"}},
                    SplitCase{"UnclosedQuote", "\"a,b", {"a,b"}}),
    [](const testing::TestParamInfo<SplitCase>& info) { return info.param.name; });

}  // namespace

namespace {

// Cells as the office can take them: an unpaired surrogate cannot cross the
// bridge, and a spreadsheet cell holds 32,767 characters.
struct CellTextCase {
    const char* name;
    QString text;
    QString expected;
    // Whether SpreadsheetCellText must report that it cut the text.
    bool shortened;
};

void PrintTo(const CellTextCase& c, std::ostream* os) {
    *os << c.name;
}

// With kLow, the two halves of one surrogate pair; alone, each is unpaired.
const QString kHigh = QString(QChar(0xD83D));
const QString kLow = QString(QChar(0xDE00));
// Text of exactly the 32,767-character cell limit.
const QString kFull(32767, QChar('a'));
const QString kReplacement = QString(QChar::ReplacementCharacter);

class SpreadsheetCellTextTest : public testing::TestWithParam<CellTextCase> {};

TEST_P(SpreadsheetCellTextTest, FitsTheCell) {
    // Starting from the opposite of the expected flag proves the function writes it in both
    // directions rather than leaving it as it was.
    bool shortened = !GetParam().shortened;
    EXPECT_EQ(SpreadsheetCellText(GetParam().text, &shortened), GetParam().expected);
    EXPECT_EQ(shortened, GetParam().shortened);
}

// Each unpaired half becomes one U+FFFD, and a low half before a high half counts as unpaired too.
// Text over the limit is cut to 32,767 with the flag set. A pair that would cross the limit is
// dropped whole rather than split, leaving 32,766 characters.
INSTANTIATE_TEST_SUITE_P(
    Cells, SpreadsheetCellTextTest,
    testing::Values(
        CellTextCase{"PairStays", "Meier " + kHigh + kLow, "Meier " + kHigh + kLow, false},
        CellTextCase{"LoneHigh", "Mei" + kHigh + "er", "Mei" + kReplacement + "er", false},
        CellTextCase{"LoneLowFirst", kLow + kHigh, kReplacement + kReplacement, false},
        CellTextCase{"HighAtEnd", "Meier" + kHigh, "Meier" + kReplacement, false},
        CellTextCase{"ExactlyFull", kFull, kFull, false},
        CellTextCase{"OneTooMany", kFull + "b", kFull, true},
        CellTextCase{"PairAcrossTheLimit", kFull.left(32766) + kHigh + kLow, kFull.left(32766),
                     true}),
    [](const testing::TestParamInfo<CellTextCase>& info) { return info.param.name; });

// One row of three cells: each cell is followed by a tab, including the last, and unpaired halves
// are replaced while the pair stays.
TEST(WordProtocolText, ReplacesUnpairedSurrogates) {
    EXPECT_EQ(WordProtocolText({{"A" + kHigh, kHigh + kLow, kLow}}),
              "A" + kReplacement + "\t" + kHigh + kLow + "\t" + kReplacement + "\t");
}

}  // namespace
