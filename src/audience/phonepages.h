#pragma once

#include "audience/livepage.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

// The results page as the built-in web server gives it to phones: the same
// page as the file, but it follows the results without reloading (it asks
// for the version every few seconds and swaps its body when that moved on),
// a page per class, the last result alone, and the whole state as JSON.
namespace audience {

// Seconds between a phone's questions for the version.
constexpr int kPhonePollSeconds = 2;

struct PhonePages {
    QByteArray page;                     // UTF-8 HTML
    QByteArray last;                     // UTF-8 HTML
    std::vector<QByteArray> classPages;  // UTF-8 HTML, in list order
    QByteArray feed;                     // JSON
};

// The classes in the order of the standings (their headings).
std::vector<QString> ClassNames(const PageContent& content);
// The standings of the index-th class alone; the run on the track and the
// last result stay on the whole page.
PageContent ClassContent(const PageContent& content, std::size_t index);

// The live page's HTML for the server: links to the class pages, polling of
// /stand instead of the reload, UTF-8.
QString PhonePageHtml(const PageContent& content, std::uint64_t version);
QByteArray ResultsJson(const PageContent& content, std::uint64_t version);

// Every page of one state.
PhonePages MakePhonePages(const PageContent& content, std::uint64_t version);

}  // namespace audience
