#pragma once

#include "results/eventdata.h"
#include "results/runs.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace results {

// How a run counts once the operator's entries and the event settings are
// applied.
enum class RunState {
    Open,  // no time and no status: not (yet) a run that counts
    Scored,
    Training,
    NotStarted,
    NotFinished,
    Disqualified,
    Rerun,
};

struct ScoredRun {
    int protocolIndex = 0;  // into the runs the list was made from
    int lap = 0;
    int round = 0;  // the driver's round ("Durchgang"), 0 for a run marked "Wiederholung"
    QString key;
    QString rawText;  // the stop time as the protocol shows it
    std::optional<std::int64_t> rawMs;
    int decimals = 0;
    RunEntry entry;
    std::int64_t penaltyMs = 0;
    std::optional<std::int64_t> resultMs;  // raw time plus penalties, for a timed run
    RunState state = RunState::Open;
    bool counted = false;  // part of the participant's total
};

struct ParticipantResult {
    int startNumber = 0;
    ParticipantInfo info;
    QString rankedClass;  // the class whose list holds the participant (after merging)
    DriverStatus driverStatus = DriverStatus::None;
    std::vector<ScoredRun> runs;
    bool classified = false;
    std::int64_t totalMs = 0;            // when classified
    std::optional<std::int64_t> bestMs;  // best single scored run, the tie-break
    int decimals = 0;                    // places to show the total with
    QString reason;                      // why not classified ("nicht gewertet")
};

struct RankRow {
    int participant = 0;  // index into ResultList::participants
    int rank = 0;         // equal totals with equal best runs share a rank
    std::int64_t gapToLeaderMs = 0;
    std::int64_t gapToAheadMs = 0;
};

struct RankedList {
    QString title;        // class caption, "Gesamt" for the overall list
    QStringList classes;  // the classes it holds (several when merged)
    std::vector<RankRow> classified;
    // "nicht gewertet": drivers with runs, then the disqualified, then those
    // who did not start or have no run yet; each by start number.
    std::vector<int> unclassified;
};

struct ResultList {
    // By start number: everyone with a run, in the event's participants or
    // with a driver status.
    std::vector<ParticipantResult> participants;
    RankedList overall;
    std::vector<RankedList> classes;  // by caption, "ohne Klasse" last
};

// The whole result list from the runs of the protocol and the event data.
//
// Runs are taken per start number in protocol order. A run's state is the
// operator's status when one is set; else "Training" when AssignRounds says
// so, "gewertet" when it has a time, open when not. Training, rerun and open
// runs never count. A driver disqualified or not started for the event is
// not classified, whatever his runs; a participant without a run is listed,
// not classified. Rules:
// - Bester Lauf: the best scored run; none scored: not classified.
// - Summe der Läufe: the first N runs that count towards a result (scored,
//   DNS, DNF, DSQ) are summed; fewer than N scored among them, or a DNF or
//   DSQ among them, is not classified, with the reason.
// - Beste N aus M: the N best scored runs among the first M counting runs.
// Ties: the better single best run ranks first; still equal, the rank is shared.
ResultList ComputeResults(const std::vector<ProtocolRun>& runs, const EventData& event);

// The German word of a driver's status; empty for none.
QString DriverStatusText(DriverStatus status);

// Penalty of one run's entry under the settings, in milliseconds.
std::int64_t PenaltyMs(const RunEntry& entry, const EventSettings& settings);

}  // namespace results
