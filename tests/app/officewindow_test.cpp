// The office exports as the user meets them: the real window, its toolbar
// buttons pressed, the real LibreOffice that scripts/install-deps installs.
// Run twice by ctest: on a private Xvfb display (PISTAVO_TEST_DESKTOP=xvfb,
// the office shows its documents), and without any display (the office works
// headless and the exports save into the documents folder). The workbook and
// the document are read back with readers of their own (openpyxl, antiword).
#include "windowfixture.h"

#include "app/resultswiring.h"
#include "platform/office/unoautomation.h"
#include "results/window/resultswindow.h"
#include "support/xvfbserver.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMessageBox>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QStandardPaths>
#include <QToolButton>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

#include <algorithm>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

extern char** environ;

namespace {

// Rows beyond the header the window starts with.
const QList<ProtocolRow> kRows = {
    {" Nr.:", "7 Meier \"Turbo\"", ""}, {"Start:", "9:05.07", ""},
    {"1. Runde", "12,34", "98,7"},      {"Stopp:", "25,50", "1,5,7"},
    {"Stopp:", "  1,94", "    36"},
};

// What the workbook holds for the header and kRows, each cell with its type
// (s text, n number, t time of day with its number format): the first comma
// of a cell became a point, plain decimals arrived as numbers also when
// blanks align them, the time of day as a time shown as in the protocol.
const std::vector<std::string> kWorkbook = {
    "s:\u00a0 | s:Zeit | s:Km/h",         "s: Nr.: | s:7 Meier \"Turbo\" | ",
    "s:Start: | t:09:05:07 h:mm\\.ss | ",  // shown 9:05.07
    "s:1. Runde | n:12.34 | n:98.7",      "s:Stopp: | n:25.5 | s:1.5,7",
    "s:Stopp: | n:1.94 | n:36",
};

// Why these tests cannot run here, or empty when they can.
QString MissingTools() {
    const QStringList programs = {"soffice", "antiword"};
    for (const QString& program : programs) {
        if (QStandardPaths::findExecutable(program).isEmpty()) {
            return program + " not installed";
        }
    }
    QProcess probe;
    probe.start("/usr/bin/python3", {"-c", "import uno, openpyxl"});
    if (!probe.waitForFinished(30000) || probe.exitCode() != 0) {
        return "python3-uno or python3-openpyxl missing";
    }
    return {};
}

QString RunTool(const QString& program, const QStringList& args) {
    QProcess process;
    process.start(program, args);
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The cells of a workbook's first sheet, read by openpyxl, row by row, each
// with its type.
std::vector<std::string> WorkbookRows(const QString& path) {
    const QString script =
        "import datetime, json, sys, openpyxl\n"
        "ws = openpyxl.load_workbook(sys.argv[1]).active\n"
        "def cell(c):\n"
        "    v = c.value\n"
        "    if v is None: return ''\n"
        "    if isinstance(v, (int, float)): return 'n:' + format(v, 'g')\n"
        "    if isinstance(v, datetime.time): return 't:%s %s' % (v, c.number_format)\n"
        "    if isinstance(v, str): return 's:' + v\n"
        "    return '%s:%s %s' % (type(v).__name__, v, c.number_format)\n"
        "print(json.dumps([[cell(c) for c in row] for row in ws.iter_rows()]))\n";
    std::vector<std::string> rows;
    const QJsonArray table =
        QJsonDocument::fromJson(RunTool("/usr/bin/python3", {"-c", script, path}).toUtf8()).array();
    for (const QJsonValue& row : table) {
        QStringList cells;
        for (const QJsonValue& c : row.toArray()) {
            cells.append(c.toString());
        }
        rows.push_back(cells.join(" | ").toStdString());
    }
    return rows;
}

// The table rows of a Word document as antiword reads them, "|a|b|c|", each
// cell without the blanks around it.
QStringList DocumentTableRows(const QString& path) {
    QStringList rows;
    for (QString line : RunTool("antiword", {"-w", "0", path}).split('\n')) {
        line = line.trimmed();
        if (line.startsWith('|')) {
            QStringList cells = line.split('|');
            for (QString& c : cells) {
                c = c.trimmed();
            }
            rows.append(cells.join('|'));
        }
    }
    return rows;
}

// The selection a workbook was saved with: its active cell and range.
QString WorkbookSelection(const QString& path) {
    const QString script =
        "import sys, openpyxl\n"
        "s = openpyxl.load_workbook(sys.argv[1]).active.sheet_view.selection[0]\n"
        "print('%s %s' % (s.activeCell, s.sqref))\n";
    return RunTool("/usr/bin/python3", {"-c", script, path}).trimmed();
}

// The row of a workbook that holds cell, or "" when none does.
std::string RowWith(const std::vector<std::string>& rows, const std::string& cell) {
    for (const std::string& row : rows) {
        if (row.find(" | " + cell + " | ") != std::string::npos) {
            return row;
        }
    }
    return {};
}

// soffice processes started with profile, however they were started.
QList<pid_t> OfficePids(const QString& profile) {
    QList<pid_t> pids;
    for (const QString& pid : QDir("/proc").entryList(QDir::Dirs)) {
        QFile cmdline("/proc/" + pid + "/cmdline");
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(profile.toUtf8())) {
            pids.append(pid.toInt());
        }
    }
    return pids;
}

int OfficesWithProfile(const QString& profile) {
    return static_cast<int>(OfficePids(profile).size());
}

class OfficeWindowTest : public WindowTest {
  protected:
    void SetUp() override {
        const QString missing = MissingTools();
        if (!missing.isEmpty()) {
            GTEST_SKIP() << "LibreOffice absent, office window tests skipped: "
                         << missing.toStdString();
        }
        QDir(dir.path()).mkdir("docs");
        platform::UnoOptions options;
        options.pipeName = QString("pistavo_window_%1").arg(QCoreApplication::applicationPid());
        options.profileDir = Profile();
        options.documentsDir = dir.filePath("docs");
        options.startTimeoutSeconds = 120;
        options.callTimeoutSeconds = 180;
        office = std::make_unique<platform::UnoAutomation>(options);
        services.automation = office.get();
        Build();
        for (const ProtocolRow& row : kRows) {
            form->PanelProtokoll->AddProtocolRow(row[0], row[1], row[2]);
        }
    }

    void TearDown() override {
        form.reset();
        if (office) {
            try {
                office->ShutdownOffice();
            } catch (const platform::EAutomationError&) {
                // Gone already.
            }
            office.reset();
        }
        EXPECT_EQ(OfficesWithProfile(Profile()), 0) << "LibreOffice left running";
    }

    QString Profile() const { return dir.filePath("profile"); }

    void Press(const char* button) {
        auto* b = form->findChild<QToolButton*>(button);
        ASSERT_TRUE(b);
        ASSERT_TRUE(b->isEnabled()) << button;
        QTest::mouseClick(b, Qt::LeftButton);
    }

    QProgressDialog* Progress() const {
        return form->findChild<QProgressDialog*>("OfficeProgress");
    }

    // Presses button and lets the export it starts end: the office works on
    // a worker while the window goes on, showing its progress meanwhile.
    void Export(const char* button) {
        Press(button);
        for (int i = 0; i < 18000 && Progress(); ++i) {
            QTest::qWait(10);
        }
        ASSERT_EQ(Progress(), nullptr) << "export did not end";
    }

    // Answers the next message box, keeping its text.
    void AnswerMessage() {
        modal.Push([this](QDialog& d) {
            auto* box = dynamic_cast<QMessageBox*>(&d);
            messages.append(box ? box->text() : QString("(not a message box)"));
            return static_cast<int>(QMessageBox::Ok);
        });
    }

    // Two timed runs in the protocol (the fastest, before the rows of the
    // set-up), an event title, then the results
    // window's spreadsheet button.
    void SendResultsToTheSpreadsheet() {
        for (const auto& [number, name, stop] :
             {std::tuple{"1", "Anna", "000,90"}, std::tuple{"2", "Ben", "001,39"}}) {
            form->PanelProtokoll->AddProtocolRow(" Nr.:", number, name);
            form->PanelProtokoll->AddProtocolRow("Start:", "9:00.00", "");
            form->PanelProtokoll->AddProtocolRow("Stopp:", stop, "");
            form->PanelProtokoll->AddProtocolRow("-", "", "");
        }
        form->Results().Events().SetTitle({"Clubslalom", QDate(2026, 5, 1), "Hahnweide"});
        form->Results().Open();
        QCoreApplication::processEvents();
        auto* sheet = form->Results().Window().findChild<QPushButton*>("bResultSheet");
        ASSERT_TRUE(sheet);
        QTest::mouseClick(sheet, Qt::LeftButton);
    }

    // What the results' workbook must hold: the title first, then place,
    // totals and gaps as numbers.
    static void ExpectResultsWorkbook(const std::vector<std::string>& rows) {
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(rows[0].substr(0, 39), "s:Clubslalom \u00b7 01.05.2026 \u00b7 Hahnweide");
        const std::string anna = RowWith(rows, "s:Anna");
        const std::string ben = RowWith(rows, "s:Ben");
        EXPECT_EQ(anna.substr(0, 25), "n:1 | n:1 | s:Anna | s:oh") << anna;
        EXPECT_NE(anna.find("| s:0,90* | n:0.9 |"), std::string::npos) << anna;
        EXPECT_EQ(ben.substr(0, 11), "n:2 | n:2 |") << ben;
        EXPECT_NE(ben.find("| n:1.39 | n:0.49 | n:0.49"), std::string::npos) << ben;
    }

    // Chooses "MS Word (*.doc)" and fileName in the save dialog.
    void AnswerSaveAsWord(const QString& fileName) {
        modal.Push([fileName](QDialog& d) {
            auto& fd = dynamic_cast<QFileDialog&>(d);
            fd.selectNameFilter("MS Word (*.doc)");
            fd.selectFile(fileName);
            return static_cast<int>(QDialog::Accepted);
        });
    }

    std::unique_ptr<platform::UnoAutomation> office;
    QStringList messages;
};

// --------------------------------------------------- with a display (Xvfb)

using VisibleOffice = OfficeWindowTest;

TEST_F(VisibleOffice, ExcelButtonShowsTheProtocolInCalc) {
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY"));
    EXPECT_TRUE(office->ShowsWindows());
    Export("sbExcel");
    EXPECT_TRUE(modal.Shown().isEmpty()) << "message: " << messages.join(' ').toStdString();

    // The workbook is open in a Calc window on the display (the office maps
    // it in its own time).
    bool shown = false;
    for (int i = 0; i < 50 && !shown; ++i) {
        shown = RunTool("xwininfo", {"-root", "-tree"}).contains("LibreOffice Calc");
        if (!shown) {
            QTest::qWait(200);
        }
    }
    EXPECT_TRUE(shown);
    const QString saved = dir.filePath("shown.xlsx");
    {
        auto excel = office->GetActiveObject("Excel.Application");
        auto workbook = excel->Call("ActiveWorkbook");
        ASSERT_TRUE(workbook);
        workbook->Call("SaveAs", {saved});
        workbook->Call("Close");
    }
    EXPECT_EQ(WorkbookRows(saved), kWorkbook);
}

TEST_F(VisibleOffice, ResultsSheetHoldsNumbersWithTheFirstCellSelected) {
    SendResultsToTheSpreadsheet();
    EXPECT_TRUE(modal.Shown().isEmpty()) << modal.Shown().join(' ').toStdString();
    const QString saved = dir.filePath("wertung.xlsx");
    {
        auto excel = office->GetActiveObject("Excel.Application");
        auto workbook = excel->Call("ActiveWorkbook");
        ASSERT_TRUE(workbook);
        workbook->Call("SaveAs", {saved});
        workbook->Call("Close");
    }
    ExpectResultsWorkbook(WorkbookRows(saved));
    EXPECT_EQ(WorkbookSelection(saved), "A1 A1") << "not the whole sheet";
}

TEST_F(VisibleOffice, SaveDialogWordEntryWritesTheDocumentWithoutTemplate) {
    ASSERT_FALSE(QFile::exists(dir.filePath("pistavo.doc")));
    EXPECT_FALSE(form->findChild<QToolButton*>("sbWord")->isEnabled()) << "no template";
    const QString doc = dir.filePath("lauf.doc");
    AnswerSaveAsWord(doc);
    Export("sbSave");
    EXPECT_EQ(modal.Shown(), QStringList{"QFileDialog"});
    ASSERT_TRUE(QFile::exists(doc));
    const QStringList table = DocumentTableRows(doc);
    ASSERT_EQ(table.size(), kRows.size() + 1) << table.join('\n').toStdString();
    EXPECT_EQ(table[0], "||Zeit|Km/h|");  // blanks around cells (and the nbsp) trimmed
    EXPECT_EQ(table[1], "|Nr.:|7 Meier \"Turbo\"||");
    EXPECT_EQ(table[4], "|Stopp:|25,50|1,5,7|");

    // The office shows nothing now: it ends with the program.
    form.reset();
    office.reset();
    EXPECT_EQ(OfficesWithProfile(Profile()), 0);
}

// ------------------------------------------------------ without a display

using HeadlessOffice = OfficeWindowTest;

TEST_F(HeadlessOffice, ExportsSaveIntoTheDocumentsFolderAndSayWhere) {
    ASSERT_TRUE(qEnvironmentVariableIsEmpty("DISPLAY"));
    EXPECT_FALSE(office->ShowsWindows());
    clock.Set(QDateTime(QDate(2026, 5, 1), QTime(9, 5, 7)));

    AnswerMessage();
    Export("sbExcel");
    const QString workbook = dir.filePath("docs/2026-05-01-09-05.xlsx");
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].endsWith("gespeichert unter:\n" + workbook))
        << messages[0].toStdString();
    EXPECT_EQ(WorkbookRows(workbook), kWorkbook);

    // A template beside the program enables the toolbar's Word export.
    {
        auto word = office->CreateObject("Word.Basic");
        word->Call("AppMinimize");
        word->Call("FileNew");
        word->Call("Insert", {QString("Rennprotokoll")});
        word->Call("FileSaveAs", {dir.filePath("pistavo.doc")});
        word->Call("AppClose");
    }
    form->PanelProtokoll->UpdateProtocolCommands();
    AnswerMessage();
    Export("sbWord");
    const QString doc = dir.filePath("docs/2026-05-01-09-05.doc");
    ASSERT_EQ(messages.size(), 2);
    EXPECT_TRUE(messages[1].endsWith("gespeichert unter:\n" + doc)) << messages[1].toStdString();
    const QStringList table = DocumentTableRows(doc);
    ASSERT_EQ(table.size(), kRows.size() + 1) << table.join('\n').toStdString();
    EXPECT_EQ(table[3], "|1. Runde|12,34|98,7|");
    EXPECT_TRUE(RunTool("antiword", {doc}).contains("Rennprotokoll"));
}

TEST_F(HeadlessOffice, ResultsSheetIsSavedIntoTheDocumentsFolderAndSaysWhere) {
    clock.Set(QDateTime(QDate(2026, 5, 1), QTime(9, 5, 7)));
    AnswerMessage();
    SendResultsToTheSpreadsheet();
    const QString workbook = dir.filePath("docs/Wertung-2026-05-01-09-05.xlsx");
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].endsWith("gespeichert unter:\n" + workbook))
        << messages[0].toStdString();
    ExpectResultsWorkbook(WorkbookRows(workbook));
}

TEST_F(HeadlessOffice, ShippedTemplateHeadsTheDocument) {
    // The template the build puts beside the program (this test's program
    // stands in a folder of its own).
    const QString shipped = QCoreApplication::applicationDirPath() + "/pistavo.doc";
    ASSERT_TRUE(QFile::exists(shipped)) << "no template beside the program";
    ASSERT_TRUE(QFile::copy(shipped, dir.filePath("pistavo.doc")));
    form->PanelProtokoll->UpdateProtocolCommands();
    clock.Set(QDateTime(QDate(2026, 5, 1), QTime(9, 5, 7)));
    AnswerMessage();
    Export("sbWord");
    ASSERT_EQ(messages.size(), 1);
    const QString doc = dir.filePath("docs/2026-05-01-09-05.doc");
    const QStringList table = DocumentTableRows(doc);
    ASSERT_EQ(table.size(), kRows.size() + 1) << table.join('\n').toStdString();

    // "Zeitenprotokoll" heads the pages, above the table, and nothing else
    // came with the template.
    const QString html = dir.filePath("docs/kopf.html");
    {
        auto word = office->CreateObject("Word.Basic");
        word->Call("AppMinimize");
        word->Call("FileOpen", {doc});
        word->Call("FileSaveAs", {html});
        word->Call("AppClose");
    }
    QFile page(html);
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(page.readAll());
    const qsizetype header = text.indexOf("<div title=\"header\">");
    ASSERT_GE(header, 0) << text.toStdString();
    EXPECT_LT(header, text.indexOf("Zeitenprotokoll", header));
    EXPECT_LT(text.indexOf("Zeitenprotokoll", header), text.indexOf("<table"));
    EXPECT_EQ(text.count("Zeitenprotokoll"), 2) << "title and head only";
}

TEST_F(HeadlessOffice, StoppedOfficeIsEndedOnCancelWhileTheWindowGoesOn) {
    AnswerMessage();
    Export("sbExcel");  // the office runs now
    ASSERT_EQ(messages.size(), 1);
    const QList<pid_t> offices = OfficePids(Profile());
    ASSERT_FALSE(offices.isEmpty());
    for (const pid_t pid : offices) {
        kill(pid, SIGSTOP);
    }

    Press("sbExcel");
    ASSERT_TRUE(Progress()) << "no progress shown";
    // The window's events go on while the office is stopped; the longest
    // pause between two turns of its event loop is reported, not judged.
    QElapsedTimer watch;
    watch.start();
    qint64 last = 0;
    qint64 longest = 0;
    while (watch.elapsed() < 2000) {
        QTest::qWait(10);
        longest = std::max(longest, watch.elapsed() - last);
        last = watch.elapsed();
    }
    RecordProperty("longest_pause_ms", static_cast<int>(longest));
    printf("Longest pause of the window with a stopped office: %lld ms\n",
           static_cast<long long>(longest));
    ASSERT_TRUE(Progress()) << "the stopped office answered";

    AnswerMessage();
    auto* cancel = Progress()->findChild<QPushButton*>();
    ASSERT_TRUE(cancel);
    EXPECT_EQ(cancel->text(), "Abbrechen");
    QTest::mouseClick(cancel, Qt::LeftButton);
    for (int i = 0; i < 6000 && Progress(); ++i) {
        QTest::qWait(10);
    }
    ASSERT_EQ(Progress(), nullptr);
    ASSERT_EQ(messages.size(), 2);
    EXPECT_TRUE(
        messages[1].startsWith("Der Export nach LibreOffice Calc wurde abgebrochen; das "
                               "dafür gestartete LibreOffice wurde beendet."))
        << messages[1].toStdString();
    for (int i = 0; i < 600 && OfficesWithProfile(Profile()) > 0; ++i) {
        QTest::qWait(100);
    }
    EXPECT_EQ(OfficesWithProfile(Profile()), 0) << "the stopped office was left behind";

    // The next export starts a new office.
    AnswerMessage();
    Export("sbExcel");
    ASSERT_EQ(messages.size(), 3);
    EXPECT_TRUE(messages[2].contains("gespeichert unter:")) << messages[2].toStdString();
}

TEST_F(HeadlessOffice, HiddenOfficeEndsWithTheProgram) {
    AnswerMessage();
    Export("sbExcel");
    ASSERT_EQ(messages.size(), 1);
    ASSERT_GT(OfficesWithProfile(Profile()), 0);
    // The program ends without ending the office itself.
    form.reset();
    office.reset();
    EXPECT_EQ(OfficesWithProfile(Profile()), 0);
}

}  // namespace
