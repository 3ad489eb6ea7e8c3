/*
 * Builds the audience results page as HTML from a PageContent. The page has a head with the reload
 * and style settings, a heading and a "Stand" line, then the participant on course if there is
 * one, the last finished run as a table of captions and values, and one standings table per class
 * heading. Every text from the content goes through HtmlEscape. LivePageBytes turns the page into
 * Latin-1 bytes, and LivePageFileName places the file in a folder.
 */
#include "audience/livepage.h"

#include "protocol/protocolpage.h"

#include <QDir>
#include <QStringList>

namespace audience {

namespace {

// The class name goes in unquoted, which suits the single-word classes passed here, such as "r".
QString Cell(const QString& text, const char* cls = nullptr) {
    const QString open =
        cls ? QStringLiteral("<td class=%1>").arg(QLatin1String(cls)) : QStringLiteral("<td>");
    return open + HtmlEscape(text) + QStringLiteral("</td>");
}

// One table row: the caption in a header cell and the value in a data cell.
QString Row(const QString& caption, const QString& value) {
    return QStringLiteral("<tr><th>") + HtmlEscape(caption) + QStringLiteral("</th>") +
           Cell(value) + QStringLiteral("</tr>");
}

// The second arg call replaces %2 and %3 in a single pass, so a name that itself contains "%3" is
// not substituted again; for example, 12, "Name" and "A" give "12 Name (A)".
QString Participant(int number, const QString& name, const QString& className) {
    return QStringLiteral("%1 %2 (%3)").arg(number).arg(name, className);
}

}  // namespace

QString LivePageHtml(const PageContent& c) {
    // With no event title, the application title serves as both the page title and the heading.
    const QString heading = c.eventTitle.isEmpty() ? c.appTitle : c.eventTitle;
    QStringList lines = {
        QStringLiteral("<!DOCTYPE html>"),
        QStringLiteral("<HTML>"),
        QStringLiteral("<HEAD>"),
        QStringLiteral("<META http-equiv=Content-Type content=\"text/html; charset=iso-8859-1\">"),
        QStringLiteral("<META http-equiv=refresh content=%1>").arg(kPageReloadSeconds),
        QStringLiteral("<META name=viewport content=\"width=device-width, initial-scale=1\">"),
        QStringLiteral("<TITLE>Anzeige ") + HtmlEscape(heading) + QStringLiteral("</TITLE>"),
        QStringLiteral("<STYLE type=text/css>"),
        QStringLiteral("\tbody {font-family:Arial,sans-serif; margin:8px; background:#000000; "
                       "color:#FFFFFF; font-size:18px}"),
        QStringLiteral("\th1 {font-size:22px; margin:4px 0} h2 {font-size:20px; margin:14px 0 4px; "
                       "color:#00FFFF}"),
        QStringLiteral("\ttable {border-collapse:collapse; width:100%}"),
        QStringLiteral("\ttd, th {padding:4px 6px; text-align:left; border-bottom:1px solid "
                       "#404040}"),
        QStringLiteral("\t.r {text-align:right; white-space:nowrap} .big {font-size:28px; "
                       "color:#00FFFF}"),
        QStringLiteral("\tp.s {font-size:13px; color:#C0C0C0}"),
        QStringLiteral("</STYLE></HEAD>"),
        QStringLiteral("<BODY>"),
        QStringLiteral("<H1>") + HtmlEscape(heading) + QStringLiteral("</H1>"),
        QStringLiteral("<P class=s>Stand: ") +
            HtmlEscape(c.written.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"))) +
            QStringLiteral(" &middot; ") + HtmlEscape(c.settingsLine) + QStringLiteral("</P>"),
    };
    // The section for the participant on course appears only while a run is being timed.
    if (c.running) {
        lines << QStringLiteral("<H2>Auf der Strecke</H2>")
              << QStringLiteral("<P class=big>") +
                     HtmlEscape(Participant(c.running->startNumber, c.running->name,
                                            c.running->className)) +
                     QStringLiteral("</P>");
    }
    if (c.last) {
        const FinishedRun& r = *c.last;
        lines << QStringLiteral("<H2>Letztes Ergebnis</H2>") << QStringLiteral("<table>")
              << Row(QStringLiteral("Teilnehmer"), Participant(r.startNumber, r.name, r.className))
              << Row(QStringLiteral("Lauf %1").arg(r.lap), r.rawText);
        // The penalty row is left out when the run has no penalty text.
        if (!r.penaltyText.isEmpty()) {
            lines << Row(QStringLiteral("Strafzeit"), r.penaltyText);
        }
        lines << Row(QStringLiteral("Ergebnis"), r.resultText);
        // A rank of 0 or less counts as unranked and shows neither a place nor a gap; an empty gap
        // marks the class leader.
        if (r.rank > 0) {
            lines << Row(QStringLiteral("Platz"), QStringLiteral("%1.").arg(r.rank))
                  << Row(QStringLiteral("Abstand"),
                         r.gapText.isEmpty() ? QStringLiteral("Klassenbester") : r.gapText);
        }
        if (!r.note.isEmpty()) {
            // The note gets an empty caption cell so it keeps the table's two columns.
            lines << Row(QString(), r.note);
        }
        lines << QStringLiteral("</table>");
    }
    // Each heading closes the previous class's table and opens a new one; the last table is closed
    // after the loop.
    bool open = false;
    for (const StandingsLine& line : c.standings) {
        if (line.heading) {
            if (open) {
                lines << QStringLiteral("</table>");
            }
            lines << QStringLiteral("<H2>") + HtmlEscape(line.name) + QStringLiteral("</H2>")
                  << QStringLiteral("<table>");
            open = true;
            continue;
        }
        // Place, number, result and gap are right-aligned through class r, and the name is
        // left-aligned.
        lines << QStringLiteral("<tr>") + Cell(line.rank, "r") + Cell(line.number, "r") +
                     Cell(line.name) + Cell(line.result, "r") + Cell(line.gap, "r") +
                     QStringLiteral("</tr>");
    }
    if (open) {
        lines << QStringLiteral("</table>");
    }
    lines << QStringLiteral("</BODY></HTML>");
    // Lines are joined with CR LF, and the page ends with a final CR LF.
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

QByteArray LivePageBytes(const PageContent& content) {
    // Every character beyond iso-8859-1 is a reference by now.
    return LivePageHtml(content).toLatin1();
}

QString LivePageFileName(const QString& folder) {
    // The file is always named anzeige.html inside the given folder.
    return QDir(folder).filePath(QStringLiteral("anzeige.html"));
}

}  // namespace audience
