#pragma once

#include "audience/showlogic.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace audience {

// What the results page shows: the same as the audience display, all at
// once, since a phone scrolls where the television turns pages.
struct PageContent {
    QString appTitle;
    QString eventTitle;    // the event's title line; the page's heading when set
    QString settingsLine;  // the rule and penalties that made the standings
    QDateTime written;     // "Stand:" of the page
    std::optional<CurrentRun> running;
    std::optional<FinishedRun> last;
    std::vector<StandingsLine> standings;  // every class, headings first
};

// Seconds after which a browser showing the page loads it again.
constexpr int kPageReloadSeconds = 5;

// The page: reloads itself every kPageReloadSeconds, fits a phone's width,
// every text escaped like the protocol page's (iso-8859-1, characters beyond
// it as numeric references).
QString LivePageHtml(const PageContent& content);
// The file's bytes: iso-8859-1, CR LF line ends.
QByteArray LivePageBytes(const PageContent& content);

// The page's file in the chosen folder.
QString LivePageFileName(const QString& folder);

}  // namespace audience
