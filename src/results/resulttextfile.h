#pragma once

#include "results/eventdata.h"
#include "results/scoring.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>

#include <vector>

namespace results {

// Every ranked list in one order for all outputs: the overall list first,
// then one per class.
std::vector<const RankedList*> ListsInOrder(const ResultList& list);

// The result list as text for a spreadsheet or an editor: the event's title
// line ("Wertung" without one), the settings line with the event's date (else
// today's), the legend of the run cells, then per list its title, the column
// names (one column per run) and one line per participant, an empty line
// after each list. Cells are separated by sep (TAB or ';'); lines end with
// CR LF. Each cell is written as FileCell does.
QString ResultText(const ResultList& list, const EventData& event, const QDate& today, QChar sep);

// The file's bytes in the program's rule: Windows-1252, or UTF-8 with a
// byte-order mark when a character does not fit.
QByteArray ResultTextBytes(const ResultList& list, const EventData& event, const QDate& today,
                           QChar sep);

// One cell of the text files. A cell that a spreadsheet would take for a
// formula (it starts with =, +, -, @, TAB or CR and is no plain number such
// as "+0,49") gets a "'" in front, so it is imported as the text it is. A
// cell that holds the separator, a double quote or a line break is put in
// double quotes with inner quotes doubled, as spreadsheets read it, so a
// name with ";" stays one cell.
QString FileCell(const QString& text, QChar sep);

// The same lines for the spreadsheet application, cell by cell as it takes
// them: place, start number, totals and gaps as numbers with a decimal point
// ("1", "61.2", "0.49"), everything else as text.
std::vector<QStringList> SpreadsheetRows(const ResultList& list, const EventData& event,
                                         const QDate& today);

}  // namespace results
