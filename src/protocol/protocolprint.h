#pragma once

#include <QString>

#include <memory>

class QPrinter;
class QTextDocument;

// How a print of the protocol page ended.
enum class PrintResult {
    Printed,
    NoPrinter,      // no printer set up and no PDF file chosen
    CannotStart,    // the printer or the PDF file refused the job
    PageUnreadable  // the page file could not be read back
};

// The page laid out for paper the way a browser prints it. The rich-text
// layout takes the page's markup more literally than a browser: it keeps
// the head cells' 1 % column widths (so every cell wraps letter by letter)
// and draws pixel font sizes in printer dots. Both are undone here; the
// file on disk stays as it is.
std::unique_ptr<QTextDocument> PrintablePage(const QString& pageHtml);

// Prints document on printer (or on a preview's printer), one page after
// the other, with the table head repeated on every page.
PrintResult PrintDocument(QTextDocument& document, QPrinter& printer);

// Reads the page file (iso-8859-1) and prints it; NoPrinter without even
// trying when neither a printer nor a PDF file has been chosen.
PrintResult PrintPageFile(const QString& fileName, QPrinter& printer);

// The operator's German message for a print that did not happen; empty for
// PrintResult::Printed.
QString PrintFailureText(PrintResult result, const QPrinter& printer);
