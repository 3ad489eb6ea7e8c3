#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

#include <cstdint>

namespace results {

// What the operator decides about one run. Kept apart from the protocol,
// found again by the run's identity (ProtocolRun::key).
enum class RunStatus {
    Auto,          // nothing chosen: scored when timed, training in the first K rounds
    Scored,        // "gewertet"
    Training,      // "Training": does not count
    NotStarted,    // "nicht gestartet"
    NotFinished,   // "nicht beendet"
    Disqualified,  // "disqualifiziert"
    Rerun,         // "Wiederholung": void, the driver's next run takes its place
};

// What the operator decides about a driver for the whole event.
enum class DriverStatus {
    None,
    NotStarted,    // "nicht gestartet": never came to the start
    Disqualified,  // "disqualifiziert": out of the whole event
};

struct DriverEntry {
    DriverStatus status = DriverStatus::None;
    // The round ("Durchgang") of the driver's first run: a late entry who
    // joins in round 3 is not in the training rounds 1 and 2.
    int firstRound = 1;

    bool IsDefault() const { return status == DriverStatus::None && firstRound == 1; }
    bool operator==(const DriverEntry&) const = default;
};

struct RunEntry {
    int pylons = 0;
    int gates = 0;  // missed gates
    RunStatus status = RunStatus::Auto;

    bool IsDefault() const { return pylons == 0 && gates == 0 && status == RunStatus::Auto; }
    bool operator==(const RunEntry&) const = default;
};

enum class ScoringRule {
    BestRun,   // "Bester Lauf"
    SumOfN,    // "Summe der Läufe"
    BestNOfM,  // "Beste N aus M"
};

struct EventSettings {
    ScoringRule rule = ScoringRule::BestRun;
    int n = 2;                    // runs summed by the sum rules
    int m = 3;                    // runs looked at by "Beste N aus M"
    int trainingRuns = 0;         // K: the first K rounds of the event are training
    std::int64_t pylonMs = 3000;  // penalty per pylon
    std::int64_t gateMs = 15000;  // penalty per missed gate

    bool operator==(const EventSettings&) const = default;
};

struct ParticipantInfo {
    QString name;
    QString className;  // empty: "ohne Klasse"
    QString car;
    QString club;

    bool operator==(const ParticipantInfo&) const = default;
};

// One entry or correction made in the results window, kept so that the
// question "who changed my time?" has an answer.
struct ChangeRecord {
    QDateTime time;  // local time it was made
    QString what;    // "Pylonen · Nr. 7 Max, Lauf 1"
    QString before;
    QString after;

    bool operator==(const ChangeRecord&) const = default;
};

// The event's name, date and place, set once and heading every list,
// page, export and the display. All empty: the lists are headed "Wertung".
struct EventTitle {
    QString name;  // "Veranstaltung"
    QDate date;    // invalid: not set, the lists carry the day they are made
    QString place;

    bool IsEmpty() const { return name.isEmpty() && !date.isValid() && place.isEmpty(); }
    bool operator==(const EventTitle&) const = default;
};

// Everything the operator adds to a protocol for the result list.
struct EventData {
    EventSettings settings;
    QMap<int, ParticipantInfo> participants;  // by start number
    QMap<QString, RunEntry> runs;             // by run identity; default entries are left out
    // Classes ranked together: class -> the class it is ranked with. A merged
    // class points straight at the class that holds the list (no chains).
    QMap<QString, QString> mergedInto;
    // By start number; default entries are left out.
    QMap<int, DriverEntry> drivers;
    // The change log, oldest first.
    QList<ChangeRecord> changes;
    EventTitle title;
    bool classPerPage = false;  // the printed list starts each class on a new page

    bool operator==(const EventData&) const = default;
};

// The text of a class in the lists; an empty class is "ohne Klasse".
QString ClassCaption(const QString& className);

}  // namespace results
