#pragma once

#include "results/scoring.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace results {

// One run in a column of its own in the printed and exported lists.
struct RunCell {
    QString main;    // the time that stands for the run, "*" when it counts, or its state
    QString detail;  // what made it: driven time and penalties, "58,20 +1P +1T"
    // Both in one line: "61,20* (58,20 +1P)".
    QString Text() const;
};

RunCell RunCellOf(const ScoredRun& run);

// What the run cells' signs mean, for under the settings line; detailBelow
// when a run's driven time and penalties stand below its time (on paper
// and the page) rather than in brackets after it (the text files).
QString RunLegend(bool detailBelow = false);

// One participant's line of a list as values; each output writes them its
// own way (text with commas, numbers for the spreadsheet, two-line cells on
// paper).
struct OutputRow {
    int rank = 0;  // 0: not classified
    const ParticipantResult* participant = nullptr;
    std::vector<RunCell> runs;  // one per run column; empty cells where a run is missing
    std::optional<std::int64_t> totalMs;
    QString unclassified;                       // "nicht gewertet: ..." instead of a total
    std::optional<std::int64_t> gapToLeaderMs;  // none for the leader
    std::optional<std::int64_t> gapToAheadMs;
};

// Run columns the lists need: the most runs one participant has, at least one.
int RunColumnCount(const ResultList& list);

// Platz, Nr., Name, Klasse, Fahrzeug, Verein, Lauf 1..runColumns, Ergebnis,
// Abstand Erster, Abstand Vordermann.
QStringList OutputColumns(int runColumns);
// Where the run columns start among them.
constexpr int kFirstRunColumn = 6;

std::vector<OutputRow> OutputRows(const RankedList& ranked, const ResultList& list, int runColumns);

// A row's cells as the lists show them: "1.", the times with a comma,
// "+0,49".
QStringList OutputCells(const OutputRow& row);

}  // namespace results
