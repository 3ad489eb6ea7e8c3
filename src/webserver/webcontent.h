#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

namespace webserver {

// Everything the server answers with, made in one go from one state of the
// results; the server never reads anything else.
struct WebContent {
    std::uint64_t version = 0;           // counts up with every change; phones poll it
    QByteArray page;                     // the live results page (UTF-8 HTML)
    QByteArray last;                     // the display's last result (UTF-8 HTML)
    std::vector<QByteArray> classPages;  // one page per class, in list order
    QByteArray feed;                     // the whole state as JSON
};

// Makes the content for a version number. Runs on the server's thread, so
// it must use only what it captured by value.
using ContentMaker = std::function<WebContent(std::uint64_t version)>;

}  // namespace webserver
