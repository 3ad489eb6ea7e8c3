#include "results/window/resultspage.h"

#include "protocol/protocolpage.h"
#include "results/changelog.h"
#include "results/resulttext.h"
#include "results/resulttextfile.h"

namespace results {

QString ResultPageHtml(const ResultList& list, const EventSettings& settings, const QDate& date,
                       const QString& appTitle) {
    const QString title = HtmlEscape(appTitle);
    QStringList lines = {
        QStringLiteral("<HTML>"),
        QStringLiteral("<HEAD>"),
        QStringLiteral("<TITLE>Wertung ") + title + QStringLiteral("</TITLE>"),
        QStringLiteral("<META http-equiv=Content-Type content=\"text/html; charset=iso-8859-1\">"),
        QStringLiteral("<STYLE type=text/css>"),
        QStringLiteral("\tbody {font-family:Arial; color:0; background-color:#ECF5FF}"),
        QStringLiteral("\th1 {background:#FFFFFF; text-align: center; font-size:14pt}"),
        QStringLiteral("\th2 {font-size:12pt; margin-top:12px}"),
        QStringLiteral("\ttd, th {font-size:12px; padding-right: 4px}"),
        QStringLiteral("</STYLE></HEAD>"),
        QStringLiteral("<BODY>"),
        QStringLiteral("<H1>Wertung</H1>"),
        QStringLiteral("<P>") + HtmlEscape(SettingsLine(settings, date)) + QStringLiteral("</P>"),
    };
    const QStringList columns = ResultColumns();
    for (const RankedList* ranked : ListsInOrder(list)) {
        lines.append(QStringLiteral("<H2>") + HtmlEscape(ranked->title) + QStringLiteral("</H2>"));
        lines.append(
            QStringLiteral("<table style=\"BORDER-COLLAPSE: collapse\" bgcolor=#FFFFFF "
                           "borderColor=#808080 border=1 cellpadding=3 width=100%>"));
        QString head = QStringLiteral("<thead align=left bgcolor=#91B5FF><tr>");
        for (const QString& c : columns) {
            head += QStringLiteral("<th>") + HtmlEscape(c) + QStringLiteral("</th>");
        }
        lines.append(head + QStringLiteral("</tr></thead>"));
        for (const QStringList& row : ResultRows(*ranked, list)) {
            QString line = QStringLiteral("<tr>");
            for (const QString& cell : row) {
                line += QStringLiteral("<td>") + HtmlEscape(cell) + QStringLiteral("</td>");
            }
            lines.append(line + QStringLiteral("</tr>"));
        }
        lines.append(QStringLiteral("</table>"));
    }
    lines.append(QStringLiteral("</BODY></HTML>"));
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

QString ChangeLogPageHtml(const QList<ChangeRecord>& changes, const QString& appTitle) {
    QStringList lines = {
        QStringLiteral("<HTML><HEAD><TITLE>Änderungen ") + HtmlEscape(appTitle) +
            QStringLiteral("</TITLE>"),
        QStringLiteral("<STYLE type=text/css>"),
        QStringLiteral("\tbody {font-family:Arial}"),
        QStringLiteral("\th1 {text-align: center; font-size:14pt}"),
        QStringLiteral("\ttd, th {font-size:11px; padding-right: 4px}"),
        QStringLiteral("</STYLE></HEAD><BODY>"),
        QStringLiteral("<H1>Änderungen der Wertung</H1>"),
        QStringLiteral("<table style=\"BORDER-COLLAPSE: collapse\" border=1 cellpadding=3 "
                       "width=100%>"),
    };
    QString head = QStringLiteral("<thead align=left><tr>");
    for (const QString& c : ChangeLogColumns()) {
        head += QStringLiteral("<th>") + HtmlEscape(c) + QStringLiteral("</th>");
    }
    lines.append(head + QStringLiteral("</tr></thead>"));
    for (const ChangeRecord& r : changes) {
        QString line = QStringLiteral("<tr>");
        for (const QString& cell : ChangeLogRow(r)) {
            line += QStringLiteral("<td>") + HtmlEscape(cell) + QStringLiteral("</td>");
        }
        lines.append(line + QStringLiteral("</tr>"));
    }
    lines.append(QStringLiteral("</table></BODY></HTML>"));
    return lines.join(QStringLiteral("\r\n"));
}

QByteArray ResultPageBytes(const ResultList& list, const EventSettings& settings, const QDate& date,
                           const QString& appTitle) {
    // Every character beyond iso-8859-1 is a reference by now.
    return ResultPageHtml(list, settings, date, appTitle).toLatin1();
}

}  // namespace results
