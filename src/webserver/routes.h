#pragma once

#include "webserver/webcontent.h"

#include <QByteArray>
#include <QString>

namespace webserver {

// What the server sends back for one request.
struct Answer {
    int status = 200;
    QByteArray contentType;
    QByteArray body;
};

// The addresses the server knows:
//   /              the live results page
//   /klasse/N      the page of the N-th class (from 1)
//   /letztes       the last result, as the display shows it
//   /daten.json    everything as JSON
//   /stand         the version number; the pages poll it
// Only GET is answered; nothing is read from disk, every path that is not
// one of these is "not found". content is null before the first state.
Answer AnswerFor(bool isGet, const QString& path, const WebContent* content);

}  // namespace webserver
