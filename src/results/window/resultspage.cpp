/*
 * Builds the result list and the change log as HTML pages. ResultPageHtml writes a fixed head with
 * an inline style sheet, then for each list from ListsInOrder a heading and a table, whose head
 * comes from OutputColumns and whose rows come from OutputRows. Each cell gets classes by its
 * column: "w" is hidden at phone width, "n" is right-aligned without wrapping, "r" is
 * right-aligned. Run cells are built from the row's RunCell data, the other cells from the flat
 * text of OutputCells. ResultPageBytes encodes the finished page as UTF-8.
 */
#include "results/window/resultspage.h"

#include "results/changelog.h"
#include "results/resulttext.h"
#include "results/resulttextfile.h"
#include "results/resulttexttable.h"

#include <QStringList>

namespace results {

namespace {

QString Escape(const QString& text) {
    return text.toHtmlEscaped();
}

// The html passed in is already escaped; an empty cls gives a bare td tag.
QString Cell(const QString& html, const QString& cls = {}) {
    return (cls.isEmpty() ? QStringLiteral("<td>") : QStringLiteral("<td class=\"%1\">").arg(cls)) +
           html + QStringLiteral("</td>");
}

// Columns a phone leaves out (class "w"): the runs, car, club and the gap
// to the one ahead.
bool WideOnly(int column, int runColumns) {
    // Runs fill kFirstRunColumn up to afterRuns - 1; afterRuns is the result, afterRuns + 1 the
    // gap to the leader, afterRuns + 2 the gap to the one ahead. With 3 run columns, the hidden
    // ones are 4, 5, the three runs and kFirstRunColumn + 5.
    const int afterRuns = kFirstRunColumn + runColumns;
    return column == 4 || column == 5 || (column >= kFirstRunColumn && column < afterRuns) ||
           column == afterRuns + 2;
}

QString RunHtml(const RunCell& run) {
    // "nicht beendet" is one state: its words stay together on paper.
    QString html = Escape(run.main).replace(u' ', QStringLiteral("&nbsp;"));
    if (!run.detail.isEmpty()) {
        // Time and penalties read as one: they never part over lines.
        html += QStringLiteral("<br><span class=\"d\">") +
                Escape(run.detail).replace(u' ', QStringLiteral("&nbsp;")) +
                QStringLiteral("</span>");
    }
    return html;
}

}  // namespace

QString ResultPageHtml(const ResultList& list, const EventData& event, const QDate& today,
                       const QString& appTitle) {
    const QString heading = ListHeading(event.title);
    const QString pageTitle =
        event.title.IsEmpty() ? QStringLiteral("Wertung ") + appTitle : heading;
    QStringList lines = {
        QStringLiteral("<!DOCTYPE html>"),
        QStringLiteral("<html lang=\"de\">"),
        QStringLiteral("<head>"),
        QStringLiteral("<meta charset=\"utf-8\">"),
        QStringLiteral("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"),
        QStringLiteral("<title>") + Escape(pageTitle) + QStringLiteral("</title>"),
        QStringLiteral("<style type=\"text/css\">"),
        QStringLiteral("\tbody {font-family:Arial,sans-serif; color:#000000; "
                       "background-color:#ECF5FF; margin:8px}"),
        QStringLiteral("\th1 {background:#FFFFFF; text-align:center; font-size:14pt}"),
        QStringLiteral("\th2 {font-size:12pt; margin-top:12px}"),
        QStringLiteral("\tp {font-size:12px; margin:2px 0}"),
        QStringLiteral("\tdiv.list {overflow-x:auto}"),
        QStringLiteral("\ttd, th {font-size:12px; padding-right:4px; vertical-align:top}"),
        QStringLiteral("\ttd.n {text-align:right; white-space:nowrap} td.r {text-align:right}"),
        QStringLiteral("\tspan.d {font-size:10px; color:#404040}"),
        // A phone keeps place, number, name, class, result and gap on its screen.
        QStringLiteral("\t@media (max-width: 600px) { .w {display:none} td, th {font-size:14px} }"),
        QStringLiteral("</style>"),
        QStringLiteral("</head>"),
        QStringLiteral("<body>"),
        QStringLiteral("<h1>") + Escape(heading) + QStringLiteral("</h1>"),
        QStringLiteral("<p>") + Escape(SettingsLine(event.settings, ListDate(event.title, today))) +
            QStringLiteral("</p>"),
        QStringLiteral("<p>") + Escape(RunLegend(true)) + QStringLiteral("</p>"),
    };
    // Computed once for the whole ResultList, so the overall table and every class table share one
    // column layout.
    const int runColumns = RunColumnCount(list);
    const QStringList columns = OutputColumns(runColumns);
    const auto lists = ListsInOrder(list);
    for (std::size_t l = 0; l < lists.size(); ++l) {
        const RankedList& ranked = *lists[l];
        // The overall list comes first; the classes may each start a page.
        const bool newPage = event.classPerPage && l > 0;
        lines.append((newPage ? QStringLiteral("<h2 style=\"page-break-before:always\">")
                              : QStringLiteral("<h2>")) +
                     Escape(ranked.title) + QStringLiteral("</h2>"));
        lines.append(QStringLiteral("<div class=\"list\">"));
        lines.append(QStringLiteral(
            "<table style=\"border-collapse:collapse\" bgcolor=\"#FFFFFF\" "
            "bordercolor=\"#808080\" border=\"1\" cellpadding=\"3\" width=\"100%\">"));
        QString head = QStringLiteral("<thead align=\"left\" bgcolor=\"#91B5FF\"><tr>");
        // Every header cell uses the same WideOnly test as the body cells, so a hidden column
        // loses its head and its cells together.
        for (int c = 0; c < columns.size(); ++c) {
            // "Lauf 2" stays one line above its column.
            const QString name = c >= kFirstRunColumn && c < kFirstRunColumn + runColumns
                                     ? Escape(columns[c]).replace(u' ', QStringLiteral("&nbsp;"))
                                     : Escape(columns[c]);
            head += (WideOnly(c, runColumns) ? QStringLiteral("<th class=\"w\">")
                                             : QStringLiteral("<th>")) +
                    name + QStringLiteral("</th>");
        }
        lines.append(head + QStringLiteral("</tr></thead>"));
        // OutputCells gives the flat text of every column; it is used for all columns except the
        // runs, which take the RunCell data instead.
        for (const OutputRow& row : OutputRows(ranked, list, runColumns)) {
            const QStringList cells = OutputCells(row);
            QString line = QStringLiteral("<tr>");
            for (int c = 0; c < cells.size(); ++c) {
                QStringList cls;
                if (WideOnly(c, runColumns)) {
                    cls.append(QStringLiteral("w"));
                }
                const bool run = c >= kFirstRunColumn && c < kFirstRunColumn + runColumns;
                // Numbers stay whole; a reason or a name may wrap, and so may
                // a run's penalties below its time when paper gets narrow.
                const bool number = c == 0 || c == 1 ||
                                    (c == kFirstRunColumn + runColumns && row.totalMs) ||
                                    c > kFirstRunColumn + runColumns;
                if (number) {
                    cls.append(QStringLiteral("n"));
                } else if (run) {
                    cls.append(QStringLiteral("r"));
                }
                // row.runs is indexed by c - kFirstRunColumn, so it must hold at least runColumns
                // entries.
                QString html =
                    run ? RunHtml(row.runs[static_cast<std::size_t>(c - kFirstRunColumn)])
                        : Escape(cells[c]);
                // The result column of a row without a total holds the reason; only its leading
                // words are tied together, and the rest may still wrap.
                if (c == kFirstRunColumn + runColumns && !row.totalMs) {
                    // The reason may wrap; "nicht gewertet:" heads it whole.
                    html.replace(QStringLiteral("nicht gewertet:"),
                                 QStringLiteral("nicht&nbsp;gewertet:"));
                }
                line += Cell(html, cls.join(u' '));
            }
            lines.append(line + QStringLiteral("</tr>"));
        }
        lines.append(QStringLiteral("</table>"));
        lines.append(QStringLiteral("</div>"));
    }
    lines.append(QStringLiteral("</body>"));
    lines.append(QStringLiteral("</html>"));
    // Lines are joined with CR LF and a final CR LF follows, giving the page file's line ends.
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

// Every column name and cell is escaped; the rows follow the order of changes as given, one per
// record, with the cells from ChangeLogRow.
QString ChangeLogPageHtml(const QList<ChangeRecord>& changes, const QString& appTitle) {
    QStringList lines = {
        QStringLiteral("<HTML><HEAD><TITLE>Änderungen ") + Escape(appTitle) +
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
        head += QStringLiteral("<th>") + Escape(c) + QStringLiteral("</th>");
    }
    lines.append(head + QStringLiteral("</tr></thead>"));
    for (const ChangeRecord& r : changes) {
        QString line = QStringLiteral("<tr>");
        for (const QString& cell : ChangeLogRow(r)) {
            line += QStringLiteral("<td>") + Escape(cell) + QStringLiteral("</td>");
        }
        lines.append(line + QStringLiteral("</tr>"));
    }
    lines.append(QStringLiteral("</table></BODY></HTML>"));
    // Unlike ResultPageHtml, no line end follows the last line.
    return lines.join(QStringLiteral("\r\n"));
}

QByteArray ResultPageBytes(const ResultList& list, const EventData& event, const QDate& today,
                           const QString& appTitle) {
    // The page is built anew and encoded as UTF-8; it already carries its CR LF line ends.
    return ResultPageHtml(list, event, today, appTitle).toUtf8();
}

}  // namespace results
