/*
 * Turns the protocol's runs and the event's entries into scored participants and ranked lists.
 * ComputeResults groups runs by start number and adds every participant and driver the event
 * knows. For each run it builds a ScoredRun with penalty, round and state, and it calls Score to
 * pick the counting runs by the event's rule. It then ranks everyone into the overall list and
 * once per ranked class, merged classes combined and the class-less group last. Rank orders
 * classified participants by total, best run and start number, gives exact ties the same place,
 * and orders the rest by TailGroup.
 */
#include "results/scoring.h"

#include <QHash>

#include <algorithm>
#include <map>

namespace results {

QString ClassCaption(const QString& className) {
    return className.isEmpty() ? QStringLiteral("ohne Klasse") : className;
}

std::int64_t PenaltyMs(const RunEntry& entry, const EventSettings& settings) {
    // Negative counts count as zero, and the counts are widened to 64 bits before multiplying.
    return static_cast<std::int64_t>(std::max(entry.pylons, 0)) * settings.pylonMs +
           static_cast<std::int64_t>(std::max(entry.gates, 0)) * settings.gateMs;
}

namespace {

RunState StateOf(const ProtocolRun& run, const RunEntry& entry, int round,
                 const EventSettings& settings) {
    // An explicit status wins over the automatic one. Only Scored still depends on the run: it is
    // Open until the run has a stop time.
    switch (entry.status) {
        case RunStatus::Scored:
            return run.Finished() ? RunState::Scored : RunState::Open;
        case RunStatus::Training:
            return RunState::Training;
        case RunStatus::NotStarted:
            return RunState::NotStarted;
        case RunStatus::NotFinished:
            return RunState::NotFinished;
        case RunStatus::Disqualified:
            return RunState::Disqualified;
        case RunStatus::Rerun:
            return RunState::Rerun;
        case RunStatus::Auto:
            break;
    }
    // The automatic state: rounds up to trainingRuns are training. With trainingRuns 1, round 1 is
    // training, and round 2 is scored once finished and open before that.
    if (round <= settings.trainingRuns) {
        return RunState::Training;
    }
    return run.Finished() ? RunState::Scored : RunState::Open;
}

bool CountsTowardsResult(RunState state) {
    // Counting runs take up a place among those that a rule looks at. Training, re-run and open
    // runs are skipped over.
    return state == RunState::Scored || state == RunState::NotStarted ||
           state == RunState::NotFinished || state == RunState::Disqualified;
}

QString FailedRunReason(const ScoredRun& run) {
    switch (run.state) {
        case RunState::NotStarted:
            return QStringLiteral("Lauf %1 nicht gestartet").arg(run.lap);
        case RunState::NotFinished:
            return QStringLiteral("Lauf %1 nicht beendet").arg(run.lap);
        case RunState::Disqualified:
            return QStringLiteral("Lauf %1 disqualifiziert").arg(run.lap);
        default:
            return {};
    }
}

// A reason when no run counts at all, from the worst status seen.
QString NoScoredRunReason(const std::vector<ScoredRun>& runs) {
    const auto has = [&](RunState state) {
        return std::any_of(runs.begin(), runs.end(),
                           [&](const ScoredRun& r) { return r.state == state; });
    };
    // The order of the checks sets the precedence: disqualified before not finished before not
    // started.
    if (has(RunState::Disqualified)) {
        return QStringLiteral("disqualifiziert");
    }
    if (has(RunState::NotFinished)) {
        return QStringLiteral("nicht beendet");
    }
    if (has(RunState::NotStarted)) {
        return QStringLiteral("nicht gestartet");
    }
    return QStringLiteral("kein gewerteter Lauf");
}

void Score(ParticipantResult& p, const EventSettings& settings) {
    // A driver status puts the participant out before any run is looked at; only the reason is
    // set.
    if (p.driverStatus != DriverStatus::None) {
        p.reason = DriverStatusText(p.driverStatus);
        return;
    }
    if (p.runs.empty()) {
        p.reason = QStringLiteral("ohne Lauf");
        return;
    }
    std::vector<ScoredRun*> scored;
    std::vector<ScoredRun*> counting;
    for (ScoredRun& run : p.runs) {
        if (run.state == RunState::Scored) {
            scored.push_back(&run);
            // bestMs is the fastest scored result among all runs, whatever the rule counts, and
            // Rank uses it to break ties.
            if (!p.bestMs || *run.resultMs < *p.bestMs) {
                p.bestMs = run.resultMs;
            }
        }
        if (CountsTowardsResult(run.state)) {
            counting.push_back(&run);
        }
    }
    // Marks the chosen runs, sums them and keeps their finest decimals, so the total is shown as
    // precisely as its most precise run.
    const auto take = [&](const std::vector<ScoredRun*>& chosen) {
        p.classified = true;
        p.totalMs = 0;
        p.decimals = 0;
        for (ScoredRun* run : chosen) {
            run->counted = true;
            p.totalMs += *run->resultMs;
            p.decimals = std::max(p.decimals, run->decimals);
        }
    };
    const auto byTime = [](const ScoredRun* a, const ScoredRun* b) {
        // Equal times go to the earlier lap, so the choice does not depend on sort order.
        return *a->resultMs < *b->resultMs || (*a->resultMs == *b->resultMs && a->lap < b->lap);
    };

    // An n below 1 counts as 1.
    const int n = std::max(settings.n, 1);
    switch (settings.rule) {
        case ScoringRule::BestRun: {
            if (scored.empty()) {
                p.reason = NoScoredRunReason(p.runs);
                return;
            }
            // Best run: the fastest scored run alone makes the total.
            take({*std::min_element(scored.begin(), scored.end(), byTime)});
            return;
        }
        case ScoringRule::SumOfN: {
            // The first n counting runs in protocol order. With n 2 and runs training, scored, not
            // started, scored, it takes the first scored and the not started run.
            std::vector<ScoredRun*> first(
                counting.begin(), counting.begin() + std::min<std::size_t>(counting.size(), n));
            for (const ScoredRun* run : first) {
                // A not finished or disqualified run among them puts the participant out, with
                // that run's lap in the reason.
                if (run->state == RunState::NotFinished || run->state == RunState::Disqualified) {
                    p.reason = FailedRunReason(*run);
                    return;
                }
            }
            const auto valid = std::count_if(first.begin(), first.end(), [](const ScoredRun* r) {
                return r->state == RunState::Scored;
            });
            // A not-started run counts as missing: in the example valid is 1, which gives "nur 1
            // von 2 Läufen gewertet".
            if (valid < n) {
                p.reason = QStringLiteral("nur %1 von %2 Läufen gewertet").arg(valid).arg(n);
                return;
            }
            take(first);
            return;
        }
        case ScoringRule::BestNOfM: {
            // m is at least n. The window holds the scored runs among the first m counting runs;
            // failed runs use up their place but do not put the participant out.
            const int m = std::max(settings.m, n);
            std::vector<ScoredRun*> window;
            for (std::size_t i = 0; i < counting.size() && i < static_cast<std::size_t>(m); ++i) {
                if (counting[i]->state == RunState::Scored) {
                    window.push_back(counting[i]);
                }
            }
            if (window.size() < static_cast<std::size_t>(n)) {
                p.reason =
                    QStringLiteral("nur %1 von %2 Läufen gewertet").arg(window.size()).arg(n);
                return;
            }
            // Keeps the n fastest: with n 2 and m 3, results 60, 58 and 62 s count 58 and 60.
            std::sort(window.begin(), window.end(), byTime);
            window.resize(n);
            take(window);
            return;
        }
    }
}

// Where an unclassified participant stands below the ranked ones.
int TailGroup(const ParticipantResult& p) {
    // Group 0 is unclassified with runs and no driver status, 1 is disqualified drivers, 2 is
    // not-started drivers or no run at all.
    if (p.driverStatus == DriverStatus::Disqualified) {
        return 1;
    }
    return p.driverStatus == DriverStatus::NotStarted || p.runs.empty() ? 2 : 0;
}

RankedList Rank(QString title, const std::vector<int>& members,
                const std::vector<ParticipantResult>& all) {
    RankedList list;
    list.title = std::move(title);
    std::vector<int> classified;
    for (int i : members) {
        (all[i].classified ? classified : list.unclassified).push_back(i);
    }
    // Every classified participant has a total and at least one scored run under each rule, so
    // totalMs and bestMs are set here.
    const auto before = [&](int a, int b) {
        const ParticipantResult& x = all[a];
        const ParticipantResult& y = all[b];
        if (x.totalMs != y.totalMs) {
            return x.totalMs < y.totalMs;
        }
        if (x.bestMs != y.bestMs) {
            return *x.bestMs < *y.bestMs;
        }
        return x.startNumber < y.startNumber;
    };
    std::sort(classified.begin(), classified.end(), before);
    // Unclassified participants go by TailGroup, then by start number.
    std::sort(list.unclassified.begin(), list.unclassified.end(), [&](int a, int b) {
        const int x = TailGroup(all[a]);
        const int y = TailGroup(all[b]);
        return x != y ? x < y : all[a].startNumber < all[b].startNumber;
    });
    for (std::size_t i = 0; i < classified.size(); ++i) {
        RankRow row;
        row.participant = classified[i];
        const ParticipantResult& p = all[classified[i]];
        if (i == 0) {
            row.rank = 1;
        } else {
            const RankRow& ahead = list.classified.back();
            const ParticipantResult& q = all[ahead.participant];
            // A tie in both total and best run shares the place of the one ahead, and the next
            // participant jumps: totals 60, 60, 61 with equal best runs give places 1, 1, 3.
            const bool equal = p.totalMs == q.totalMs && p.bestMs == q.bestMs;
            row.rank = equal ? ahead.rank : static_cast<int>(i) + 1;
            // Gaps are measured by total from the leader and from the row directly above; a tied
            // row has gap 0 to the one ahead.
            row.gapToLeaderMs = p.totalMs - all[classified.front()].totalMs;
            row.gapToAheadMs = p.totalMs - q.totalMs;
        }
        list.classified.push_back(row);
    }
    return list;
}

}  // namespace

QString DriverStatusText(DriverStatus status) {
    switch (status) {
        case DriverStatus::NotStarted:
            return QStringLiteral("nicht gestartet");
        case DriverStatus::Disqualified:
            return QStringLiteral("disqualifiziert");
        case DriverStatus::None:
            break;
    }
    return {};
}

ResultList ComputeResults(const std::vector<ProtocolRun>& runs, const EventData& event) {
    ResultList result;
    // Start number -> the participant's runs, in protocol order. Everyone the
    // event knows is listed, a driver who never started too.
    std::map<int, std::vector<int>> byNumber;
    // Indexes are pushed in rising order, so each number's runs stay in protocol order; std::map
    // orders participants by start number.
    for (std::size_t i = 0; i < runs.size(); ++i) {
        byNumber[runs[i].startNumber].push_back(static_cast<int>(i));
    }
    for (auto it = event.participants.cbegin(); it != event.participants.cend(); ++it) {
        // try_emplace adds an empty run list only for numbers not present yet.
        byNumber.try_emplace(it.key());
    }
    for (auto it = event.drivers.cbegin(); it != event.drivers.cend(); ++it) {
        byNumber.try_emplace(it.key());
    }
    result.participants.reserve(byNumber.size());
    const RunEntry none;
    for (const auto& [number, indexes] : byNumber) {
        ParticipantResult& p = result.participants.emplace_back();
        p.startNumber = number;
        const auto known = event.participants.constFind(number);
        if (known != event.participants.cend()) {
            p.info = *known;
        }
        // The name comes from the participant entry first, else from the first run booked on the
        // number.
        if (p.info.name.isEmpty() && !indexes.empty()) {
            p.info.name = runs[indexes.front()].name;
        }
        // value() gives a default DriverEntry for a number without one.
        const DriverEntry driver = event.drivers.value(number);
        p.driverStatus = driver.status;
        // The driver's rounds: his runs without the re-runs, so the run after
        // a re-run takes its round and with it its training or scored state.
        // A late entry starts in the round he joined in.
        int round = std::max(driver.firstRound, 1) - 1;
        // The class a participant is ranked in: the class its own class was merged into, else its
        // own.
        p.rankedClass = event.mergedInto.value(p.info.className, p.info.className);
        p.runs.reserve(indexes.size());
        for (int index : indexes) {
            const ProtocolRun& run = runs[index];
            ScoredRun& s = p.runs.emplace_back();
            s.protocolIndex = index;
            s.lap = run.lap;
            const auto entry = event.runs.constFind(run.key);
            // A run without an entry gets a default-constructed RunEntry.
            s.entry = entry == event.runs.cend() ? none : *entry;
            // With firstRound 1 and runs auto, re-run, auto, the rounds are 1, 0, 2. A driver with
            // firstRound 3 starts at round 3.
            s.round = s.entry.status == RunStatus::Rerun ? 0 : ++round;
            s.key = run.key;
            s.rawText = run.stopText;
            s.rawMs = run.rawMs;
            s.decimals = run.decimals;
            s.penaltyMs = PenaltyMs(s.entry, event.settings);
            if (run.rawMs) {
                // Only runs with a readable stop time get a result; penalties alone make none.
                s.resultMs = *run.rawMs + s.penaltyMs;
            }
            s.state = StateOf(run, s.entry, s.round, event.settings);
        }
        Score(p, event.settings);
    }

    std::vector<int> everyone(result.participants.size());
    // std::map sorts the class names, and "" comes first. It is skipped in the loop below and
    // ranked last.
    std::map<QString, std::vector<int>> byClass;  // "" sorts first; placed last below
    for (std::size_t i = 0; i < result.participants.size(); ++i) {
        everyone[i] = static_cast<int>(i);
        byClass[result.participants[i].rankedClass].push_back(static_cast<int>(i));
    }
    result.overall = Rank(QStringLiteral("Gesamt"), everyone, result.participants);
    QStringList everyClass;  // the classes of the participants, merged ones included
    for (const ParticipantResult& p : result.participants) {
        // Classes are kept in order of first appearance and without duplicates.
        if (!everyClass.contains(p.info.className)) {
            everyClass.append(p.info.className);
        }
    }
    for (const auto& [className, members] : byClass) {
        if (className.isEmpty()) {
            continue;
        }
        QStringList held;
        // Collects every class that is ranked in className, className itself included when it
        // appears.
        for (const QString& c : everyClass) {
            if (event.mergedInto.value(c, c) == className) {
                held.append(c);
            }
        }
        held.sort();
        // The ranked class leads when a participant has it as its own class, and the merged
        // classes follow sorted: "A + B + C" for A holding B and C.
        if (held.removeAll(className) > 0 || held.isEmpty()) {
            held.prepend(className);
        }
        RankedList list = Rank(held.join(QStringLiteral(" + ")), members, result.participants);
        list.classes = held;
        result.classes.push_back(std::move(list));
    }
    const auto unclassed = byClass.find(QString());
    if (unclassed != byClass.end()) {
        // The class-less group comes last, under the caption "ohne Klasse".
        RankedList list = Rank(ClassCaption(QString()), unclassed->second, result.participants);
        list.classes = QStringList{QString()};
        result.classes.push_back(std::move(list));
    }
    return result;
}

}  // namespace results
