// The outputs of the results window: print, preview, page, text, spreadsheet.
#include "platform/base/atomicfile.h"
#include "protocol/excel.h"
#include "protocol/officeexports.h"
#include "protocol/protocolprint.h"
#include "results/resulttext.h"
#include "results/resulttextfile.h"
#include "results/window/resultspage.h"
#include "results/window/resultswindow.h"
#include "timing/formatting.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QTextDocument>
#include <QTextOption>

namespace results {

namespace {

// True when no output file is set and either PDF output is selected or the printer has no name. A
// PDF printer without a file name counts as no choice, while any printer writing into a named file
// passes.
bool NoPrinterChosen(const QPrinter& printer) {
    return printer.outputFileName().isEmpty() &&
           (printer.outputFormat() == QPrinter::PdfFormat || printer.printerName().isEmpty());
}

// SaveTextClick compares the dialog's selected filter with kSemicolonFilter by exact text, so
// these strings also decide the separator.
const QString kTabFilter = QStringLiteral("Text, Tabulator getrennt (*.txt)");
const QString kSemicolonFilter = QStringLiteral("Text, Semikolon getrennt (*.csv)");

// "Text (*.csv)" -> "csv".
QString SuffixOf(const QString& filter) {
    // Built once. Captures the text after "(*." up to ")" or whitespace: "Text, Tabulator getrennt
    // (*.txt)" gives "txt". A filter without that pattern yields an empty string, which clears the
    // default suffix.
    static const QRegularExpression suffix(QStringLiteral("\\(\\*\\.([^)\\s]+)\\)"));
    return suffix.match(filter).captured(1);
}

// The page laid out for paper. Lines break between words only: the rich
// text layout would otherwise size a column by its narrowest letter and
// break a name or "Wiederholung" letter by letter when runs take the room.
std::unique_ptr<QTextDocument> PrintableList(const QString& html) {
    auto document = PrintablePage(html);
    // Starts from the page's own default option, so only the wrap mode changes and its other
    // settings stay.
    QTextOption option = document->defaultTextOption();
    option.setWrapMode(QTextOption::WordWrap);
    document->setDefaultTextOption(option);
    return document;
}

}  // namespace

// Returns an empty string when the dialog is cancelled or the selection names no file, and writes
// selectedFilter only when a name is returned. The suggested name is "Wertung-" plus the clock's
// date in yyyy-MM-dd form.
QString ResultsWindow::AskSaveName(const QString& filter, const QString& suffix,
                                   QString* selectedFilter) {
    QFileDialog dialog(this, QStringLiteral("Wertung speichern"), services_.documentsFolder);
    dialog.setObjectName(QStringLiteral("ResultsSaveDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(filter);
    dialog.setDefaultSuffix(suffix);
    // A name without an extension gets the one of the chosen type, while the
    // dialog is open and once it is closed, as in the protocol's dialog.
    connect(&dialog, &QFileDialog::filterSelected, &dialog,
            [&dialog](const QString& chosen) { dialog.setDefaultSuffix(SuffixOf(chosen)); });
    dialog.selectFile(QStringLiteral("Wertung-") +
                      services_.clock.Now().toString(QStringLiteral("yyyy-MM-dd")));
    if (services_.modal.Exec(dialog) != QDialog::Accepted) {
        return {};
    }
    dialog.setDefaultSuffix(SuffixOf(dialog.selectedNameFilter()));
    const QStringList files = dialog.selectedFiles();
    // A selection ending in a folder has an empty file name and is treated like a cancel.
    if (files.isEmpty() || QFileInfo(files.front()).fileName().isEmpty()) {
        return {};
    }
    if (selectedFilter) {
        *selectedFilter = dialog.selectedNameFilter();
    }
    return files.front();
}

// Recomputes first so the paper shows the current entries. The printer is checked before the page
// is laid out, and any result other than Printed is reported with its own text.
void ResultsWindow::PrintClick() {
    Recompute();
    QPrinter& printer = services_.printer();
    if (NoPrinterChosen(printer)) {
        ShowError(PrintFailureText(PrintResult::NoPrinter, printer));
        return;
    }
    const auto document = PrintableList(
        ResultPageHtml(results_, events_.Data(), services_.clock.Now().date(), services_.appTitle));
    const PrintResult result = PrintDocument(*document, printer);
    if (result != PrintResult::Printed) {
        ShowError(PrintFailureText(result, printer));
    }
}

// Same flow as PrintClick, but the page is the change list from the event data, laid out by
// PrintablePage without the word-wrap setting; results_ is not read.
void ResultsWindow::PrintLogClick() {
    QPrinter& printer = services_.printer();
    if (NoPrinterChosen(printer)) {
        ShowError(PrintFailureText(PrintResult::NoPrinter, printer));
        return;
    }
    const auto document =
        PrintablePage(ChangeLogPageHtml(events_.Data().changes, services_.appTitle));
    const PrintResult result = PrintDocument(*document, printer);
    if (result != PrintResult::Printed) {
        ShowError(PrintFailureText(result, printer));
    }
}

// The document is laid out once, before the dialog opens. Each paintRequested, for example after a
// page setup change, prints that same document onto the printer the dialog passes.
void ResultsWindow::PreviewClick() {
    Recompute();
    const auto document = PrintableList(
        ResultPageHtml(results_, events_.Data(), services_.clock.Now().date(), services_.appTitle));
    QPrintPreviewDialog preview(&services_.printer(), this);
    preview.setObjectName(QStringLiteral("ResultsPreviewDialog"));
    preview.setWindowTitle(QStringLiteral("Druckvorschau Wertung"));
    // The lambda captures document by reference; it lives until the function returns, which is
    // after the modal Exec ends.
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, [&](QPrinter* printer) {
        const PrintResult result = PrintDocument(*document, *printer);
        if (result != PrintResult::Printed) {
            ShowError(PrintFailureText(result, *printer));
        }
    });
    services_.modal.Exec(preview);
}

// Returns false with error filled when writing fails; callers build the message from it.
bool ResultsWindow::WritePage(const QString& fileName, QString* error) {
    Recompute();
    return platform::WriteFileIntoFolder(
        fileName,
        ResultPageBytes(results_, events_.Data(), services_.clock.Now().date(), services_.appTitle),
        error);
}

// sep is the column separator, tab or semicolon as SaveTextClick chooses.
bool ResultsWindow::WriteText(const QString& fileName, QChar sep, QString* error) {
    Recompute();
    return platform::WriteFileIntoFolder(
        fileName, ResultTextBytes(results_, events_.Data(), services_.clock.Now().date(), sep),
        error);
}

void ResultsWindow::HtmlClick() {
    const QString name =
        AskSaveName(QStringLiteral("HTML-Seite (*.html)"), QStringLiteral("html"), nullptr);
    if (name.isEmpty()) {
        return;
    }
    QString error;
    if (!WritePage(name, &error)) {
        ShowError(QStringLiteral("Die Wertung kann nicht gespeichert werden:\n%1\n%2")
                      .arg(QDir::toNativeSeparators(name), error));
    }
}

void ResultsWindow::SaveTextClick() {
    QString filter;
    // The tab type comes first, so it is preselected, and "txt" matches it as the starting suffix.
    const QString name = AskSaveName(kTabFilter + QStringLiteral(";;") + kSemicolonFilter,
                                     QStringLiteral("txt"), &filter);
    if (name.isEmpty()) {
        return;
    }
    // The chosen file type decides the separator, whatever the name ends in.
    const QChar sep = filter == kSemicolonFilter ? QChar(u';') : QChar(u'\t');
    QString error;
    if (!WriteText(name, sep, &error)) {
        ShowError(QStringLiteral("Die Wertung kann nicht gespeichert werden:\n%1\n%2")
                      .arg(QDir::toNativeSeparators(name), error));
    }
}

// If Connect fails, the operator gets a message and no workbook is created. Each row from
// SpreadsheetRows is written by setting Items and then calling WriteLine, so Items must be set
// before every WriteLine.
void ResultsWindow::SpreadsheetClick() {
    Recompute();
    TExcel excel(services_.automation);
    if (!excel.Connect()) {
        ShowError(QStringLiteral("Die Tabellenkalkulation kann nicht gestartet werden."));
        return;
    }
    try {
        excel.AddWorkbook();
        for (const QStringList& row :
             SpreadsheetRows(results_, events_.Data(), services_.clock.Now().date())) {
            excel.Items = row;
            excel.WriteLine();
        }
        excel.AutoFitColumns();
        excel.SelectFirstCell();
        // An office without a screen shows nothing: the workbook goes into
        // the documents folder and the operator is told where, as the
        // protocol's export does, instead of staying unseen in that office.
        if (!services_.automation.ShowsWindows()) {
            // The file name carries a FileStamp of the current time and is passed through
            // UnusedFileName with the automation's documents folder.
            const QString file = OfficeExports::UnusedFileName(
                services_.automation.DocumentsFolder(), QStringLiteral("Wertung-") +
                                                            FileStamp(services_.clock.Now()) +
                                                            QStringLiteral(".xlsx"));
            excel.SaveWorkbook(file);
            QMessageBox box(QMessageBox::Information, services_.appTitle,
                            QStringLiteral("LibreOffice Calc läuft hier ohne Bildschirm und kann "
                                           "die Tabelle nicht zeigen. Sie wurde gespeichert "
                                           "unter:\n") +
                                QDir::toNativeSeparators(file),
                            QMessageBox::Ok, this);
            box.setObjectName(QStringLiteral("ResultsSheetSaved"));
            services_.modal.Exec(box);
        }
    } catch (const platform::EAutomationError&) {
        ShowError(
            QStringLiteral("Die Wertung konnte nicht vollständig an die "
                           "Tabellenkalkulation übergeben werden."));
    }
}

}  // namespace results
