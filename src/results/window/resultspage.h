#pragma once

#include "results/eventdata.h"
#include "results/scoring.h"

#include <QByteArray>
#include <QDate>
#include <QString>

namespace results {

// The result list as a page, for the browser and for paper: the event's
// title line as its heading, the settings line and the legend of the run
// cells, then one table for the overall list and one per class, each with
// its column names in the table head (repeated on every printed page) and
// one column per run (the time that stands for it, below it the driven time
// and the penalties). With event.classPerPage every class list starts a new
// printed page. The page is UTF-8 and fits a phone: at a phone's width the
// runs, car, club and the gap to the one ahead are left out, so place, name,
// result and gap stay on the screen, and a table still wider scrolls inside
// its own box. Every text is escaped.
QString ResultPageHtml(const ResultList& list, const EventData& event, const QDate& today,
                       const QString& appTitle);

// The change log as a printable page, oldest first.
QString ChangeLogPageHtml(const QList<ChangeRecord>& changes, const QString& appTitle);

// The page file's bytes: UTF-8, CR LF line ends.
QByteArray ResultPageBytes(const ResultList& list, const EventData& event, const QDate& today,
                           const QString& appTitle);

}  // namespace results
