#pragma once

#include "results/scoring.h"

#include <QByteArray>
#include <QDate>
#include <QString>

namespace results {

// Every ranked list in one order for all outputs: the overall list first,
// then one per class.
std::vector<const RankedList*> ListsInOrder(const ResultList& list);

// The result list as text for a spreadsheet or an editor: a title line, the
// settings line, then per list its title, the column names and one line per
// participant, an empty line after each list. Cells are separated by sep
// (TAB or ';'); lines end with CR LF. A cell that holds the separator, a
// double quote or a line break is put in double quotes with inner quotes
// doubled, as spreadsheets read it, so a name with ";" stays one cell.
QString ResultText(const ResultList& list, const EventSettings& settings, const QDate& date,
                   QChar sep);

// The file's bytes in the program's rule: Windows-1252, or UTF-8 with a
// byte-order mark when a character does not fit.
QByteArray ResultTextBytes(const ResultList& list, const EventSettings& settings, const QDate& date,
                           QChar sep);

}  // namespace results
