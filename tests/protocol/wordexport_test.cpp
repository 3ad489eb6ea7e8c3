/*
 * Tests TWordExport against a RecordingAutomation that logs each automation call as a line, and
 * can be told to fail at a given call or to refuse to create an object, with a fake clock fixing
 * the time. The fixture writes an empty template file, hooks the hourglass and failure callbacks,
 * and holds the expected calls of a save-mode export. Each test compares the logged lines against
 * those calls, checks that the hourglass goes on and then off, counts the failures and, where
 * checked, confirms that no automation object is still alive.
 */
#include "protocol/wordexport.h"
#include "platform/office/recordingautomation.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

#include <string>
#include <vector>

using platform::FakeLocalClock;
using platform::RecordingAutomation;

namespace {

// Converts the recorded lines to std::string so they compare directly against saveCalls.
std::vector<std::string> Lines(const RecordingAutomation& automation) {
    std::vector<std::string> lines;
    for (const QString& line : automation.Lines()) {
        lines.push_back(line.toStdString());
    }
    return lines;
}

// A header row starting with a non-breaking space, then one data row; saveCalls[3] inserts these
// six cells, each followed by a tab.
const QList<ProtocolRow> kRows = {
    {QString(QChar(0xA0)), "Zeit", "Km/h"},
    {"Start:", "9:05.07", ""},
};

const QString kTemplate = "pistavo.doc";

class WordExportTest : public testing::Test {
  protected:
    // The template file is created empty, since only its existence matters here; saveCalls[2] is
    // then rewritten to open it by its full path in the temporary folder.
    WordExportTest() {
        // The template exists; only the office opens it.
        QFile file(dir.filePath(kTemplate));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        word.TemplateDocPath = dir.filePath(kTemplate);
        saveCalls[2] = "Word.Basic FileOpen(\"" + word.TemplateDocPath.toStdString() + "\")";
        // The hourglass callback records every busy flag in order, and the failure callback counts
        // the failures.
        word.OnHourglass = [this](TWordExport&, bool busy) { hourglass.push_back(busy); };
        word.OnFailed = [this](TWordExport&, const platform::EAutomationError&) { ++failures; };
    }

    QTemporaryDir dir;
    RecordingAutomation automation;
    // In show mode the document is named after this clock's time to the minute, so 9:05:07 and
    // 9:05:59 give the same name.
    FakeLocalClock clock{QDateTime(QDate(2026, 5, 1), QTime(9, 5, 7))};
    TWordExport word{automation, clock};
    std::vector<bool> hourglass;
    int failures = 0;
    // The calls of a save-mode export of kRows.
    std::vector<std::string> saveCalls = {
        "Word.Basic (create)",
        "Word.Basic AppMinimize()",
        "Word.Basic FileOpen(\"pistavo.doc\")",
        "Word.Basic Insert(\"\u00a0\\tZeit\\tKm/h\\tStart:\\t9:05.07\\t\\t\")",
        "Word.Basic LineUp(32700, 1)",
        "Word.Basic TextToTable(ConvertFrom:=1, NumColumns:=3)",
        "Word.Basic FileSaveAs(\"/home/op/lauf.doc\")",
        "Word.Basic AppClose()",
    };
};

TEST_F(WordExportTest, SaveModeWorksMinimisedAndCloses) {
    EXPECT_TRUE(word.ExportToWord(WordMode::Save, "/home/op/lauf.doc", kRows));
    EXPECT_EQ(Lines(automation), saveCalls);
    EXPECT_EQ(hourglass, (std::vector<bool>{true, false}));
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(automation.LiveObjects(), 0);
}

// Without the template, FileNew takes the place of FileOpen and every other call stays the same.
TEST_F(WordExportTest, SaveModeWithoutTemplateStartsFromANewDocument) {
    ASSERT_TRUE(QFile::remove(dir.filePath(kTemplate)));
    EXPECT_TRUE(word.ExportToWord(WordMode::Save, "/home/op/lauf.doc", kRows));
    auto expected = saveCalls;
    expected[2] = "Word.Basic FileNew()";
    EXPECT_EQ(Lines(automation), expected);
    EXPECT_EQ(failures, 0);
}

// sbWordClick maximises instead of minimising, saves under the name taken from the clock, and
// sends no AppClose; automation.Clear() leaves only the second call's lines to compare.
TEST_F(WordExportTest, ShowModeMaximisesAndLeavesTheDocumentOpen) {
    // Twice within one minute: the same name both times.
    EXPECT_TRUE(word.sbWordClick(kRows));
    clock.Set(QDateTime(QDate(2026, 5, 1), QTime(9, 5, 59)));
    automation.Clear();
    EXPECT_TRUE(word.sbWordClick(kRows));
    const std::vector<std::string> expected = {
        "Word.Basic (create)",
        "Word.Basic AppMaximize()",
        saveCalls[2],
        saveCalls[3],
        saveCalls[4],
        saveCalls[5],
        "Word.Basic FileSaveAs(\"2026-05-01-09-05.doc\")",
    };
    EXPECT_EQ(Lines(automation), expected);
}

// failAt is the index in saveCalls of the call the automation makes fail.
struct FailCase {
    const char* name;
    int failAt;
};

// Shown in test listings by its name rather than as raw bytes.
void PrintTo(const FailCase& c, std::ostream* os) {
    *os << c.name;
}

class WordExportFailureTest : public WordExportTest,
                              public testing::WithParamInterface<FailCase> {};

// Clearing unavailable lets the object be created. The lines logged are saveCalls up to and
// including the failing call (failAt 2 gives create, AppMinimize and FileOpen), followed by
// exactly one failure, the hourglass turned off and no live objects.
TEST_P(WordExportFailureTest, SkipsTheRestAndDisables) {
    automation.unavailable.clear();
    automation.failAt = GetParam().failAt;
    EXPECT_FALSE(word.ExportToWord(WordMode::Save, "/home/op/lauf.doc", kRows));
    const auto lines = Lines(automation);
    EXPECT_EQ(lines, std::vector<std::string>(saveCalls.begin(),
                                              saveCalls.begin() + GetParam().failAt + 1));
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(hourglass, (std::vector<bool>{true, false}));
    EXPECT_EQ(automation.LiveObjects(), 0);
}

INSTANTIATE_TEST_SUITE_P(Calls, WordExportFailureTest,
                         testing::Values(FailCase{"NoWordProcessor", 0}, FailCase{"AppMinimize", 1},
                                         FailCase{"FileOpen", 2}, FailCase{"Insert", 3},
                                         FailCase{"LineUp", 4}, FailCase{"TextToTable", 5},
                                         FailCase{"FileSaveAs", 6}, FailCase{"AppClose", 7}),
                         [](const testing::TestParamInfo<FailCase>& info) {
                             return info.param.name;
                         });

// With Word.Basic unavailable, only the create attempt is logged, even in show mode; the failure
// is still reported once and the hourglass is reset.
TEST_F(WordExportTest, WordProcessorThatCannotStartFails) {
    automation.unavailable.insert("Word.Basic");
    EXPECT_FALSE(word.ExportToWord(WordMode::Show, "x.doc", kRows));
    EXPECT_EQ(Lines(automation), (std::vector<std::string>{"Word.Basic (create)"}));
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(hourglass, (std::vector<bool>{true, false}));
}

}  // namespace
