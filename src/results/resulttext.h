#pragma once

#include "results/eventdata.h"
#include "results/scoring.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace results {

// A time in seconds with a comma and `decimals` places (0..3), cut off like
// the protocol's times, never rounded: 12340 ms with 2 places is "12,34".
QString TimeText(std::int64_t ms, int decimals);

// A gap such as "+1,20"; the leader's own gap is empty.
QString GapText(std::int64_t ms, int decimals, bool leader);

// The German word of an operator's status and of a run's state.
QString StatusText(RunStatus status);
QString StateText(RunState state);
// Every status in the order the window offers them, Auto first.
const std::vector<RunStatus>& AllStatuses();

QString RuleText(const EventSettings& settings);

// The event's title in one line, the parts that are set joined:
// "Clubslalom Musterstadt · 13.12.2026 · Flugplatz"; empty when none is.
QString TitleText(const EventTitle& title);
// What heads every list: the title line, "Wertung" while no title is set.
QString ListHeading(const EventTitle& title);
// The day a list carries: the event's date when set, else the day it is made.
QDate ListDate(const EventTitle& title, const QDate& today);

// One line naming the settings that made a list: rule, penalty seconds,
// training runs and the date, e.g. "Wertung: Summe der Läufe (2) · Pylone 3 s
// · Tor 15 s · Datum 13.12.2026".
QString SettingsLine(const EventSettings& settings, const QDate& date);

// The rows of a ranked list as cells, for the page, the text files and the
// spreadsheet: Platz, Nr., Name, Klasse, Fahrzeug, Verein, Läufe, Ergebnis,
// Abstand Erster, Abstand Vordermann.
QStringList ResultColumns();
// withRuns false leaves the runs cell empty: the window shows the runs apart
// and a list of a thousand is made faster without them.
std::vector<QStringList> ResultRows(const RankedList& list, const ResultList& all,
                                    bool withRuns = true);

// One run for the lists: "L2 61,20 (58,20 + 3,00)*" (raw time plus
// penalty, * when it counts), "L3 nicht beendet" and the like.
QString RunSummary(const ScoredRun& run);

}  // namespace results
