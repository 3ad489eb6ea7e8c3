/*
 * Readies rows recovered from an unclosed session. CloseOpenRun is the only one that changes the
 * rows; the other two read participant rows by trimming column 1 and parsing it as an integer.
 */
#include "protocol/restoredrows.h"

#include "protocol/protocolstore.h"

#include <algorithm>

namespace {

bool Empty(const ProtocolRow& row) {
    return std::all_of(row.begin(), row.end(), [](const QString& cell) { return cell.isEmpty(); });
}

}  // namespace

void CloseOpenRun(std::vector<ProtocolRow>& rows) {
    // An all-empty last row is the slot the next append fills; the
    // separator goes before it, right after the run's own rows.
    auto end = rows.end();
    // Trailing all-empty rows are stepped over: for rows [participant, data, empty], end stops at
    // the empty row, so a separator goes in before it.
    while (end != rows.begin() && Empty(*(end - 1))) {
        --end;
    }
    // Walking back from end, the first marked row decides: a separator leaves the rows as they
    // are, and a participant gets a separator inserted. Rows with neither mark add nothing.
    for (auto it = end; it != rows.begin();) {
        --it;
        const QString& mark = (*it)[0];
        if (mark == kSeparatorMark) {
            return;  // the last block is closed
        }
        if (mark == kParticipantMark) {
            rows.insert(end, ProtocolRow{kSeparatorMark, QString(), QString()});
            return;
        }
    }
}

std::optional<int> HighestStartNumber(const std::vector<ProtocolRow>& rows) {
    std::optional<int> highest;
    for (const ProtocolRow& row : rows) {
        if (row[0] != kParticipantMark) {
            continue;
        }
        bool ok = false;
        const int number = row[1].trimmed().toInt(&ok);
        if (ok && (!highest || number > *highest)) {
            highest = number;
        }
    }
    return highest;
}

RestoredRuns RunsOf(const std::vector<ProtocolRow>& rows) {
    RestoredRuns result;
    bool inRun = false;  // after a participant row that reads
    for (const ProtocolRow& row : rows) {
        if (row[0] == kParticipantMark) {
            bool ok = false;
            const int number = row[1].trimmed().toInt(&ok);
            // A participant row whose number does not parse ends tracking, so a later "Stopp:" row
            // leaves lastCutOff as the last readable run set it.
            inRun = ok;
            if (ok) {
                result.runs.push_back({number, row[2]});
                result.lastCutOff = true;
            }
        } else if (inRun && row[0] == QLatin1String("Stopp:")) {
            result.lastCutOff = false;
        }
    }
    return result;
}
