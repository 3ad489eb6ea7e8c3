#pragma once

#include "results/scoring.h"

#include <QByteArray>
#include <QDate>
#include <QString>

namespace results {

// The result list as a page: a head with the settings line, then one table
// for the overall list and one per class, each with its column names in the
// table head (repeated on every printed page). Every text is escaped like
// the protocol page's; the page is iso-8859-1 like it, characters beyond
// that as numeric references.
QString ResultPageHtml(const ResultList& list, const EventSettings& settings, const QDate& date,
                       const QString& appTitle);

// The change log as a printable page, oldest first.
QString ChangeLogPageHtml(const QList<ChangeRecord>& changes, const QString& appTitle);

// The page file's bytes: iso-8859-1, CR LF line ends.
QByteArray ResultPageBytes(const ResultList& list, const EventSettings& settings, const QDate& date,
                           const QString& appTitle);

}  // namespace results
