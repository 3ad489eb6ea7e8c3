// The outputs of the results window: print, preview, page, text, spreadsheet.
#include "platform/base/atomicfile.h"
#include "protocol/excel.h"
#include "protocol/protocolprint.h"
#include "results/resulttext.h"
#include "results/resulttextfile.h"
#include "results/window/resultspage.h"
#include "results/window/resultswindow.h"

#include <QDir>
#include <QFileDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QTextDocument>

namespace results {

namespace {

bool NoPrinterChosen(const QPrinter& printer) {
    return printer.outputFileName().isEmpty() &&
           (printer.outputFormat() == QPrinter::PdfFormat || printer.printerName().isEmpty());
}

const QString kTabFilter = QStringLiteral("Text, Tabulator getrennt (*.txt)");
const QString kSemicolonFilter = QStringLiteral("Text, Semikolon getrennt (*.csv)");

}  // namespace

QString ResultsWindow::AskSaveName(const QString& filter, const QString& suffix,
                                   QString* selectedFilter) {
    QFileDialog dialog(this, QStringLiteral("Wertung speichern"), services_.documentsFolder);
    dialog.setObjectName(QStringLiteral("ResultsSaveDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(filter);
    dialog.setDefaultSuffix(suffix);
    dialog.selectFile(QStringLiteral("Wertung-") +
                      services_.clock.Now().toString(QStringLiteral("yyyy-MM-dd")));
    if (services_.modal.Exec(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    if (selectedFilter) {
        *selectedFilter = dialog.selectedNameFilter();
    }
    return dialog.selectedFiles().front();
}

void ResultsWindow::PrintClick() {
    Recompute();
    QPrinter& printer = services_.printer();
    if (NoPrinterChosen(printer)) {
        ShowError(PrintFailureText(PrintResult::NoPrinter, printer));
        return;
    }
    const auto document = PrintablePage(ResultPageHtml(
        results_, events_.Data().settings, services_.clock.Now().date(), services_.appTitle));
    const PrintResult result = PrintDocument(*document, printer);
    if (result != PrintResult::Printed) {
        ShowError(PrintFailureText(result, printer));
    }
}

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

void ResultsWindow::PreviewClick() {
    Recompute();
    const auto document = PrintablePage(ResultPageHtml(
        results_, events_.Data().settings, services_.clock.Now().date(), services_.appTitle));
    QPrintPreviewDialog preview(&services_.printer(), this);
    preview.setObjectName(QStringLiteral("ResultsPreviewDialog"));
    preview.setWindowTitle(QStringLiteral("Druckvorschau Wertung"));
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, [&](QPrinter* printer) {
        const PrintResult result = PrintDocument(*document, *printer);
        if (result != PrintResult::Printed) {
            ShowError(PrintFailureText(result, *printer));
        }
    });
    services_.modal.Exec(preview);
}

bool ResultsWindow::WritePage(const QString& fileName, QString* error) {
    Recompute();
    return platform::WriteFileAtomically(
        fileName,
        ResultPageBytes(results_, events_.Data().settings, services_.clock.Now().date(),
                        services_.appTitle),
        error);
}

bool ResultsWindow::WriteText(const QString& fileName, QChar sep, QString* error) {
    Recompute();
    return platform::WriteFileAtomically(
        fileName,
        ResultTextBytes(results_, events_.Data().settings, services_.clock.Now().date(), sep),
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

void ResultsWindow::SpreadsheetClick() {
    Recompute();
    TExcel excel(services_.automation);
    if (!excel.Connect()) {
        ShowError(QStringLiteral("Die Tabellenkalkulation kann nicht gestartet werden."));
        return;
    }
    try {
        excel.AddWorkbook();
        const QStringList lines =
            ResultText(results_, events_.Data().settings, services_.clock.Now().date(), u'\t')
                .split(QStringLiteral("\r\n"));
        for (const QString& line : lines) {
            QStringList items;
            for (QString cell : line.split(u'\t')) {
                if (cell.startsWith(u'"') && cell.endsWith(u'"') && cell.size() >= 2) {
                    cell = cell.mid(1, cell.size() - 2)
                               .replace(QStringLiteral("\"\""), QStringLiteral("\""));
                }
                // A time reads as a number there, as in the protocol's export.
                static const QRegularExpression time(QStringLiteral("^[+]?[0-9]+,[0-9]+$"));
                if (time.match(cell).hasMatch()) {
                    cell.replace(u',', u'.');
                }
                items.append(cell);
            }
            excel.Items = items;
            excel.WriteLine();
        }
        excel.AutoFitColumns();
    } catch (const platform::EAutomationError&) {
        ShowError(
            QStringLiteral("Die Wertung konnte nicht vollständig an die "
                           "Tabellenkalkulation übergeben werden."));
    }
}

}  // namespace results
