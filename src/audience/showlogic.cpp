/*
 * Turns result lists and protocol runs into what the audience sees, with no widget involved.
 * DescribeRun and LeaderFor find a participant's class list through ClassListOf, which works on
 * indices into list.participants. PageStandings and PageStartList cut lines into display pages.
 * Schedule is a small state machine fed by Started, Stopped and Reset with steady milliseconds; At
 * and PageAt only query it.
 */
#include "audience/showlogic.h"

#include "results/resulttext.h"

#include <algorithm>

namespace audience {

using results::ParticipantResult;
using results::RankedList;
using results::ResultList;
using results::ScoredRun;

// Only the last block counts: while it is open, no run is reported, even if earlier runs finished.
std::optional<QString> LastStoppedRunKey(const std::vector<results::ProtocolRun>& runs) {
    if (runs.empty() || !runs.back().Finished()) {
        return std::nullopt;
    }
    return runs.back().key;
}

namespace {

// Zero penalty gives empty text. Otherwise the time comes first, then its causes: one pylon and
// two gates give "+t (1 Pylone, 2 Tore)".
QString PenaltyText(const ScoredRun& run) {
    if (run.penaltyMs == 0) {
        return {};
    }
    QStringList parts;
    if (run.entry.pylons > 0) {
        parts << (run.entry.pylons == 1 ? QStringLiteral("1 Pylone")
                                        : QStringLiteral("%1 Pylonen").arg(run.entry.pylons));
    }
    if (run.entry.gates > 0) {
        parts << (run.entry.gates == 1 ? QStringLiteral("1 Tor")
                                       : QStringLiteral("%1 Tore").arg(run.entry.gates));
    }
    return QStringLiteral("+%1 (%2)")
        .arg(results::TimeText(run.penaltyMs, run.decimals), parts.join(QStringLiteral(", ")));
}

// participant is an index into list.participants. A list holds it among its classified rows or its
// unclassified indices, and the first list that does wins.
const RankedList* ClassListOf(const ResultList& list, int participant) {
    for (const RankedList& ranked : list.classes) {
        for (const auto& row : ranked.classified) {
            if (row.participant == participant) {
                return &ranked;
            }
        }
        for (int index : ranked.unclassified) {
            if (index == participant) {
                return &ranked;
            }
        }
    }
    return nullptr;
}

}  // namespace

// Describes the first participant, in list order, that owns a run with this key. Rank and gap come
// only from a classified row, so an unclassified participant keeps rank 0 and no gap.
std::optional<FinishedRun> DescribeRun(const ResultList& list, const QString& runKey) {
    for (std::size_t i = 0; i < list.participants.size(); ++i) {
        const ParticipantResult& p = list.participants[i];
        const auto run = std::find_if(p.runs.begin(), p.runs.end(),
                                      [&](const ScoredRun& r) { return r.key == runKey; });
        if (run == p.runs.end()) {
            continue;
        }
        FinishedRun out;
        out.startNumber = p.startNumber;
        out.name = p.info.name;
        out.lap = run->lap;
        out.rawText = run->rawText.trimmed();
        out.penaltyText = PenaltyText(*run);
        if (run->state == results::RunState::Scored && run->resultMs) {
            out.resultText = results::TimeText(*run->resultMs, run->decimals);
        } else {
            out.resultText = results::StateText(run->state);
        }
        const int index = static_cast<int>(i);
        if (const RankedList* ranked = ClassListOf(list, index)) {
            out.className = ranked->title;
            for (std::size_t r = 0; r < ranked->classified.size(); ++r) {
                const auto& row = ranked->classified[r];
                if (row.participant == index) {
                    out.rank = row.rank;
                    // r == 0 tells GapText that the row is the leader's.
                    out.gapText = results::GapText(row.gapToLeaderMs, p.decimals, r == 0);
                }
            }
        } else {
            // In no class list: the caption comes from the participant's own class.
            out.className = results::ClassCaption(p.info.className);
        }
        if (!p.classified) {
            out.note = QStringLiteral("nicht gewertet: %1").arg(p.reason);
        }
        return out;
    }
    return std::nullopt;
}

std::vector<StandingsPage> PageStandings(const ResultList& list, int linesPerPage) {
    // Two lines at least: a heading and one participant.
    linesPerPage = std::max(2, linesPerPage);
    std::vector<StandingsPage> pages;
    StandingsPage page;
    const auto flush = [&] {
        if (!page.empty()) {
            pages.push_back(std::move(page));
            page.clear();
        }
    };
    // Classes without rows are skipped and get no heading.
    for (const RankedList& ranked : list.classes) {
        const std::vector<QStringList> rows = results::ResultRows(ranked, list);
        if (rows.empty()) {
            continue;
        }
        // A heading needs a participant below it on the same page.
        if (static_cast<int>(page.size()) + 2 > linesPerPage) {
            // With 5 lines per page, a page already holding 4 lines has no room for a heading plus
            // a row, so it is closed first.
            flush();
        }
        page.push_back({true, {}, {}, ranked.title, {}, {}, false});
        for (const QStringList& row : rows) {
            // A full page is closed, and the class goes on under a repeated heading; pages hold at
            // least two lines, so the row fits below it. With 3 lines and 3 rows: [A, r1, r2],
            // then [A (Forts.), r3].
            if (static_cast<int>(page.size()) == linesPerPage) {
                flush();
                page.push_back(
                    {true, {}, {}, ranked.title + QStringLiteral(" (Forts.)"), {}, {}, false});
            }
            // Platz, Nr., Name, ..., Ergebnis, Abstand Erster, as ResultColumns names them.
            page.push_back({false, row[0], row[1], row[2], row[7], row[8], false});
        }
    }
    flush();
    return pages;
}

std::vector<StandingsPage> PageStartList(const QMap<int, results::ParticipantInfo>& participants,
                                         int linesPerPage) {
    linesPerPage = std::max(1, linesPerPage);
    std::vector<StandingsPage> pages;
    // QMap iterates by ascending start number, and the class goes into the result field. An empty
    // map gives no page.
    for (auto it = participants.begin(); it != participants.end(); ++it) {
        if (pages.empty() || static_cast<int>(pages.back().size()) == linesPerPage) {
            pages.emplace_back();
        }
        pages.back().push_back(
            {false, {}, QString::number(it.key()), it->name, it->className, {}, true});
    }
    return pages;
}

// For a participant whose runs with laps 1 and 2 are finished, the result is 3; a participant with
// no run gets 1.
int RunNumberOf(const std::vector<results::ProtocolRun>& runs, int startNumber) {
    if (!runs.empty() && !runs.back().Finished() && runs.back().startNumber == startNumber) {
        return runs.back().lap;
    }
    int last = 0;
    for (const results::ProtocolRun& run : runs) {
        if (run.startNumber == startNumber) {
            last = run.lap;
        }
    }
    return last + 1;
}

std::optional<ClassLeader> LeaderFor(const ResultList& list, int startNumber,
                                     const QString& className, results::ScoringRule rule) {
    const RankedList* ranked = nullptr;
    // The list holding the participant wins; only when there is none is a list matched by class or
    // caption, the first in order.
    for (std::size_t i = 0; i < list.participants.size() && !ranked; ++i) {
        if (list.participants[i].startNumber == startNumber) {
            ranked = ClassListOf(list, static_cast<int>(i));
        }
    }
    const QString caption = results::ClassCaption(className);
    for (const RankedList& r : list.classes) {
        if (!ranked && (r.classes.contains(className) || r.title == caption)) {
            ranked = &r;
        }
    }
    if (!ranked || ranked->classified.empty()) {
        return std::nullopt;
    }
    // The leader is the first classified row; total is set for every rule except BestRun.
    const ParticipantResult& leader = list.participants[ranked->classified.front().participant];
    return ClassLeader{leader.startNumber, leader.info.name,
                       results::TimeText(leader.totalMs, leader.decimals),
                       rule != results::ScoringRule::BestRun};
}

// 1080 gives 67; heights below 224 get the floor of 14.
int TextPixelSize(int displayHeight) {
    return std::max(14, displayHeight / 16);
}

int ClockPixelSize(int displayHeight) {
    return std::max(24, displayHeight / 3);
}

void Schedule::Started(const CurrentRun& run) {
    current_ = run;
    phase_ = Phase::Timing;
}

// A STOP outside Timing is ignored, so a second STOP does not restart the hold.
void Schedule::Stopped(std::int64_t nowMs) {
    if (phase_ != Phase::Timing) {
        return;
    }
    phase_ = Phase::Stopped;
    stoppedAt_ = nowMs;
    finishedShown_ = true;
}

// A reset after a stop keeps finishedShown_, so the result stays up until its hold ends.
void Schedule::Reset(std::int64_t nowMs) {
    if (phase_ == Phase::Timing) {
        finishedShown_ = false;  // an aborted run has no result to show
    }
    phase_ = Phase::Idle;
    idleSince_ = nowMs;
}

Show Schedule::At(std::int64_t nowMs) const {
    if (phase_ == Phase::Timing) {
        return Show::Running;
    }
    if (finishedShown_ && nowMs - stoppedAt_ < holdMs_) {
        return Show::Finished;
    }
    return Show::Standings;
}

int Schedule::PageAt(std::int64_t nowMs, int pageCount) const {
    if (pageCount <= 1) {
        return 0;
    }
    // Pages count from when the standings came up, which is the reset or the end of the hold,
    // whichever is later. With hold 15000, stop at 100000, reset at 101000 and now at 131000:
    // shown is 16000, giving page 2 of 3. Before that point, shown clamps to 0.
    std::int64_t since = idleSince_;
    if (finishedShown_) {
        since = std::max(since, stoppedAt_ + holdMs_);
    }
    const std::int64_t shown = std::max<std::int64_t>(0, nowMs - since);
    return static_cast<int>((shown / kPageMs) % pageCount);
}

}  // namespace audience
