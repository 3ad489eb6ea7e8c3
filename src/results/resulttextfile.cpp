/*
 * Turns a computed result list into separated text for files and into cell rows for the
 * spreadsheet application. Both outputs go through Lines, which builds the shared heading,
 * settings line, legend and one block per ranked list from ListsInOrder, OutputColumns and
 * OutputRows. The two outputs differ only in the function that turns an OutputRow into cells.
 * ResultText passes each cell through FileCell and ends lines in CR LF, and ResultTextBytes
 * encodes that text. SpreadsheetRows instead replaces the rank, total and gap cells with plain
 * dot-decimal numbers.
 */
#include "results/resulttextfile.h"

#include "platform/base/textcodec.h"
#include "results/resulttext.h"
#include "results/resulttexttable.h"

#include <QRegularExpression>

namespace results {

std::vector<const RankedList*> ListsInOrder(const ResultList& list) {
    // The pointers point into list, so the result is only usable while list lives and its classes
    // are not resized.
    std::vector<const RankedList*> lists{&list.overall};
    for (const RankedList& c : list.classes) {
        lists.push_back(&c);
    }
    return lists;
}

namespace {

bool PlainNumber(const QString& text) {
    // An optional sign, digits and at most one comma or dot group: "+0,49" and "-3" match,
    // "+1,2,3" and "-" do not. It is static, so the pattern is compiled once.
    static const QRegularExpression number(QStringLiteral("^[+-]?[0-9]+([,.][0-9]+)?$"));
    return number.match(text).hasMatch();
}

// What a spreadsheet's import may evaluate: a cell starting with one of
// these is a formula (or a DDE call) to it.
bool ReadsAsFormula(const QString& text) {
    // front() must not be called on an empty string, so an empty cell returns here.
    if (text.isEmpty()) {
        return false;
    }
    const QChar first = text.front();
    // Signed plain numbers such as gaps keep their look and stay numbers; any other cell with one
    // of these leading characters is marked.
    return (first == u'=' || first == u'+' || first == u'-' || first == u'@' || first == u'\t' ||
            first == u'\r') &&
           !PlainNumber(text);
}

QString Line(const QStringList& cells, QChar sep) {
    QStringList out;
    out.reserve(cells.size());
    for (const QString& c : cells) {
        out.append(FileCell(c, sep));
    }
    // Every line ends in CR LF, the empty lines too: an empty cell list gives just "\r\n".
    return out.join(sep) + QStringLiteral("\r\n");
}

// The lines every output of the list shares, with cells made by cellsOf.
template <typename CellsOf>
std::vector<QStringList> Lines(const ResultList& list, const EventData& event, const QDate& today,
                               CellsOf cellsOf) {
    // A line with one cell is written as one cell. The empty fourth line separates the heading
    // block from the first list.
    std::vector<QStringList> lines{{ListHeading(event.title)},
                                   {SettingsLine(event.settings, ListDate(event.title, today))},
                                   {RunLegend()},
                                   {}};
    // Computed once over all participants, so every list, class lists included, has the same run
    // columns and the same layout.
    const int runColumns = RunColumnCount(list);
    for (const RankedList* ranked : ListsInOrder(list)) {
        lines.push_back({ranked->title});
        lines.push_back(OutputColumns(runColumns));
        for (const OutputRow& row : OutputRows(*ranked, list, runColumns)) {
            lines.push_back(cellsOf(row));
        }
        lines.push_back({});
    }
    return lines;
}

// A time for the spreadsheet: "61.2" reads as a number there.
QString Number(std::int64_t ms, int decimals) {
    // Only the decimal comma changes, "61,20" becomes "61.20", so the spreadsheet takes the cell
    // as a number.
    return TimeText(ms, decimals).replace(u',', u'.');
}

}  // namespace

QString FileCell(const QString& text, QChar sep) {
    // The apostrophe goes in before quoting: "=A;B" with sep ';' is written as "\"'=A;B\"".
    const QString cell = ReadsAsFormula(text) ? u'\'' + text : text;
    if (cell.contains(sep) || cell.contains(u'"') || cell.contains(u'\n') || cell.contains(u'\r')) {
        QString quoted = cell;
        // Inner quotes are doubled: say "hi" becomes "say ""hi""" in the file.
        quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
        return u'"' + quoted + u'"';
    }
    return cell;
}

QString ResultText(const ResultList& list, const EventData& event, const QDate& today, QChar sep) {
    QString text;
    // OutputCells gives the cells as the lists show them, and Line then sends each of them through
    // FileCell.
    for (const QStringList& line : Lines(list, event, today, OutputCells)) {
        text += Line(line, sep);
    }
    return text;
}

QByteArray ResultTextBytes(const ResultList& list, const EventData& event, const QDate& today,
                           QChar sep) {
    return platform::EncodeFileText(ResultText(list, event, today, sep));
}

std::vector<QStringList> SpreadsheetRows(const ResultList& list, const EventData& event,
                                         const QDate& today) {
    return Lines(list, event, today, [](const OutputRow& row) {
        const ParticipantResult& p = *row.participant;
        QStringList cells = OutputCells(row);
        const auto number = [&](const std::optional<std::int64_t>& ms) {
            return ms ? Number(*ms, p.decimals) : QString();
        };
        // "1." becomes the bare number "1". Unclassified rows have rank 0 and get an empty cell.
        cells[0] = row.rank > 0 ? QString::number(row.rank) : QString();
        // OutputCells always ends with total, gap to leader and gap to the one ahead, so their
        // positions follow from the cell count alone.
        const qsizetype total = cells.size() - 3;
        // Only an existing total is replaced. Without one, the cell keeps the "nicht gewertet:
        // ..." text that OutputCells put there.
        if (row.totalMs) {
            cells[total] = number(row.totalMs);
        }
        // The leader and unclassified rows have no gaps and get empty cells here.
        cells[total + 1] = number(row.gapToLeaderMs);
        cells[total + 2] = number(row.gapToAheadMs);
        return cells;
    });
}

}  // namespace results
