/*
 * Turns a saved HTML protocol page into a paper print. PrintablePage loads the markup into a
 * rich-text document and rewrites pixel font sizes and fixed column widths. PrintDocument lays
 * that document out on the printer's page, less margins and a footer band, and paints it slice by
 * slice. When there is more than one page, each page gets a "Seite x von y" footer. PrintPageFile
 * checks that a printer or PDF file is chosen before reading the file and printing.
 * PrintFailureText turns the outcome into the operator's message.
 */
#include "protocol/protocolprint.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QPainter>
#include <QPrinter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include <algorithm>
#include <vector>

namespace {

// A browser's CSS pixel is 1/96 inch; the page's pixel sizes mean that.
constexpr double kPointsPerCssPixel = 72.0 / 96.0;
// Distance of the text from the paper's edge, as browsers print.
constexpr double kPaperMarginMm = 15.0;
// The footer band below the body is 1.5 times this font's line height.
constexpr double kFooterPoints = 8.0;

// Each pixel size becomes points at 0.75 points per pixel, so 16 px becomes 12 pt; block formats
// are changed first, then each fragment.
void PixelSizesToPoints(QTextDocument& document) {
    struct Change {
        int position;
        int length;
        QTextCharFormat format;
    };
    auto converted = [](QTextCharFormat format) {
        const int pixels = format.intProperty(QTextFormat::FontPixelSize);
        format.clearProperty(QTextFormat::FontPixelSize);
        format.setFontPointSize(pixels * kPointsPerCssPixel);
        return format;
    };
    // Collected first: changing formats merges the fragments being walked.
    std::vector<Change> changes;
    std::vector<QTextBlock> emptyBlocks;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block.charFormat().hasProperty(QTextFormat::FontPixelSize)) {
            emptyBlocks.push_back(block);  // also sizes a cell without text
        }
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.charFormat().hasProperty(QTextFormat::FontPixelSize)) {
                changes.push_back(
                    {fragment.position(), fragment.length(), converted(fragment.charFormat())});
            }
        }
    }
    QTextCursor cursor(&document);
    // Format changes add or remove no characters, so the positions collected above still point at
    // the same text.
    for (const QTextBlock& block : emptyBlocks) {
        cursor.setPosition(block.position());
        cursor.setBlockCharFormat(converted(block.charFormat()));
    }
    for (const Change& change : changes) {
        cursor.setPosition(change.position);
        cursor.setPosition(change.position + change.length, QTextCursor::KeepAnchor);
        cursor.setCharFormat(change.format);
    }
}

// Columns without widths of their own are as wide as their content.
void FreeColumnWidths(QTextFrame& frame) {
    // Recurses into every child frame, so tables nested inside a table's cells lose their width
    // constraints as well.
    for (QTextFrame* child : frame.childFrames()) {
        if (auto* table = qobject_cast<QTextTable*>(child)) {
            QTextTableFormat format = table->format();
            format.clearColumnWidthConstraints();
            table->setFormat(format);
        }
        FreeColumnWidths(*child);
    }
}

// An existing path must be a writable regular file. A new file needs an existing, writable folder
// to be created in.
bool CanWrite(const QString& fileName) {
    const QFileInfo file(fileName);
    if (file.exists()) {
        return file.isFile() && file.isWritable();
    }
    const QFileInfo folder(file.absolutePath());
    return folder.isDir() && folder.isWritable();
}

// With no output file, PDF output has nowhere to go, and native output needs a printer name.
bool NoPrinterChosen(const QPrinter& printer) {
    return printer.outputFileName().isEmpty() &&
           (printer.outputFormat() == QPrinter::PdfFormat || printer.printerName().isEmpty());
}

}  // namespace

std::unique_ptr<QTextDocument> PrintablePage(const QString& pageHtml) {
    auto document = std::make_unique<QTextDocument>();
    // A browser's default text: 16 CSS pixels, in points so that it scales.
    document->setDefaultFont(QFont(QStringLiteral("Arial"), 12));
    document->setHtml(pageHtml);
    PixelSizesToPoints(*document);
    FreeColumnWidths(*document->rootFrame());
    return document;
}

PrintResult PrintDocument(QTextDocument& document, QPrinter& printer) {
    // A refused start leaves the printer "active" for good, and then the
    // printer setup could no longer change it: a file that cannot be
    // written is found beforehand.
    if (!printer.outputFileName().isEmpty() && !CanWrite(printer.outputFileName())) {
        return PrintResult::CannotStart;
    }
    QPainter painter;
    if (!painter.begin(&printer)) {
        return PrintResult::CannotStart;
    }
    // toDevice turns millimetres into printer dots: 15 mm at 600 dpi is 15 / 25.4 × 600 ≈ 354
    // dots.
    const int dpi = printer.resolution();
    auto toDevice = [dpi](double mm) { return mm / 25.4 * dpi; };
    // The painter starts at the printable area; margins the printer lacks
    // are added up to the usual paper margin.
    const QMarginsF printerMargins = printer.pageLayout().margins(QPageLayout::Millimeter);
    const QRectF area(QPointF(0, 0), printer.pageLayout().paintRectPixels(dpi).size());
    QFont footer(QStringLiteral("Arial"));
    footer.setPointSizeF(kFooterPoints);
    const double footerHeight = QFontMetricsF(footer, &printer).height() * 1.5;
    // Each side adds only what the printer's own margin lacks of 15 mm, so a 5 mm hardware margin
    // gains 10 mm. The bottom takes the larger of that and the footer band, so the page number
    // always fits below the body.
    const QRectF body = area.adjusted(
        toDevice(std::max(0.0, kPaperMarginMm - printerMargins.left())),
        toDevice(std::max(0.0, kPaperMarginMm - printerMargins.top())),
        -toDevice(std::max(0.0, kPaperMarginMm - printerMargins.right())),
        -std::max(footerHeight, toDevice(std::max(0.0, kPaperMarginMm - printerMargins.bottom()))));

    // The layout is measured in the printer's dots, so point sizes print true. A page size of the
    // body's size splits the flow into pageCount pages.
    document.documentLayout()->setPaintDevice(&printer);
    document.setPageSize(body.size());
    const int pages = document.pageCount();
    for (int page = 0; page < pages; ++page) {
        if (page > 0 && !printer.newPage()) {
            return PrintResult::CannotStart;
        }
        painter.save();
        painter.translate(body.topLeft());
        // Page n is the band of the continuous layout starting at n × body height. Shifting up by
        // view.top brings it to the body's top, and the clip keeps the neighbouring pages' lines
        // off this sheet.
        const QRectF view(0, page * body.height(), body.width(), body.height());
        painter.translate(0, -view.top());
        painter.setClipRect(view);
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = view;
        // Text is forced to black whatever the application palette says.
        context.palette.setColor(QPalette::Text, Qt::black);
        document.documentLayout()->draw(&painter, context);
        // The page's translation and clip are undone first, so the footer box is placed in sheet
        // coordinates and is not clipped away.
        painter.restore();

        if (pages > 1) {
            painter.setFont(footer);
            painter.setPen(Qt::black);
            const QRectF footerBox(body.left(), body.bottom(), body.width(), footerHeight);
            painter.drawText(footerBox, Qt::AlignRight | Qt::AlignBottom,
                             QStringLiteral("Seite %1 von %2").arg(page + 1).arg(pages));
        }
    }
    // A job can also fail while it is spooled; that shows only here and is reported like a refused
    // start.
    if (!painter.end() || printer.printerState() == QPrinter::Error) {
        return PrintResult::CannotStart;
    }
    return PrintResult::Printed;
}

PrintResult PrintPageFile(const QString& fileName, QPrinter& printer) {
    // Judged before any start, which would leave the printer stuck.
    if (NoPrinterChosen(printer)) {
        return PrintResult::NoPrinter;
    }
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        return PrintResult::PageUnreadable;
    }
    // Latin-1 maps each byte to one character, so reading the file cannot fail on its contents.
    const auto document = PrintablePage(QString::fromLatin1(file.readAll()));
    return PrintDocument(*document, printer);
}

QString PrintFailureText(PrintResult result, const QPrinter& printer) {
    switch (result) {
        case PrintResult::Printed:
            return {};
        case PrintResult::NoPrinter:
            return QStringLiteral(
                "Es ist kein Drucker eingerichtet.\n"
                "Unter „Drucker“ (Alt+D) lässt sich ein Drucker oder der Druck in eine "
                "PDF-Datei wählen.");
        case PrintResult::CannotStart:
            // With an output file set, the message names that file's full path; otherwise it names
            // the printer.
            if (!printer.outputFileName().isEmpty()) {
                return QStringLiteral("Die Druckdatei kann nicht geschrieben werden:\n%1")
                    .arg(QFileInfo(printer.outputFileName()).absoluteFilePath());
            }
            return QStringLiteral("Der Drucker „%1“ nimmt den Druck nicht an.")
                .arg(printer.printerName());
        case PrintResult::PageUnreadable:
            return QStringLiteral("Die Protokollseite kann nicht gelesen werden.");
    }
    // Reached only for a value outside the listed enumerators.
    return {};
}
