/*
 * Builds the neutral table that every result output shares: column names, one OutputRow per
 * participant of a ranked list, and the run cells in it. OutputRows takes a RankedList, looks up
 * the participants it indexes in the ResultList and fills run cells with RunCellOf. It adds rank,
 * total and gaps to classified rows and the reason to unclassified ones. OutputCells turns a row
 * into display text. RunColumnCount has to be computed over the whole ResultList and passed to
 * both OutputColumns and OutputRows, so headings and cells line up.
 */
#include "results/resulttexttable.h"

#include "results/resulttext.h"

#include <algorithm>

namespace results {

QString RunCell::Text() const {
    return detail.isEmpty() ? main : main + QStringLiteral(" (") + detail + u')';
}

RunCell RunCellOf(const ScoredRun& run) {
    QStringList penalties;
    // Counts of zero or below give no penalty mark.
    if (run.entry.pylons > 0) {
        penalties.append(QStringLiteral("+%1P").arg(run.entry.pylons));
    }
    if (run.entry.gates > 0) {
        penalties.append(QStringLiteral("+%1T").arg(run.entry.gates));
    }
    // A run marked as not started shows no driven time, even when the protocol has one.
    const bool timed = run.resultMs && run.state != RunState::NotStarted;
    QStringList made;
    // made holds the driven time, then the penalties, e.g. "58,20 +1P +1T".
    if (timed && run.rawMs) {
        made.append(TimeText(*run.rawMs, run.decimals));
    }
    made.append(penalties);

    RunCell cell;
    // A scored run shows its result, driven time plus penalty, as main, e.g. main "61,20" and
    // detail "58,20 +1P".
    if (run.state == RunState::Scored && timed) {
        cell.main = TimeText(*run.resultMs, run.decimals);
        // Without penalties the driven time is the one shown already.
        if (!penalties.isEmpty()) {
            cell.detail = made.join(u' ');
        }
    } else {
        // Any other state shows its state word. Whatever time and penalties exist go to detail, so
        // a disqualified run still shows its driven time.
        cell.main = StateText(run.state);
        cell.detail = made.join(u' ');
    }
    // The star marks the runs Score chose for the total.
    if (run.counted) {
        cell.main += u'*';
    }
    return cell;
}

QString RunLegend(bool detailBelow) {
    return QStringLiteral("* zählt zum Ergebnis · %1: gefahrene Zeit, P Pylonen, T Tore")
        .arg(detailBelow ? QStringLiteral("darunter") : QStringLiteral("in Klammern"));
}

int RunColumnCount(const ResultList& list) {
    // Starting at 1 keeps one run column even when no one has a run yet.
    std::size_t most = 1;
    for (const ParticipantResult& p : list.participants) {
        most = std::max(most, p.runs.size());
    }
    return static_cast<int>(most);
}

QStringList OutputColumns(int runColumns) {
    QStringList columns{QStringLiteral("Platz"),    QStringLiteral("Nr."),
                        QStringLiteral("Name"),     QStringLiteral("Klasse"),
                        QStringLiteral("Fahrzeug"), QStringLiteral("Verein")};
    // Run columns are numbered from 1. runColumns 3 adds "Lauf 1" to "Lauf 3", which puts
    // "Ergebnis" at index kFirstRunColumn + 3 = 9.
    for (int i = 1; i <= runColumns; ++i) {
        columns.append(QStringLiteral("Lauf %1").arg(i));
    }
    columns << QStringLiteral("Ergebnis") << QStringLiteral("Abstand Erster")
            << QStringLiteral("Abstand Vordermann");
    return columns;
}

std::vector<OutputRow> OutputRows(const RankedList& ranked, const ResultList& list,
                                  int runColumns) {
    std::vector<OutputRow> rows;
    rows.reserve(ranked.classified.size() + ranked.unclassified.size());
    // The common part of a row, for an index into list.participants.
    const auto base = [&](int index) {
        OutputRow row;
        row.participant = &list.participants[static_cast<std::size_t>(index)];
        // A negative count is clamped to zero. A participant with fewer runs than columns keeps
        // empty default cells at the end, and runs beyond the column count are dropped.
        row.runs.resize(static_cast<std::size_t>(std::max(runColumns, 0)));
        const std::vector<ScoredRun>& runs = row.participant->runs;
        for (std::size_t i = 0; i < runs.size() && i < row.runs.size(); ++i) {
            row.runs[i] = RunCellOf(runs[i]);
        }
        return row;
    };
    for (std::size_t i = 0; i < ranked.classified.size(); ++i) {
        const RankRow& r = ranked.classified[i];
        OutputRow row = base(r.participant);
        row.rank = r.rank;
        row.totalMs = row.participant->totalMs;
        // The first row, the leader, keeps no gaps, so its gap cells stay empty.
        if (i > 0) {
            row.gapToLeaderMs = r.gapToLeaderMs;
            row.gapToAheadMs = r.gapToAheadMs;
        }
        rows.push_back(std::move(row));
    }
    // Unclassified participants follow all classified ones, with rank 0 and no total.
    for (int index : ranked.unclassified) {
        OutputRow row = base(index);
        row.unclassified = QStringLiteral("nicht gewertet: %1").arg(row.participant->reason);
        rows.push_back(std::move(row));
    }
    return rows;
}

QStringList OutputCells(const OutputRow& row) {
    const ParticipantResult& p = *row.participant;
    const auto gap = [&](const std::optional<std::int64_t>& ms) {
        // A missing gap gives an empty cell.
        return ms ? GapText(*ms, p.decimals, false) : QString();
    };
    // Rank 0 marks an unclassified row and gives an empty place cell.
    QStringList cells{row.rank > 0 ? QStringLiteral("%1.").arg(row.rank) : QString(),
                      QString::number(p.startNumber),
                      p.info.name,
                      ClassCaption(p.info.className),
                      p.info.car,
                      p.info.club};
    for (const RunCell& run : row.runs) {
        cells.append(run.Text());
    }
    // The total when there is one, else the unclassified reason. The three last cells are always
    // present, and SpreadsheetRows counts on that.
    cells << (row.totalMs ? TimeText(*row.totalMs, p.decimals) : row.unclassified)
          << gap(row.gapToLeaderMs) << gap(row.gapToAheadMs);
    return cells;
}

}  // namespace results
