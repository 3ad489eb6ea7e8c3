/*
 * Turns results and event settings into the German text the lists show: comma-separated times and
 * gaps, words for statuses, states and scoring rules, the title and settings lines, and the cells
 * of a ranked list. ResultRows builds each row through one local lambda that uses RunSummary for
 * the runs and TimeText and GapText for totals and gaps. Classified participants come first, in
 * list order, then the unclassified ones.
 */
#include "results/resulttext.h"

#include <algorithm>
#include <cstdlib>

namespace results {

QString TimeText(std::int64_t ms, int decimals) {
    // Decimals outside 0..3 are clamped, so 5 behaves like 3.
    decimals = std::clamp(decimals, 0, 3);
    const bool negative = ms < 0;
    // The sign is handled apart and added at the end: -500 ms with one place gives "-0,5", which
    // the integer division alone would lose.
    const std::int64_t value = std::llabs(ms);
    QString text = QString::number(value / 1000);
    if (decimals > 0) {
        std::int64_t fraction = value % 1000;
        // Digits are cut off, not rounded: 12345 ms with 2 places keeps 345, divides once to 34
        // and gives "12,34".
        for (int p = decimals; p < 3; ++p) {
            fraction /= 10;
        }
        // Padding keeps leading zeros: 5 ms with 3 places gives "0,005".
        text += u',' + QStringLiteral("%1").arg(fraction, decimals, 10, QLatin1Char('0'));
    }
    return negative ? u'-' + text : text;
}

QString GapText(std::int64_t ms, int decimals, bool leader) {
    if (leader) {
        return {};
    }
    return u'+' + TimeText(ms, decimals);
}

const std::vector<RunStatus>& AllStatuses() {
    // Built once on first call; callers get a reference to the same list every time.
    static const std::vector<RunStatus> all{
        RunStatus::Auto,        RunStatus::Scored,       RunStatus::Training, RunStatus::NotStarted,
        RunStatus::NotFinished, RunStatus::Disqualified, RunStatus::Rerun};
    return all;
}

QString StatusText(RunStatus status) {
    switch (status) {
        case RunStatus::Auto:
            return QStringLiteral("automatisch");
        case RunStatus::Scored:
            return QStringLiteral("gewertet");
        case RunStatus::Training:
            return QStringLiteral("Training");
        case RunStatus::NotStarted:
            return QStringLiteral("nicht gestartet");
        case RunStatus::NotFinished:
            return QStringLiteral("nicht beendet");
        case RunStatus::Disqualified:
            return QStringLiteral("disqualifiziert");
        case RunStatus::Rerun:
            return QStringLiteral("Wiederholung");
    }
    // Reached only for a value outside the listed enumerators, giving an empty text.
    return {};
}

QString StateText(RunState state) {
    switch (state) {
        case RunState::Open:
            return QStringLiteral("ohne Zeit");
        case RunState::Scored:
            return QStringLiteral("gewertet");
        case RunState::Training:
            return QStringLiteral("Training");
        case RunState::NotStarted:
            return QStringLiteral("nicht gestartet");
        case RunState::NotFinished:
            return QStringLiteral("nicht beendet");
        case RunState::Disqualified:
            return QStringLiteral("disqualifiziert");
        case RunState::Rerun:
            return QStringLiteral("Wiederholung");
    }
    return {};
}

QString RuleText(const EventSettings& settings) {
    switch (settings.rule) {
        case ScoringRule::BestRun:
            return QStringLiteral("Bester Lauf");
        case ScoringRule::SumOfN:
            // n and m are printed as plain numbers: SumOfN with n 2 gives "Summe der Läufe (2)".
            return QStringLiteral("Summe der Läufe (%1)").arg(settings.n);
        case ScoringRule::BestNOfM:
            return QStringLiteral("Beste %1 aus %2").arg(settings.n).arg(settings.m);
    }
    return {};
}

QString TitleText(const EventTitle& title) {
    QStringList parts;
    // An invalid date formats as an empty string. Name and place are trimmed, so blank parts are
    // skipped: name "Slalom", no date, place "Halle" gives "Slalom · Halle".
    for (const QString& part :
         {title.name.trimmed(), title.date.toString(QStringLiteral("dd.MM.yyyy")),
          title.place.trimmed()}) {
        if (!part.isEmpty()) {
            parts.append(part);
        }
    }
    return parts.join(QStringLiteral(" · "));
}

QString ListHeading(const EventTitle& title) {
    const QString line = TitleText(title);
    return line.isEmpty() ? QStringLiteral("Wertung") : line;
}

QDate ListDate(const EventTitle& title, const QDate& today) {
    return title.date.isValid() ? title.date : today;
}

QString SettingsLine(const EventSettings& settings, const QDate& date) {
    QString line =
        QStringLiteral("Wertung: %1 · Pylone %2 s · Tor %3 s")
            .arg(RuleText(settings), TimeText(settings.pylonMs, settings.pylonMs % 1000 ? 3 : 0),
                 TimeText(settings.gateMs, settings.gateMs % 1000 ? 3 : 0));
    // Training runs and date are added only when set: a count above zero and a valid date.
    if (settings.trainingRuns > 0) {
        line += QStringLiteral(" · Trainingsläufe %1").arg(settings.trainingRuns);
    }
    if (date.isValid()) {
        line += QStringLiteral(" · Datum %1").arg(date.toString(QStringLiteral("dd.MM.yyyy")));
    }
    return line;
}

QStringList ResultColumns() {
    return {QStringLiteral("Platz"),          QStringLiteral("Nr."),
            QStringLiteral("Name"),           QStringLiteral("Klasse"),
            QStringLiteral("Fahrzeug"),       QStringLiteral("Verein"),
            QStringLiteral("Läufe"),          QStringLiteral("Ergebnis"),
            QStringLiteral("Abstand Erster"), QStringLiteral("Abstand Vordermann")};
}

QString RunSummary(const ScoredRun& run) {
    QString text = QStringLiteral("L%1 ").arg(run.lap);
    // A time is shown only when one exists and the run was started. The bracket of raw text plus
    // penalty appears only when the penalty is positive.
    if (run.resultMs && run.state != RunState::NotStarted) {
        text += TimeText(*run.resultMs, run.decimals);
        if (run.penaltyMs > 0) {
            text += QStringLiteral(" (%1 + %2)")
                        .arg(run.rawText, TimeText(run.penaltyMs, run.decimals));
        }
    }
    if (run.state != RunState::Scored) {
        // The state word follows the time after a space, or directly after "L3 " when there is no
        // time. A scored run with no time leaves a trailing space that trimmed removes, giving
        // "L2".
        text += (run.resultMs ? QStringLiteral(" ") : QString()) + StateText(run.state);
    }
    if (run.counted) {
        text += u'*';
    }
    return text.trimmed();
}

std::vector<QStringList> ResultRows(const RankedList& list, const ResultList& all, bool withRuns) {
    std::vector<QStringList> rows;
    rows.reserve(list.classified.size() + list.unclassified.size());
    const auto cells = [&](const ParticipantResult& p, const QString& place, const QString& total,
                           const QString& leader, const QString& ahead) {
        QStringList runs;
        if (withRuns) {
            for (const ScoredRun& run : p.runs) {
                runs.append(RunSummary(run));
            }
        }
        return QStringList{place,
                           QString::number(p.startNumber),
                           p.info.name,
                           ClassCaption(p.info.className),
                           p.info.car,
                           p.info.club,
                           runs.join(QStringLiteral(" | ")),
                           total,
                           leader,
                           ahead};
    };
    // Only the first classified row counts as leader and gets empty gaps, whatever its rank
    // number. Every row uses its own participant's decimals.
    for (std::size_t i = 0; i < list.classified.size(); ++i) {
        const RankRow& row = list.classified[i];
        const ParticipantResult& p = all.participants[row.participant];
        rows.push_back(cells(p, QStringLiteral("%1.").arg(row.rank),
                             TimeText(p.totalMs, p.decimals),
                             GapText(row.gapToLeaderMs, p.decimals, i == 0),
                             GapText(row.gapToAheadMs, p.decimals, i == 0)));
    }
    for (int index : list.unclassified) {
        const ParticipantResult& p = all.participants[index];
        // Unclassified rows have no place and no gaps; the result cell carries the reason instead
        // of a time.
        rows.push_back(cells(p, QString(), QStringLiteral("nicht gewertet: %1").arg(p.reason),
                             QString(), QString()));
    }
    return rows;
}

}  // namespace results
