/*
 * Reads the run blocks of a timing protocol given as a grid of text cells, and parses its stop
 * times. ExtractRuns walks the rows once and opens a run at each participant row. It takes start
 * and stop text from the first matching rows inside the block and closes the run at a separator or
 * at the next participant row. Closing gives the run its lap number per start number and its
 * identity key. ReadProtocolTime turns a stop time into whole milliseconds and reports how many
 * decimals it was written with.
 */
#include "results/runs.h"

#include <QHash>

namespace results {

namespace {

bool IsAsciiDigit(QChar c) {
    // Only '0' to '9'. Digits of other scripts, which QChar::isDigit would accept, are rejected.
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

}  // namespace

std::optional<std::int64_t> ReadProtocolTime(QStringView text, int* decimals) {
    text = text.trimmed();
    if (text.isEmpty()) {
        return std::nullopt;
    }
    std::int64_t seconds = 0;
    qsizetype i = 0;
    int wholeDigits = 0;
    for (; i < text.size() && IsAsciiDigit(text[i]); ++i) {
        // At most nine digits keep seconds * 1000 far inside the int64 range.
        if (++wholeDigits > 9) {  // longer than any run; not a time
            return std::nullopt;
        }
        seconds = seconds * 10 + (text[i].unicode() - u'0');
    }
    if (wholeDigits == 0) {
        return std::nullopt;
    }
    std::int64_t fraction = 0;
    int places = 0;
    if (i < text.size()) {
        // Any character after the seconds other than ',' or '.' fails the whole time, so "12s" and
        // "1:05" give nothing. "12," gives 12000 ms with 0 decimals.
        if (text[i] != u',' && text[i] != u'.') {
            return std::nullopt;
        }
        for (++i; i < text.size(); ++i) {
            // A fourth decimal fails the whole time; it is not rounded.
            if (!IsAsciiDigit(text[i]) || ++places > 3) {
                return std::nullopt;
            }
            fraction = fraction * 10 + (text[i].unicode() - u'0');
        }
    }
    if (decimals) {
        *decimals = places;
    }
    // Scales the fraction to milliseconds: "9,5" has fraction 5 and places 1, becomes 500, and
    // gives 9500 ms.
    for (int p = places; p < 3; ++p) {
        fraction *= 10;
    }
    return seconds * 1000 + fraction;
}

namespace {

enum class RowKind { Other, Participant, Start, Stop, Separator };

RowKind KindOf(QStringView cell0) {
    // Trimmed because a loaded tab text keeps the blanks around cells.
    const QStringView c = cell0.trimmed();
    if (c == u"Nr.:") {
        return RowKind::Participant;
    }
    if (c == u"Start:") {
        return RowKind::Start;
    }
    if (c == u"Stopp:") {
        return RowKind::Stop;
    }
    if (c == u"-") {
        return RowKind::Separator;
    }
    return RowKind::Other;
}

}  // namespace

std::vector<ProtocolRun> ExtractRuns(int rowCount, const ProtocolCells& cell) {
    std::vector<ProtocolRun> runs;
    QHash<int, int> lapsSoFar;       // start number -> runs seen
    QHash<QString, int> equalSoFar;  // identity without counter -> runs seen
    // A run takes five rows or more; room for that many saves the regrowing.
    const qsizetype expected = rowCount / 5 + 1;
    runs.reserve(static_cast<std::size_t>(expected));
    equalSoFar.reserve(expected);
    bool open = false;
    // Finishes the current run. It does nothing without an open block, so a separator after a
    // separator or after stray rows adds nothing.
    const auto close = [&] {
        if (!open) {
            return;
        }
        open = false;
        ProtocolRun& run = runs.back();
        // Laps count blocks per start number in protocol order: the third block of number 7 gets
        // lap 3.
        run.lap = ++lapsSoFar[run.startNumber];
        QString base = QString::number(run.startNumber) + u'|' + run.name + u'|' + run.startText;
        // Runs with equal number, name and start text get counters 0, 1, … in protocol order,
        // which tells their keys apart.
        const int equal = equalSoFar[base]++;
        run.key = base + u'|' + QString::number(equal);
    };
    // Row 0 is the header and is skipped.
    for (int row = 1; row < rowCount; ++row) {
        const RowKind kind = KindOf(cell(0, row));
        switch (kind) {
            case RowKind::Participant: {
                close();
                ProtocolRun& run = runs.emplace_back();
                bool ok = false;
                // A number cell that is not a number gives start number 0.
                run.startNumber = cell(1, row).trimmed().toInt(&ok);
                if (!ok) {
                    run.startNumber = 0;
                }
                run.name = cell(2, row).trimmed().toString();
                run.firstRow = row;
                open = true;
                break;
            }
            case RowKind::Start:
                // Only the first "Start:" row of an open block counts. Later ones and rows outside
                // a block are ignored, and the same holds for "Stopp:".
                if (open && runs.back().startText.isEmpty()) {
                    runs.back().startText = cell(1, row).trimmed().toString();
                }
                break;
            case RowKind::Stop:
                if (open && runs.back().stopText.isEmpty()) {
                    ProtocolRun& run = runs.back();
                    run.stopText = cell(1, row).trimmed().toString();
                    // rawMs stays empty when the stop text does not read as a time, so the run
                    // counts as unfinished.
                    run.rawMs = ReadProtocolTime(run.stopText, &run.decimals);
                }
                break;
            case RowKind::Separator:
                close();
                break;
            case RowKind::Other:
                break;
        }
    }
    // Closes a last block that has no separator row.
    close();
    return runs;
}

}  // namespace results
