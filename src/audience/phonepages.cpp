/*
 * Builds everything the built-in web server hands to phones from one PageContent and its version.
 * The live page's HTML is rewritten by text replacement into a UTF-8 page that polls for the
 * version instead of reloading and links to each class. The same state is also cut into a
 * last-result page, one page per class and a JSON feed. ClassNames and ClassContent both count
 * class headings in standings order, so class page i in MakePhonePages matches the link
 * /klasse/i+1 that Links writes.
 */
#include "audience/phonepages.h"

#include "protocol/protocolpage.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

namespace audience {

namespace {

// Asks for the version and, when it moved on, fetches the page it is on and
// swaps the body: no reload, no flicker, the scroll position stays. Without
// JavaScript the page reloads itself as the file does.
QString PollScript(std::uint64_t version) {
    // The script keeps the version in stand and asks /stand. Only when the trimmed answer is
    // non-empty and differs does it fetch its own path again and copy over body and title. It then
    // reads the new version from the page's stand meta, or falls back to the answer. Errors are
    // swallowed, and every round schedules the next one. Both %2 take the delay in ms, so 2 s
    // becomes 2000.
    return QStringLiteral(
               "<SCRIPT>\r\n"
               "var stand=%1;\r\n"
               "function frage(){fetch('/stand',{cache:'no-store'})"
               ".then(function(r){return r.ok?r.text():''})"
               ".then(function(t){t=t.trim();if(!t||t==String(stand))return;"
               "return fetch(location.pathname,{cache:'no-store'})"
               ".then(function(r){return r.ok?r.text():null})"
               ".then(function(h){if(h===null)return;"
               "var d=new DOMParser().parseFromString(h,'text/html');"
               "var m=d.querySelector('meta[name=stand]');"
               "document.body.innerHTML=d.body.innerHTML;document.title=d.title;"
               "stand=m?Number(m.content):Number(t);});})"
               ".catch(function(){}).then(function(){setTimeout(frage,%2);});}\r\n"
               "setTimeout(frage,%2);\r\n"
               "</SCRIPT>")
        .arg(version)
        .arg(kPhonePollSeconds * 1000);
}

// The navigation line: the whole page, the last result, then one link per class numbered from 1 in
// the given order. Classes {A, B} give /klasse/1 and /klasse/2, and the names are HTML-escaped.
QString Links(const std::vector<QString>& classes) {
    QStringList links = {QStringLiteral("<a href=\"/\">Alle</a>"),
                         QStringLiteral("<a href=\"/letztes\">Letztes Ergebnis</a>")};
    for (std::size_t i = 0; i < classes.size(); ++i) {
        links << QStringLiteral("<a href=\"/klasse/%1\">").arg(i + 1) + HtmlEscape(classes[i]) +
                     QStringLiteral("</a>");
    }
    return QStringLiteral("<P class=s>") + links.join(QStringLiteral(" &middot; ")) +
           QStringLiteral("</P>");
}

QString Render(const PageContent& shown, const std::vector<QString>& classes,
               std::uint64_t version) {
    // Each replacement must match the live page's markup character for character; where it does
    // not, QString::replace leaves the text as it is.
    QString html = LivePageHtml(shown);
    // The charset becomes UTF-8, matching toUtf8 in MakePhonePages, and the version is published
    // as the stand meta that the script reads after a swap.
    html.replace(
        QStringLiteral("<META http-equiv=Content-Type content=\"text/html; charset=iso-8859-1\">"),
        QStringLiteral("<META charset=utf-8>\r\n<META name=stand content=%1>").arg(version));
    // The reload stays only for browsers without JavaScript; with JavaScript, the poll script
    // takes its place.
    html.replace(QStringLiteral("<META http-equiv=refresh content=%1>").arg(kPageReloadSeconds),
                 QStringLiteral("<NOSCRIPT><META http-equiv=refresh content=%1></NOSCRIPT>\r\n")
                         .arg(kPageReloadSeconds) +
                     PollScript(version));
    html.replace(QStringLiteral("</STYLE>"), QStringLiteral("\ta {color:#00FFFF}\r\n</STYLE>"));
    html.replace(QStringLiteral("<BODY>\r\n"),
                 QStringLiteral("<BODY>\r\n") + Links(classes) + QStringLiteral("\r\n"));
    return html;
}

// Empty text becomes JSON null, so a missing penalty, gap or note reads as null rather than "".
QJsonValue Text(const QString& text) {
    return text.isEmpty() ? QJsonValue() : QJsonValue(text);
}

}  // namespace

std::vector<QString> ClassNames(const PageContent& content) {
    std::vector<QString> names;
    for (const StandingsLine& line : content.standings) {
        if (line.heading) {
            names.push_back(line.name);
        }
    }
    return names;
}

// Copies everything, then drops the run on the track and the last result, keeping only the lines
// from the index-th heading up to the next heading. Lines before the first heading belong to no
// class, and an index past the last heading gives empty standings. With headings A, B and index 1:
// A compares 0 with 1, B compares 1 with 1, so only B's lines stay.
PageContent ClassContent(const PageContent& content, std::size_t index) {
    PageContent one = content;
    one.running.reset();
    one.last.reset();
    one.standings.clear();
    std::size_t heading = 0;
    bool inside = false;
    for (const StandingsLine& line : content.standings) {
        if (line.heading) {
            inside = heading++ == index;
        }
        if (inside) {
            one.standings.push_back(line);
        }
    }
    return one;
}

QString PhonePageHtml(const PageContent& content, std::uint64_t version) {
    return Render(content, ClassNames(content), version);
}

// titel falls back to the application title; a missing run or last result is an explicit null.
QByteArray ResultsJson(const PageContent& c, std::uint64_t version) {
    QJsonObject root;
    root[QStringLiteral("version")] = static_cast<qint64>(version);
    root[QStringLiteral("titel")] = c.eventTitle.isEmpty() ? c.appTitle : c.eventTitle;
    root[QStringLiteral("zeitpunkt")] = c.written.toString(Qt::ISODate);
    root[QStringLiteral("wertung")] = c.settingsLine;
    if (c.running) {
        root[QStringLiteral("aufDerStrecke")] =
            QJsonObject{{QStringLiteral("startnummer"), c.running->startNumber},
                        {QStringLiteral("name"), c.running->name},
                        {QStringLiteral("klasse"), c.running->className}};
    } else {
        root[QStringLiteral("aufDerStrecke")] = QJsonValue();
    }
    if (c.last) {
        const FinishedRun& r = *c.last;
        root[QStringLiteral("letztesErgebnis")] =
            QJsonObject{{QStringLiteral("startnummer"), r.startNumber},
                        {QStringLiteral("name"), r.name},
                        {QStringLiteral("klasse"), r.className},
                        {QStringLiteral("lauf"), r.lap},
                        {QStringLiteral("zeit"), r.rawText},
                        {QStringLiteral("strafzeit"), Text(r.penaltyText)},
                        {QStringLiteral("ergebnis"), r.resultText},
                        {QStringLiteral("platz"), r.rank > 0 ? QJsonValue(r.rank) : QJsonValue()},
                        {QStringLiteral("abstand"), Text(r.gapText)},
                        {QStringLiteral("hinweis"), Text(r.note)}};
    } else {
        root[QStringLiteral("letztesErgebnis")] = QJsonValue();
    }
    QJsonArray classes;
    QJsonObject current;
    QJsonArray lines;
    // Only a class that has a heading is appended, so lines gathered before the first heading are
    // discarded by the reset.
    const auto close = [&] {
        if (!current.isEmpty()) {
            current[QStringLiteral("teilnehmer")] = lines;
            classes.append(current);
        }
        current = {};
        lines = {};
    };
    for (const StandingsLine& line : c.standings) {
        if (line.heading) {
            close();
            current[QStringLiteral("name")] = line.name;
            continue;
        }
        // toInt gives 0 for a number that is not numeric.
        lines.append(QJsonObject{{QStringLiteral("platz"), Text(line.rank)},
                                 {QStringLiteral("startnummer"), line.number.toInt()},
                                 {QStringLiteral("name"), line.name},
                                 {QStringLiteral("ergebnis"), line.result},
                                 {QStringLiteral("abstand"), Text(line.gap)}});
    }
    close();
    root[QStringLiteral("klassen")] = classes;
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

// Class names are computed once, so every page carries the same links; the last page keeps the run
// and the last result but has no standings.
PhonePages MakePhonePages(const PageContent& content, std::uint64_t version) {
    const std::vector<QString> classes = ClassNames(content);
    PhonePages pages;
    pages.page = Render(content, classes, version).toUtf8();
    PageContent last = content;
    last.standings.clear();
    pages.last = Render(last, classes, version).toUtf8();
    for (std::size_t i = 0; i < classes.size(); ++i) {
        pages.classPages.push_back(Render(ClassContent(content, i), classes, version).toUtf8());
    }
    pages.feed = ResultsJson(content, version);
    return pages;
}

}  // namespace audience
