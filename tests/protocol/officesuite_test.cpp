// The exports against the real office suite, LibreOffice, run headless with
// a private profile. One office serves the whole binary; it is ended at the
// end (and by the bridge, should this binary die).
#include "platform/office/unoautomation.h"
#include "protocol/excel.h"
#include "protocol/wordexport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using platform::UnoAutomation;
using platform::UnoOptions;

namespace {

// Non-breaking space; TrimBlanks does not count it as a blank, and the tests expect it to survive
// every export.
const QString kNbsp = QString(QChar(0xA0));

// Covers a header cell holding only a non-breaking space, a leading blank, quotes inside text, a
// time of day, comma decimals, and decimals padded with blanks.
const QList<ProtocolRow> kRows = {
    {kNbsp, "Zeit", "Km/h"},      {" Nr.:", "7 Meier \"Turbo\"", ""},
    {"Start:", "9:05.07", ""},    {"1. Runde", "12,34", "98,7"},
    {"Stopp:", "25,50", "101,2"}, {"Stopp:", "  1,94", "    36"},
};

// Why the suite cannot run here, or empty when it can.
QString MissingOffice() {
    // Checked in order, returning the first reason found: the interpreter path, soffice on PATH,
    // then whether that interpreter can import uno within 30 seconds. A timeout also counts as
    // missing.
    if (!QFile::exists("/usr/bin/python3")) {
        return "/usr/bin/python3 missing";
    }
    if (QStandardPaths::findExecutable("soffice").isEmpty()) {
        return "LibreOffice (soffice) not installed";
    }
    QProcess probe;
    probe.start("/usr/bin/python3", {"-c", "import uno"});
    if (!probe.waitForFinished(30000) || probe.exitCode() != 0) {
        return "Python module uno (python3-uno) missing";
    }
    return {};
}

// Joins each row with " | " into a std::string so a mismatch prints as readable lines in test
// output.
std::vector<std::string> Std(const QList<QStringList>& table) {
    std::vector<std::string> out;
    for (const QStringList& row : table) {
        out.push_back(row.join(" | ").toStdString());
    }
    return out;
}

// Gives an empty string when the file cannot be opened, so a missing output shows up as a table
// mismatch.
QString ReadUtf8(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

// Without the blanks around it, which HTML does not keep, but with any
// non-breaking space.
QString TrimBlanks(QString text) {
    // Removes every character at or below the space, control characters included. The non-breaking
    // space lies above it and stays, so "  1,94" becomes "1,94" while a lone non-breaking space is
    // kept.
    while (!text.isEmpty() && text.front() <= ' ') {
        text.remove(0, 1);
    }
    while (!text.isEmpty() && text.back() <= ' ') {
        text.chop(1);
    }
    return text;
}

// The cell texts of the first table of an HTML page, row by row.
QList<QStringList> HtmlTable(const QString& html) {
    QList<QStringList> table;
    static const QRegularExpression rowRe("<tr[^>]*>(.*?)</tr>",
                                          QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression cellRe("<t[dh][^>]*>(.*?)</t[dh]>",
                                           QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression tagRe("<[^>]*>");
    // Only the text before the first closing table tag is searched; rows and cells match lazily,
    // so each capture stops at its own closing tag.
    const QString first = html.section("</table>", 0, 0);
    for (auto rows = rowRe.globalMatch(first); rows.hasNext();) {
        QStringList cells;
        for (auto m = cellRe.globalMatch(rows.next().captured(1)); m.hasNext();) {
            QString text = m.next().captured(1).remove(tagRe);
            text.replace("&nbsp;", kNbsp).replace("&quot;", "\"").replace("&lt;", "<");
            // &amp; is decoded last, so an escaped "&amp;lt;" ends as "&lt;" and not as "<".
            text.replace("&gt;", ">").replace("&amp;", "&");
            cells.append(TrimBlanks(text));
        }
        table.append(cells);
    }
    return table;
}

class OfficeSuite : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        // Created even when the office is absent, because SetUp reads it for every test; the rest
        // is built only when nothing is missing.
        missing_ = new QString(MissingOffice());
        if (!missing_->isEmpty()) {
            return;
        }
        dir_ = new QTemporaryDir();
        QDir(dir_->path()).mkdir("docs");
        UnoOptions options;
        // The process id in the pipe name keeps concurrently running test binaries on separate
        // offices; the profile lives in the temporary directory.
        options.pipeName = QString("pistavo_test_%1").arg(QCoreApplication::applicationPid());
        options.profileDir = dir_->filePath("profile");
        options.documentsDir = dir_->filePath("docs");
        options.headless = true;
        options.closeOfficeOnExit = true;
        options.startTimeoutSeconds = 120;
        options.callTimeoutSeconds = 180;
        office_ = new UnoAutomation(options);
    }

    static void TearDownTestSuite() {
        if (office_) {
            // Shutting down may throw when the office has already gone. The error is caught so the
            // deletes below still run, and deleting null pointers after a skipped setup does
            // nothing.
            try {
                office_->ShutdownOffice();
            } catch (const platform::EAutomationError&) {
                // Already gone; the bridge ends what it started anyway.
            }
        }
        delete office_;
        office_ = nullptr;
        delete dir_;
        dir_ = nullptr;
        delete missing_;
        missing_ = nullptr;
    }

    void SetUp() override {
        if (!missing_->isEmpty()) {
            // Skips every test of the suite with the reason found once in SetUpTestSuite.
            GTEST_SKIP() << "LibreOffice absent, office tests skipped: " << missing_->toStdString();
        }
    }

    static QString Path(const QString& name) { return dir_->filePath(name); }

    // Opens a document and saves it in another format, minimised.
    static void Convert(const QString& from, const QString& to) {
        auto word = office_->CreateObject("Word.Basic");
        word->Call("AppMinimize");
        word->Call("FileOpen", {from});
        word->Call("FileSaveAs", {to});
        word->Call("AppClose");
    }

    // A template document: one heading paragraph, written as flat XML and
    // turned into ".doc" by the office itself.
    static QString MakeTemplate() {
        const QString fodt = Path("template.fodt");
        QFile file(fodt);
        // EXPECT rather than ASSERT, since a fatal GoogleTest assertion needs a function returning
        // void and this one returns the path.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
            " xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\""
            " office:version=\"1.2\" office:mimetype=\"application/vnd.oasis.opendocument.text\">"
            "<office:body><office:text><text:p>Rennprotokoll</text:p></office:text>"
            "</office:body></office:document>\n");
        file.close();
        const QString doc = Path("template.doc");
        Convert(fodt, doc);
        return doc;
    }

    // Shared by all tests of the binary, allocated in SetUpTestSuite and freed in
    // TearDownTestSuite; dir_ and office_ stay null when the office is missing.
    static QString* missing_;
    static QTemporaryDir* dir_;
    static UnoAutomation* office_;
};

QString* OfficeSuite::missing_ = nullptr;
QTemporaryDir* OfficeSuite::dir_ = nullptr;
UnoAutomation* OfficeSuite::office_ = nullptr;

TEST_F(OfficeSuite, SpreadsheetHoldsTheProtocol) {
    ExportToExcel(*office_, kRows);

    // Save the workbook the export left open, then read it back.
    const QString csv = Path("protocol.csv");
    {
        auto excel = office_->GetActiveObject("Excel.Application");
        auto workbook = excel->Call("ActiveWorkbook");
        ASSERT_TRUE(workbook);
        workbook->Call("SaveAs", {csv});
        workbook->Call("Close");
    }
    QList<QStringList> table;
    // Carriage returns are removed and empty lines skipped, so each remaining line is one sheet
    // row for SplitCommaText.
    for (const QString& line : ReadUtf8(csv).remove('\r').split('\n', Qt::SkipEmptyParts)) {
        table.append(SplitCommaText(line));
    }
    // Plain decimals arrive as numbers, also when blanks align them, the
    // time of day as a time shown as in the protocol, the rest as text.
    const QList<QStringList> expected = {
        {kNbsp, "Zeit", "Km/h"},     {" Nr.:", "7 Meier \"Turbo\"", ""},
        {"Start:", "9:05.07", ""},   {"1. Runde", "12.34", "98.7"},
        {"Stopp:", "25.5", "101.2"}, {"Stopp:", "1.94", "36"},
    };
    EXPECT_EQ(Std(table), Std(expected));
}

TEST_F(OfficeSuite, WordDocumentHoldsTheProtocolAsTable) {
    const QString templ = MakeTemplate();
    QFile templateFile(templ);
    ASSERT_TRUE(templateFile.open(QIODevice::ReadOnly));
    // The template's bytes are kept before the export to prove afterwards that the export left the
    // file unchanged.
    const QByteArray templateBytes = templateFile.readAll();
    templateFile.close();

    platform::FakeLocalClock clock;
    TWordExport word(*office_, clock);
    word.TemplateDocPath = templ;
    int failures = 0;
    word.OnFailed = [&](TWordExport&, const platform::EAutomationError&) { ++failures; };
    const QString doc = Path("lauf.doc");
    ASSERT_TRUE(word.ExportToWord(WordMode::Save, doc, kRows));
    EXPECT_EQ(failures, 0);

    QFile saved(doc);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(saved.read(8).startsWith("\xD0\xCF\x11\xE0"));  // MS Word 97 compound file
    ASSERT_TRUE(templateFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(templateFile.readAll(), templateBytes) << "template changed";

    const QString html = Path("lauf.html");
    Convert(doc, html);
    // HTML drops the blanks around cell text, so the expected cells are trimmed the same way, and
    // the non-breaking space stays.
    QList<QStringList> expected;
    for (const ProtocolRow& row : kRows) {
        expected.append({TrimBlanks(row[0]), TrimBlanks(row[1]), TrimBlanks(row[2])});
    }
    const QString page = ReadUtf8(html);
    EXPECT_EQ(Std(HtmlTable(page)), Std(expected));
    // The template's heading must survive into the saved document.
    EXPECT_TRUE(page.contains("Rennprotokoll"));
}

TEST_F(OfficeSuite, ToolbarExportSavesIntoTheDocumentsFolder) {
    platform::FakeLocalClock clock(QDateTime(QDate(2026, 5, 1), QTime(9, 5, 7)));
    TWordExport word(*office_, clock);
    word.TemplateDocPath = MakeTemplate();
    ASSERT_TRUE(word.sbWordClick(kRows));
    // The toolbar export saves under the fake clock's minute into the docs folder set as
    // documentsDir in SetUpTestSuite.
    EXPECT_TRUE(QFile::exists(Path("docs/2026-05-01-09-05.doc")));
}

TEST_F(OfficeSuite, WithoutTemplateSaveModeStartsFromANewDocument) {
    platform::FakeLocalClock clock;
    TWordExport word(*office_, clock);
    // A template path that does not exist: Save mode must still build the document, while Show
    // mode must fail with FileMissing.
    word.TemplateDocPath = Path("no-such-template.doc");
    std::vector<platform::AutomationFailure> failures;
    word.OnFailed = [&](TWordExport&, const platform::EAutomationError& e) {
        failures.push_back(e.Kind());
    };
    const QString doc = Path("ohne-vorlage.doc");
    ASSERT_TRUE(word.ExportToWord(WordMode::Save, doc, kRows));
    const QString html = Path("ohne-vorlage.html");
    Convert(doc, html);
    // One table row per protocol row proves the table was written into the fresh document.
    EXPECT_EQ(HtmlTable(ReadUtf8(html)).size(), kRows.size());

    // The toolbar's export needs the template: it says so.
    EXPECT_FALSE(word.ExportToWord(WordMode::Show, "nie.doc", kRows));
    // Exactly one failure, so the Save export above reported none.
    EXPECT_EQ(failures, std::vector{platform::AutomationFailure::FileMissing});
    EXPECT_FALSE(QFile::exists(Path("docs/nie.doc")));
}

TEST_F(OfficeSuite, CellsTheBridgeCannotCarryArriveMended) {
    const QString lone = QString(QChar(0xD800));
    // A lone high surrogate in the second cell and a third cell beyond the length limit.
    const QList<ProtocolRow> rows = {{" Nr.:", "7 Mei" + lone + "er", QString(40000, 'x')}};
    // The export reports 1 for these rows, which hold one overlong cell and one mended character.
    EXPECT_EQ(ExportToExcel(*office_, rows), 1);
    const QString csv = Path("mended.csv");
    {
        auto excel = office_->GetActiveObject("Excel.Application");
        auto workbook = excel->Call("ActiveWorkbook");
        ASSERT_TRUE(workbook);
        workbook->Call("SaveAs", {csv});
        workbook->Call("Close");
    }
    // The single row is read without line breaks. The surrogate must arrive as U+FFFD and the long
    // cell as exactly 32767 characters.
    const QStringList cells = SplitCommaText(ReadUtf8(csv).remove('\r').remove('\n'));
    ASSERT_EQ(cells.size(), 3);
    EXPECT_EQ(cells[1], "7 Mei" + QString(QChar::ReplacementCharacter) + "er");
    EXPECT_EQ(cells[2], QString(32767, 'x'));

    platform::FakeLocalClock clock;
    TWordExport word(*office_, clock);
    word.TemplateDocPath = Path("no-such-template.doc");
    // The Word export of the same rows, without a template, must also succeed.
    EXPECT_TRUE(word.ExportToWord(WordMode::Save, Path("mended.doc"), rows));
}

TEST_F(OfficeSuite, UnknownNameIsAnError) {
    auto excel = office_->GetActiveObject("Excel.Application");
    // An unknown method must throw an automation error whose message names it; reaching FAIL means
    // the call returned.
    try {
        excel->Call("NoSuchMethod");
        FAIL() << "no error";
    } catch (const platform::EAutomationError& e) {
        EXPECT_TRUE(e.Message().contains("NoSuchMethod")) << e.what();
    }
}

}  // namespace
