/*
 * Tests the office exports against a recording fake of the office automation, a fake clock and a
 * fake modal runner, so no office runs and no message box waits for input. Each export is started
 * by a click handler or SaveWord and runs on a worker. Its end is reported through the event loop,
 * so a test starts it, waits until Busy() turns false, and then reads the recorded call lines and
 * the boxes the fake runner answered. The fake automation's switches (showsWindows, unavailable,
 * running, failAt, failKind, hangAt) choose which path the export takes. Message texts are also
 * checked directly through FailureText and ShortenedText.
 */
#include "protocol/officeexports.h"
#include "platform/office/recordingautomation.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

using platform::AutomationFailure;
using platform::EAutomationError;
using platform::FakeLocalClock;
using platform::FakeModalRunner;
using platform::RecordingAutomation;

namespace {

// Two protocol rows: a header whose first cell is a lone non-breaking space, and a start row with
// a time of day and an empty speed.
const QList<ProtocolRow> kRows = {{QString(QChar(0xA0)), "Zeit", "Km/h"},
                                  {"Start:", "9:05.07", ""}};

// What the operator is shown: the icon and text of each message box.
struct Shown {
    QMessageBox::Icon icon;
    QString text;
};

class OfficeExportsTest : public testing::Test {
  protected:
    // Runs after every member is built. It points the fake's documents folder at the temporary
    // directory and sets the title each message box must carry. It names a template file that
    // exists only once a test creates it, and counts each call of OnWordFailed.
    OfficeExportsTest() {
        automation.documentsFolder = docs.path();
        exports.SetApplicationTitle("pistavo");
        exports.SetTemplateDocPath(docs.filePath("pistavo.doc"));
        exports.OnWordFailed = [this](OfficeExports&) { ++wordFailures; };
    }

    // Answers every message box of the next export, keeping what it said.
    void AnswerBoxes(int count) {
        // Each handler takes one dialog from the fake runner. A dialog that is not a message box
        // fails the expectation and is still answered Ok.
        for (int i = 0; i < count; ++i) {
            modal.Push([this](QDialog& dialog) {
                auto* box = dynamic_cast<QMessageBox*>(&dialog);
                EXPECT_TRUE(box);
                if (box) {
                    shown.push_back({box->icon(), box->text()});
                    EXPECT_EQ(box->windowTitle(), "pistavo");
                }
                return static_cast<int>(QMessageBox::Ok);
            });
        }
    }

    // Lets the export end: it runs on a worker, and its end is reported
    // through the event loop.
    void WaitForEnd() {
        // Polls up to 6000 times at 10 ms, about a minute. qWait keeps the event loop turning, so
        // the worker's end report is delivered and Busy() can turn false.
        for (int i = 0; i < 6000 && exports.Busy(); ++i) {
            QTest::qWait(10);
        }
        ASSERT_FALSE(exports.Busy()) << "export did not end";
    }

    // Returns the last recorded automation line with the given prefix, or an empty string when
    // none matches, so an empty result proves a call was never made.
    QString Last(const char* prefix) const {
        QString line;
        for (const QString& l : automation.Lines()) {
            if (l.startsWith(QLatin1String(prefix))) {
                line = l;
            }
        }
        return line;
    }

    QTemporaryDir docs;
    RecordingAutomation automation;
    FakeLocalClock clock{QDateTime(QDate(2026, 5, 1), QTime(9, 5, 7))};
    FakeModalRunner modal;
    // Declared after automation, clock and modal because members are built in declaration order
    // and exports is handed those three on construction.
    OfficeExports exports{automation, clock, modal, nullptr};
    // Icon and text of every message box answered through AnswerBoxes, in the order shown.
    std::vector<Shown> shown;
    int wordFailures = 0;
};

TEST_F(OfficeExportsTest, VisibleOfficeShowsTheWorkbookAndSaysNothing) {
    exports.sbExcelClick(kRows);
    WaitForEnd();
    // A visible office keeps the workbook open: no ActiveWorkbook call is recorded and no box is
    // shown.
    EXPECT_EQ(Last("Excel.Application/ActiveWorkbook"), "");
    EXPECT_TRUE(modal.Shown().isEmpty());
}

TEST_F(OfficeExportsTest, HiddenOfficeSavesTheWorkbookAndSaysWhere) {
    automation.showsWindows = false;
    // An earlier export of the same minute stays.
    QFile earlier(docs.filePath("2026-05-01-09-05.xlsx"));
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.close();
    // Hidden, the export saves into the documents folder under a name made from the fake clock's
    // minute (year-month-day-hour-minute). The existing file of that name makes it take the " (2)"
    // variant.
    const QString expected = docs.filePath("2026-05-01-09-05 (2).xlsx");

    AnswerBoxes(1);
    exports.sbExcelClick(kRows);
    WaitForEnd();
    EXPECT_EQ(Last("Excel.Application/ActiveWorkbook SaveAs"),
              "Excel.Application/ActiveWorkbook SaveAs(\"" + expected + "\")");
    // The last workbook call closes without saving again, after the SaveAs, and the single
    // information box quotes the full saved path.
    EXPECT_EQ(Last("Excel.Application/ActiveWorkbook"),
              "Excel.Application/ActiveWorkbook Close(False)");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].icon, QMessageBox::Information);
    EXPECT_TRUE(shown[0].text.contains("gespeichert unter:\n" + expected))
        << shown[0].text.toStdString();
}

// A link planted under the next export's name, also one that leads nowhere
// yet, is not a free name: the office would write through it.
TEST_F(OfficeExportsTest, APlantedLinkIsNotTakenForAFreeName) {
    // lauf.xlsx links to a target that does not exist and lauf (2).xlsx links to that link. Both
    // count as used, so the first free name is lauf (3).xlsx.
    ASSERT_TRUE(QFile::link(docs.filePath("elsewhere/.profile"), docs.filePath("lauf.xlsx")));
    ASSERT_TRUE(QFile::link(docs.filePath("lauf.xlsx"), docs.filePath("lauf (2).xlsx")));
    EXPECT_EQ(OfficeExports::UnusedFileName(docs.path(), "lauf.xlsx"),
              docs.filePath("lauf (3).xlsx"));
}

TEST_F(OfficeExportsTest, SpreadsheetFailuresAreToldInGerman) {
    // First pass: the program cannot be found at all, which must read as not installed.
    automation.unavailable.insert("Excel.Application");
    AnswerBoxes(1);
    exports.sbExcelClick(kRows);
    WaitForEnd();

    automation.unavailable.clear();
    automation.running.insert("Excel.Application");
    // failAt indexes the recorded lines, which still hold the first export's calls, so the offset
    // counts from their end. Failing there with Lost must read as the office ending during the
    // export.
    automation.failAt = automation.Lines().size() + 4;  // a cell
    automation.failKind = AutomationFailure::Lost;
    AnswerBoxes(1);
    exports.sbExcelClick(kRows);
    WaitForEnd();

    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].icon, QMessageBox::Critical);
    EXPECT_TRUE(shown[0].text.startsWith("LibreOffice Calc ist nicht installiert."));
    EXPECT_TRUE(shown[1].text.startsWith("LibreOffice Calc wurde während des Exports beendet."));
}

TEST_F(OfficeExportsTest, RunningOfficeThatHungIsToldNotReplaced) {
    automation.running.insert("Excel.Application");
    automation.failAt = 0;  // attaching
    automation.failKind = AutomationFailure::NoAnswer;
    AnswerBoxes(1);
    exports.sbExcelClick(kRows);
    WaitForEnd();
    // Only the attach to the running instance is recorded: when it does not answer, no new office
    // is started in its place.
    EXPECT_EQ(automation.Lines(), QStringList{"Excel.Application (active)"});
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].text.startsWith("LibreOffice Calc hat nicht rechtzeitig geantwortet"))
        << shown[0].text.toStdString();
}

TEST_F(OfficeExportsTest, HiddenOfficeSaysWhereTheToolbarDocumentWent) {
    // Creates an empty file so the template named in the constructor exists.
    QFile(docs.filePath("pistavo.doc")).open(QIODevice::WriteOnly);
    automation.showsWindows = false;
    AnswerBoxes(1);
    exports.sbWordClick(kRows);
    WaitForEnd();
    // The toolbar export saves under a bare minute name, yet the information box names the full
    // path inside the documents folder.
    EXPECT_EQ(Last("Word.Basic FileSaveAs"), "Word.Basic FileSaveAs(\"2026-05-01-09-05.doc\")");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].icon, QMessageBox::Information);
    EXPECT_TRUE(shown[0].text.endsWith(docs.filePath("2026-05-01-09-05.doc")));

    // Saving under a chosen name needs no word about where.
    exports.SaveWord(docs.filePath("lauf.doc"), kRows);
    WaitForEnd();
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_EQ(wordFailures, 0);
}

TEST_F(OfficeExportsTest, WordFailureDisablesAndTellsWhy) {
    // With the Word.Basic object unavailable, OnWordFailed fires once and the critical box adds
    // the package install command.
    automation.unavailable.insert("Word.Basic");
    AnswerBoxes(1);
    exports.SaveWord(docs.filePath("lauf.doc"), kRows);
    WaitForEnd();
    EXPECT_EQ(wordFailures, 1);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].icon, QMessageBox::Critical);
    EXPECT_TRUE(shown[0].text.startsWith("LibreOffice Writer ist nicht installiert."));
    EXPECT_TRUE(shown[0].text.contains("sudo apt-get install libreoffice-writer"));
}

// An office that hangs (stopped, or waiting in a dialog nobody sees): the
// export's call never returns until the office is ended.
struct HangCase {
    const char* name;
    int hangAt;  // the call that hangs
    // Starts the export under test; the cases pass captureless lambdas, which convert to this
    // plain function pointer.
    void (*start)(OfficeExports& exports, const QList<ProtocolRow>& rows);
    // First line of the information box shown after the cancel.
    const char* expected;
};

// Lets GoogleTest show the case by its name in test output.
void PrintTo(const HangCase& c, std::ostream* os) {
    *os << c.name;
}

class HungOfficeTest : public OfficeExportsTest, public testing::WithParamInterface<HangCase> {
  protected:
    // Finds the visible top-level widget named OfficeProgress, or null when none is shown; after a
    // cancel it must be gone.
    static QProgressDialog* Progress() {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->objectName() == "OfficeProgress" && w->isVisible()) {
                return qobject_cast<QProgressDialog*>(w);
            }
        }
        return nullptr;
    }
};

TEST_P(HungOfficeTest, CallerStaysFreeAndCancelEndsTheOffice) {
    QFile(docs.filePath("pistavo.doc")).open(QIODevice::WriteOnly);
    // The fake blocks on the call with this index in its recorded lines; Hanging() turns true once
    // it sits there.
    automation.hangAt = GetParam().hangAt;
    GetParam().start(exports, kRows);
    // Back at once, while the office hangs: the window goes on.
    EXPECT_TRUE(exports.Busy());
    // Waits up to about a minute for the worker to reach the hanging call.
    for (int i = 0; i < 6000 && !automation.Hanging(); ++i) {
        QTest::qWait(10);
    }
    ASSERT_TRUE(automation.Hanging());

    QProgressDialog* progress = Progress();
    ASSERT_TRUE(progress) << "no progress shown";
    // The progress is not modal, so the main window stays usable while the office hangs.
    EXPECT_FALSE(progress->isModal());
    auto* cancel = progress->findChild<QPushButton*>();
    ASSERT_TRUE(cancel);
    EXPECT_EQ(cancel->text(), "Abbrechen");

    // A second export waits for the first.
    AnswerBoxes(1);
    // Checked right away, without WaitForEnd: the refusal box appears during the click while the
    // first export is still busy.
    exports.sbExcelClick(kRows);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].text.startsWith("Ein Export an LibreOffice "))
        << shown[0].text.toStdString();

    AnswerBoxes(1);
    // One more box is queued for the cancel report; the click must abort the office exactly once
    // and end the export.
    QTest::mouseClick(cancel, Qt::LeftButton);
    WaitForEnd();
    EXPECT_EQ(automation.Aborts(), 1);
    EXPECT_EQ(Progress(), nullptr);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].icon, QMessageBox::Information);
    EXPECT_EQ(shown[1].text.section('\n', 0, 0).toStdString(), GetParam().expected);
    EXPECT_EQ(wordFailures, 0) << "a cancel is no failure of the template";
    // No automation object may outlive the cancel, and the hung call must be the last line
    // recorded: the zero-based hangAt plus one lines.
    EXPECT_EQ(automation.LiveObjects(), 0);
    EXPECT_EQ(automation.Lines().size(), GetParam().hangAt + 1) << "a call after the cancel";
}

// The cases hang different calls: attaching, starting, writing cells, opening the template, and
// saving through SaveWord, whose callback must report not saved.
INSTANTIATE_TEST_SUITE_P(
    Exports, HungOfficeTest,
    testing::Values(
        HangCase{"CalcAttaching", 0,
                 [](OfficeExports& e, const QList<ProtocolRow>& rows) { e.sbExcelClick(rows); },
                 "Der Export nach LibreOffice Calc wurde abgebrochen; das dafür gestartete "
                 "LibreOffice wurde beendet."},
        HangCase{"CalcStarting", 1,
                 [](OfficeExports& e, const QList<ProtocolRow>& rows) { e.sbExcelClick(rows); },
                 "Der Export nach LibreOffice Calc wurde abgebrochen; das dafür gestartete "
                 "LibreOffice wurde beendet."},
        HangCase{"CalcWritingCells", 6,
                 [](OfficeExports& e, const QList<ProtocolRow>& rows) { e.sbExcelClick(rows); },
                 "Der Export nach LibreOffice Calc wurde abgebrochen; das dafür gestartete "
                 "LibreOffice wurde beendet."},
        HangCase{"WriterOpeningTemplate", 2,
                 [](OfficeExports& e, const QList<ProtocolRow>& rows) { e.sbWordClick(rows); },
                 "Der Export nach LibreOffice Writer wurde abgebrochen; das dafür gestartete "
                 "LibreOffice wurde beendet."},
        HangCase{"WriterSaving", 0,
                 [](OfficeExports& e, const QList<ProtocolRow>& rows) {
                     e.SaveWord("/tmp/lauf.doc", rows, [](bool saved) { EXPECT_FALSE(saved); });
                 },
                 "Der Export nach LibreOffice Writer wurde abgebrochen; das dafür gestartete "
                 "LibreOffice wurde beendet."}),
    [](const testing::TestParamInfo<HangCase>& info) { return info.param.name; });

TEST_F(OfficeExportsTest, OverlongCellIsShortenedAndTold) {
    const QString name(40000, QChar('x'));
    AnswerBoxes(1);
    exports.sbExcelClick({{" Nr.:", "7", name}, {"Start:", QString(QChar(0xD800)) + "9", ""}});
    WaitForEnd();
    // The 40000-character cell comes out at 32767 characters, measured as the length beyond the
    // same command with an empty string. The lone surrogate in row 2 becomes U+FFFD.
    const QString cell = Last("Excel.Application Cells=(1, 3,");
    EXPECT_EQ(cell.size(), QString("Excel.Application Cells=(1, 3, \"\")").size() + 32767);
    EXPECT_EQ(Last("Excel.Application Cells=(2, 2,"),
              QString("Excel.Application Cells=(2, 2, \"\uFFFD9\")"));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].icon, QMessageBox::Warning);
    // One shortened cell gives ShortenedText(1), a warning that states the limit with a German
    // thousands dot.
    EXPECT_EQ(shown[0].text, OfficeExports::ShortenedText(1));
    EXPECT_TRUE(shown[0].text.contains("32.767 Zeichen")) << shown[0].text.toStdString();
}

// One mapping from failure kind, program and the officeEnded flag to the first line of the
// message.
struct TextCase {
    const char* name;
    AutomationFailure kind;
    OfficeProgram program;
    const char* expected;  // the message's first line
    bool officeEnded = false;
};

void PrintTo(const TextCase& c, std::ostream* os) {
    *os << c.name;
}

class FailureTextTest : public testing::TestWithParam<TextCase> {};

TEST_P(FailureTextTest, SaysWhatHappenedAndWhatToDo) {
    // The raw error text stands for technical wording that must not reach the operator. Only the
    // kind, the program, the ended flag and the file path shape the message.
    const QString text = OfficeExports::FailureText(
        EAutomationError("Binary URP bridge disposed during call", GetParam().kind)
            .SetOfficeEnded(GetParam().officeEnded),
        GetParam().program, "/home/op/Dokumente/lauf.doc");
    EXPECT_EQ(text.section('\n', 0, 0).toStdString(), GetParam().expected);
    // Every message has a second line telling the operator what to do, starting with "Bitte ".
    EXPECT_TRUE(text.section('\n', 1).startsWith("Bitte ")) << text.toStdString();
    EXPECT_FALSE(text.contains("URP")) << "technical text shown";
}

// With the ended flag set, NoAnswer and Cancelled add that the office was ended. FileMissing and
// NotSaved quote the given path in German quotation marks.
INSTANTIATE_TEST_SUITE_P(
    Kinds, FailureTextTest,
    testing::Values(
        TextCase{"CalcMissing", AutomationFailure::NoApplication, OfficeProgram::Calc,
                 "LibreOffice Calc ist nicht installiert."},
        TextCase{"OfficeMissing", AutomationFailure::NoOffice, OfficeProgram::Writer,
                 "LibreOffice Writer ist nicht installiert."},
        TextCase{"UnoMissing", AutomationFailure::NoUno, OfficeProgram::Calc,
                 "Die Anbindung an LibreOffice ist nicht installiert (Paket python3-uno)."},
        TextCase{"BridgeMissing", AutomationFailure::NoBridge, OfficeProgram::Calc,
                 "Die Office-Anbindung des Programms fehlt oder ist beschädigt (unobridge.py "
                 "neben dem Programm, /usr/bin/python3)."},
        TextCase{"NotStarted", AutomationFailure::NotStarted, OfficeProgram::Calc,
                 "LibreOffice Calc ließ sich nicht starten."},
        TextCase{"NoAnswer", AutomationFailure::NoAnswer, OfficeProgram::Writer,
                 "LibreOffice Writer hat nicht rechtzeitig geantwortet."},
        TextCase{"NoAnswerEnded", AutomationFailure::NoAnswer, OfficeProgram::Calc,
                 "LibreOffice Calc hat nicht rechtzeitig geantwortet und wurde beendet.", true},
        TextCase{"Cancelled", AutomationFailure::Cancelled, OfficeProgram::Writer,
                 "Der Export nach LibreOffice Writer wurde abgebrochen."},
        TextCase{"CancelledEnded", AutomationFailure::Cancelled, OfficeProgram::Calc,
                 "Der Export nach LibreOffice Calc wurde abgebrochen; das dafür gestartete "
                 "LibreOffice wurde beendet.",
                 true},
        TextCase{"Lost", AutomationFailure::Lost, OfficeProgram::Calc,
                 "LibreOffice Calc wurde während des Exports beendet."},
        TextCase{"TemplateMissing", AutomationFailure::FileMissing, OfficeProgram::Writer,
                 "Die Vorlage „/home/op/Dokumente/lauf.doc“ fehlt oder lässt sich nicht öffnen."},
        TextCase{"NotSaved", AutomationFailure::NotSaved, OfficeProgram::Writer,
                 "Die Datei „/home/op/Dokumente/lauf.doc“ konnte nicht gespeichert werden."},
        TextCase{"Other", AutomationFailure::Other, OfficeProgram::Calc,
                 "Der Export nach LibreOffice Calc ist fehlgeschlagen."}),
    [](const testing::TestParamInfo<TextCase>& info) { return info.param.name; });

}  // namespace
