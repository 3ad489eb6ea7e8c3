/*
 * Maps one request's method and path to a status, a content type and a body. The body comes only
 * from the prepared WebContent or from a short plain-text message. The checks run in a fixed
 * order: method, then whether content exists, then the exact paths, then the class prefix, and
 * anything left over gets 404.
 */
#include "webserver/routes.h"

#include <algorithm>

namespace webserver {

namespace {

const QByteArray kHtml = "text/html; charset=utf-8";
const QByteArray kText = "text/plain; charset=utf-8";
const QByteArray kJson = "application/json; charset=utf-8";

// Appends a newline so every plain-text message body ends with a line break.
Answer Text(int status, const char* text) {
    return {status, kText, QByteArray(text) + '\n'};
}

}  // namespace

Answer AnswerFor(bool isGet, const QString& path, const WebContent* content) {
    // The method is checked before the content, so a non-GET request before the first state gets
    // 405 rather than 503.
    if (!isGet) {
        return Text(405, "Nur Lesen (GET) ist erlaubt.");
    }
    if (!content) {
        return Text(503, "Noch keine Ergebnisse - bitte gleich noch einmal laden.");
    }
    if (path == QLatin1String("/")) {
        return {200, kHtml, content->page};
    }
    if (path == QLatin1String("/letztes")) {
        return {200, kHtml, content->last};
    }
    if (path == QLatin1String("/daten.json")) {
        return {200, kJson, content->feed};
    }
    if (path == QLatin1String("/stand")) {
        return {200, kText, QByteArray::number(static_cast<qulonglong>(content->version))};
    }
    static const QLatin1String classPrefix("/klasse/");
    if (path.startsWith(classPrefix)) {
        bool ok = false;
        const QString digits = path.mid(classPrefix.size());
        // Digits only: no sign, no blanks, nothing that reads past the list.
        const bool plain = !digits.isEmpty() && digits.size() <= 6 &&
                           std::all_of(digits.begin(), digits.end(),
                                       [](QChar c) { return c >= u'0' && c <= u'9'; });
        // toInt only ever sees one to six ASCII digits, so it cannot overflow. For example,
        // "/klasse/007" gives 7, while "/klasse/+1" or "/klasse/1a" fail the check and get 404.
        const qsizetype n = plain ? digits.toInt(&ok) : 0;
        // N counts from 1, so "/klasse/1" serves classPages[0]. Zero, or a number past the last
        // class, gets 404.
        if (ok && n >= 1 && n <= static_cast<qsizetype>(content->classPages.size())) {
            return {200, kHtml, content->classPages[static_cast<std::size_t>(n - 1)]};
        }
        return Text(404, "Diese Klasse gibt es nicht (mehr).");
    }
    return Text(404, "Diese Seite gibt es nicht.");
}

}  // namespace webserver
