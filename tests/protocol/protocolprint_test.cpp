// Printing the protocol page through the print button, read back from the
// PDF as a person would see it: pdftotext's layout and a rendered page.
#include "protocol/protocolprint.h"
#include "protocol/protocolpage.h"
#include "protocol/protocolpanel.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QMessageBox>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Runs the program and waits up to 60 seconds. On a timeout or a non-zero exit it records a
// non-fatal failure and returns an empty string, so the caller's own checks fail as well.
// Otherwise it returns standard output decoded as UTF-8.
QString Tool(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " (poppler-utils) failed";
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Box of the first word equal to word on the PDF's first page, in points.
QRectF WordBox(const QString& pdf, const QString& word) {
    // With -bbox, restricted to page 1 by -f 1 -l 1, pdftotext writes one word element per word
    // with its corners in points. The regex captures xMin, yMin, xMax, yMax and the text. An empty
    // QRectF comes back when no word matches, and callers test for that with isEmpty.
    const QString html =
        Tool(QStringLiteral("pdftotext"),
             {QStringLiteral("-bbox"), QStringLiteral("-f"), QStringLiteral("1"),
              QStringLiteral("-l"), QStringLiteral("1"), pdf, QStringLiteral("-")});
    static const QRegularExpression wordLine(QStringLiteral(
        R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"));
    for (auto it = wordLine.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        if (m.captured(5) == word) {
            return QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                          QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()));
        }
    }
    return {};
}

// Height in pixels of the ink inside box (points) on the first page rendered at dpi.
int InkHeight(const QString& pdf, const QRectF& box, int dpi, const QString& scratch) {
    // The tool's output is not read. With -singlefile the image is written to scratch plus ".png",
    // and a failed render shows up as a null image below.
    Tool(QStringLiteral("pdftoppm"),
         {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-gray"),
          QStringLiteral("-png"), QStringLiteral("-singlefile"), QStringLiteral("-f"),
          QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("1"), pdf, scratch});
    const QImage page(scratch + QStringLiteral(".png"));
    if (page.isNull()) {
        ADD_FAILURE() << "no page image";
        return 0;
    }
    // PDF points are 1/72 inch, so at 100 dpi a box 10 points high becomes about 13.9 pixels
    // before aligning outward to whole pixels.
    const double scale = dpi / 72.0;
    const QRect pixels = QRectF(box.topLeft() * scale, box.bottomRight() * scale)
                             .toAlignedRect()
                             .intersected(page.rect());
    int top = -1;
    int bottom = -1;
    // A row counts as ink when any pixel in it is darker than gray 128. The first such pixel is
    // enough, so the inner loop stops there.
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
        for (int x = pixels.left(); x <= pixels.right(); ++x) {
            if (qGray(page.pixel(x, y)) < 128) {
                top = top < 0 ? y : top;
                bottom = y;
                break;
            }
        }
    }
    // The height is the span from the first to the last inked row, inclusive; for example, rows 40
    // to 50 give 11. A box with no ink gives 0.
    return top < 0 ? 0 : bottom - top + 1;
}

struct Resolution {
    const char* name;
    // Zero means the resolution of a printer in ScreenResolution mode is taken instead of a fixed
    // dpi.
    int dpi;  // 0: the printer's screen resolution mode
};

// A panel on fake services that prints on a printer of its own.
class ProtocolPrint : public ::testing::Test {
  protected:
    // The question callback always answers yes. The relative page file name combined with
    // SetPageFolder puts the HTML page in the temporary folder, where later tests read it.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        dialogs = std::make_unique<ProtocolFileDialogs>(modal, "pistavo", dir.path());
        panel = std::make_unique<ProtocolPanel>(
            ProtocolServices{modal, clipboard, shell, clock, *dialogs, printer},
            [](const QString&) { return true; });
        panel->SetApplicationTitle("pistavo");
        panel->SetPageFileName("pistavo.html");
        panel->SetPageFolder(dir.path());
    }

    // Two rows, as in the panel tests, are enough to enable the print command.
    void AddRun() {
        panel->AddProtocolRow(" Nr.:", "1", "Anna");
        panel->AddProtocolRow("Start:", "9:05,07", "");
    }

    void Print() {
        auto* button = panel->findChild<QToolButton*>(QStringLiteral("sbPrint"));
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isEnabled());
        button->click();
    }

    // Answers the next dialog as an error box and records its text.
    void ExpectErrorBox() {
        modal.Push([this](QDialog& d) {
            auto* box = qobject_cast<QMessageBox*>(&d);
            EXPECT_NE(box, nullptr);
            if (box) {
                errors.append(box->text());
            }
            return int(QMessageBox::Ok);
        });
    }

    QTemporaryDir dir;
    platform::FakeModalRunner modal;
    platform::FakeClipboard clipboard;
    platform::FakeShell shell;
    platform::FakeLocalClock clock{QDateTime(QDate(2026, 5, 1), QTime(9, 5, 7))};
    std::unique_ptr<ProtocolFileDialogs> dialogs;
    QPrinter printer{QPrinter::HighResolution};
    std::unique_ptr<ProtocolPanel> panel;
    QStringList errors;
};

class ProtocolPrintAt : public ProtocolPrint, public ::testing::WithParamInterface<Resolution> {};

// Rows as they stand in the page: first comma a full stop, empty cells away.
const QList<QStringList> kRows = {
    {" Nr.:", "1", "Anna-Katharina Schmidt-Müller"},
    {"Start:", "9:05,07", ""},
    {"50", "003,10", "58,1"},
    {"Stopp:", "006,20", "058,06"},
    {"-", "", ""},
    {" Nr.:", "2", "Jürgen Weiß (Startgeld 12,50 €)"},
    {"Start:", "9:07,31", ""},
    {"50", "004,02", "44,8"},
    {"Stopp:", "008,75", "041,14"},
    {"-", "", ""},
    {" Nr.:", "3", "Zoë Ærøskøbing"},
    {"Start:", "9:09,55", ""},
    {"Stopp:", "010,01", "035,96"},
    {"-", "", ""},
};

// Prints the rows to an A4 PDF at the given resolution without any error box or dialog. It then
// checks that each row is on its own text line in order, and that the text height is readable.
TEST_P(ProtocolPrintAt, EveryRowOnOneLineAtReadingSize) {
    if (GetParam().dpi == 0) {
        printer.setResolution(QPrinter(QPrinter::ScreenResolution).resolution());
    } else {
        printer.setResolution(GetParam().dpi);
    }
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString pdf = dir.filePath("protokoll.pdf");
    printer.setOutputFileName(pdf);
    for (const QStringList& row : kRows) {
        panel->AddProtocolRow(row[0], row[1], row[2]);
    }
    Print();
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_TRUE(modal.Shown().isEmpty());
    ASSERT_TRUE(QFileInfo::exists(pdf));

    // The -layout option keeps the cells of one table row on a single text line.
    const QStringList lines =
        Tool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")})
            .split(QLatin1Char('\n'));
    // Builds an anchored pattern from the row's non-empty cells, each passed through PageCellText,
    // trimmed and escaped, with whitespace between them. For example, {"Stopp:", "006,20",
    // "058,06"} must match a whole line like "Stopp:  006.20  058.06". It returns the first
    // matching line at or after from, or -1.
    auto findLine = [&lines](const QStringList& cells, qsizetype from) {
        QStringList parts;
        for (const QString& cell : cells) {
            if (!cell.trimmed().isEmpty()) {
                parts.append(QRegularExpression::escape(PageCellText(cell).trimmed()));
            }
        }
        const QRegularExpression row(QStringLiteral("^\\s*") + parts.join(QStringLiteral("\\s+")) +
                                     QStringLiteral("\\s*$"));
        for (qsizetype i = from; i < lines.size(); ++i) {
            if (row.match(lines[i]).hasMatch()) {
                return i;
            }
        }
        return qsizetype(-1);
    };
    // Each row is searched after the previous match, so the order is checked too. Taking the max
    // keeps a missing row (-1) from sending the search back to the start.
    qsizetype at = findLine({"Zeit", "Km/h"}, 0);
    EXPECT_GE(at, 0) << "head row";
    for (const QStringList& row : kRows) {
        const qsizetype next = findLine(row, at + 1);
        EXPECT_GT(next, at) << "row not on one line or out of order: "
                            << row.join('|').toStdString() << "\n"
                            << lines.join('\n').toStdString();
        at = std::max(at, next);
    }

    // Arial's ascender height is about 0.72 of the font size: 10 to 12 pt
    // text stands 10 to 12 pixels high at 100 dpi.
    const QRectF box = WordBox(pdf, QStringLiteral("Schmidt-Müller"));
    ASSERT_FALSE(box.isEmpty());
    // The check allows 9 to 13 pixels, one pixel of slack either side of the 10 to 12 expected.
    const int ink = InkHeight(pdf, box, 100, dir.filePath("page"));
    EXPECT_GE(ink, 9) << "text too small";
    EXPECT_LE(ink, 13) << "text too large";
}

// Three resolutions, each case named after its entry.
INSTANTIATE_TEST_SUITE_P(Printers, ProtocolPrintAt,
                         ::testing::Values(Resolution{"Screen", 0}, Resolution{"Dpi300", 300},
                                           Resolution{"Dpi1200", 1200}),
                         [](const auto& info) { return std::string(info.param.name); });

// A long protocol runs over several pages: no row is lost or cut between
// two pages, each page repeats the table head and says which page it is.
TEST_F(ProtocolPrint, LongProtocolKeepsEveryRowAcrossPages) {
    // The printer keeps the fixture's HighResolution mode here.
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString pdf = dir.filePath("lang.pdf");
    printer.setOutputFileName(pdf);
    // Forty runs of four rows each give 160 rows.
    constexpr int kRuns = 40;
    for (int run = 1; run <= kRuns; ++run) {
        panel->AddProtocolRow(" Nr.:", QString::number(run), QStringLiteral("Fahrer%1").arg(run));
        panel->AddProtocolRow("Start:", "9:05,07", "");
        // Each stop time is the run number padded to three digits: run 7 gives "007,00", printed
        // as "007.00".
        panel->AddProtocolRow("Stopp:", QStringLiteral("%1,00").arg(run, 3, 10, QLatin1Char('0')),
                              "058,06");
        panel->AddProtocolRow("-", "", "");
    }
    Print();
    ASSERT_TRUE(errors.isEmpty());
    // pdftotext ends each page with a form feed, and SkipEmptyParts drops the empty text after the
    // last one.
    const QStringList pages =
        Tool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")})
            .split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    ASSERT_GT(pages.size(), 1);
    int rows = 0;
    for (int page = 0; page < pages.size(); ++page) {
        const QString& text = pages[page];
        if (text.trimmed().isEmpty()) {
            continue;
        }
        EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("Zeit\\s+Km/h"))))
            << "head on page " << page + 1;
        // Each page footer reads "Seite N von M", counted from 1 out of all the parts split off.
        EXPECT_TRUE(
            text.contains(QStringLiteral("Seite %1 von %2").arg(page + 1).arg(pages.size())))
            << text.toStdString();
        // Every run has exactly one stop row, so 40 matches across all pages mean no stop row was
        // lost or split at a page break.
        rows += static_cast<int>(text.count(
            QRegularExpression(QStringLiteral("(?m)^\\s*Stopp:\\s+\\d{3}\\.00\\s+058\\.06"))));
    }
    EXPECT_EQ(rows, kRuns);
    for (int run = 1; run <= kRuns; ++run) {
        // The newline right after the number keeps "Fahrer1" from also matching "Fahrer10", so
        // each name must appear exactly once.
        EXPECT_EQ(pages.join(QString()).count(QStringLiteral("Fahrer%1\n").arg(run)), 1) << run;
    }
}

TEST_F(ProtocolPrint, APrintThatCannotStartIsReportedWithThePage) {
    AddRun();
    struct Case {
        const char* name;
        std::function<void(QPrinter&)> setUp;
        QString message;
    };
    const QString page = dir.filePath("pistavo.html");
    const QString pdf = dir.filePath("missing/out.pdf");
    // The PDF path lies in a "missing" subfolder that is never created.
    const Case cases[] = {
        {"no printer", [](QPrinter& p) { p.setPrinterName(QString()); },
         "Es ist kein Drucker eingerichtet.\nUnter „Drucker“ (Alt+D) lässt sich ein Drucker oder "
         "der Druck in eine PDF-Datei wählen."},
        {"unwritable PDF file",
         [pdf](QPrinter& p) {
             p.setOutputFormat(QPrinter::PdfFormat);
             p.setOutputFileName(pdf);
         },
         "Die Druckdatei kann nicht geschrieben werden:\n" + pdf},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one printer and one error list, so the list is reset and a fresh answer
        // is queued before each print.
        errors.clear();
        c.setUp(printer);
        ExpectErrorBox();
        Print();
        EXPECT_EQ(errors.join('|').toStdString(),
                  (c.message + "\n\nDie Protokollseite liegt unter:\n" + page).toStdString());
    }
}

// The desktop's own printer, as a fresh start finds it, on a machine that has none.
TEST_F(ProtocolPrint, WithoutAnyPrinterTheDefaultPrinterIsReported) {
    // The test is skipped when any printer is installed.
    if (!QPrinterInfo::availablePrinters().isEmpty()) {
        GTEST_SKIP() << "this machine has a printer";
    }
    QPrinter fresh;
    AddRun();
    // The page is written first, so PrintPageFile is called with a file that exists.
    ASSERT_TRUE(panel->WriteProtocolPage(panel->PageFilePath()));
    EXPECT_EQ(PrintPageFile(panel->PageFilePath(), fresh), PrintResult::NoPrinter);
}

TEST_F(ProtocolPrint, PageFileOnDiskKeepsItsMarkup) {
    AddRun();
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath("out.pdf"));
    Print();
    QFile page(dir.filePath("pistavo.html"));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    const QByteArray bytes = page.readAll();
    // The file on disk is read as raw bytes, so the header cell's CR LF and the style rule must
    // appear exactly as written.
    EXPECT_TRUE(bytes.contains("<th width=1%>Zeit\r\n"));
    EXPECT_TRUE(bytes.contains("td {font-size:14px; padding-right: 4px}"));
}

TEST_F(ProtocolPrint, PreviewDrawsThePageAndItsPrintButtonPrints) {
    AddRun();
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString pdf = dir.filePath("preview.pdf");
    printer.setOutputFileName(pdf);
    // The handler plays the preview dialog: it checks the dialog's title, then emits its
    // paintRequested signal with the test printer, as the dialog's own print button would, and
    // accepts the dialog.
    modal.Push([&](QDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Druckvorschau");
        // What the preview's own print button does: draw for the printer.
        QMetaObject::invokeMethod(&dialog, "paintRequested", Q_ARG(QPrinter*, &printer));
        return int(QDialog::Accepted);
    });
    auto* preview = panel->findChild<QAction*>(QStringLiteral("PrintPreview"));
    ASSERT_NE(preview, nullptr);
    preview->trigger();
    // Shown records the class name of each dialog run through the modal runner.
    EXPECT_EQ(modal.Shown(), QStringList{"QPrintPreviewDialog"});
    EXPECT_GT(QFileInfo(pdf).size(), 0);
    EXPECT_TRUE(Tool(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")}).contains("Anna"));
}

}  // namespace
