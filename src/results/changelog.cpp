/*
 * Builds change-log records by comparing the before and after values of a run entry, a participant
 * or a driver. Each field is turned into text, and Add appends a record only when the two texts
 * differ, showing an empty text as a dash. RunLogName and the " · Nr. n" suffix name what changed.
 * ChangeLogColumns and ChangeLogRow give the four table columns in the same order.
 */
#include "results/changelog.h"

#include "results/resulttext.h"
#include "results/scoring.h"

namespace results {

// The multi-argument arg fills %1 to %4 in one pass, so a "%2" inside the name is not substituted
// again. Number 7, name "Max", lap 1 and start "9:05.07" give "Nr. 7 Max, Lauf 1, Start 9:05.07".
QString RunLogName(const ProtocolRun& run) {
    return QStringLiteral("Nr. %1 %2, Lauf %3, Start %4")
        .arg(QString::number(run.startNumber), run.name, QString::number(run.lap), run.startText);
}

namespace {

// An empty value reads as "–", so the log never shows a blank cell as a change.
QString Shown(const QString& value) {
    return value.isEmpty() ? QStringLiteral("–") : value;
}

void Add(QList<ChangeRecord>& out, const QDateTime& when, const QString& what,
         const QString& before, const QString& after) {
    // The comparison uses the raw texts before Shown, so an unchanged field, empty or not,
    // produces no record.
    if (before != after) {
        out.append({when, what, Shown(before), Shown(after)});
    }
}

}  // namespace

QList<ChangeRecord> RunEntryChanges(const QString& run, const RunEntry& before,
                                    const RunEntry& after, const QDateTime& when) {
    QList<ChangeRecord> out;
    // Counts are compared as their decimal text: 3 pylons before and 3 after give nothing, while 3
    // and 4 give a record "3" → "4".
    Add(out, when, QStringLiteral("Pylonen · ") + run, QString::number(before.pylons),
        QString::number(after.pylons));
    Add(out, when, QStringLiteral("Tore · ") + run, QString::number(before.gates),
        QString::number(after.gates));
    Add(out, when, QStringLiteral("Status · ") + run, StatusText(before.status),
        StatusText(after.status));
    return out;
}

QList<ChangeRecord> ParticipantChanges(int number, const ParticipantInfo& before,
                                       const ParticipantInfo& after, const QDateTime& when) {
    QList<ChangeRecord> out;
    // Number 12 gives " · Nr. 12", which is appended to each field label, for example "Name · Nr.
    // 12".
    const QString who = QStringLiteral(" · Nr. %1").arg(number);
    Add(out, when, QStringLiteral("Name") + who, before.name, after.name);
    Add(out, when, QStringLiteral("Klasse") + who, before.className, after.className);
    Add(out, when, QStringLiteral("Fahrzeug") + who, before.car, after.car);
    Add(out, when, QStringLiteral("Verein") + who, before.club, after.club);
    return out;
}

QList<ChangeRecord> DriverChanges(int number, const DriverEntry& before, const DriverEntry& after,
                                  const QDateTime& when) {
    QList<ChangeRecord> out;
    const QString who = QStringLiteral(" · Nr. %1").arg(number);
    Add(out, when, QStringLiteral("Status des Fahrers") + who, DriverStatusText(before.status),
        DriverStatusText(after.status));
    Add(out, when, QStringLiteral("ab Durchgang") + who, QString::number(before.firstRound),
        QString::number(after.firstRound));
    return out;
}

QStringList ChangeLogColumns() {
    return {QStringLiteral("Zeit"), QStringLiteral("Änderung"), QStringLiteral("vorher"),
            QStringLiteral("nachher")};
}

QStringList ChangeLogRow(const ChangeRecord& record) {
    // The time is written as day.month.year with seconds, and the four values follow the order of
    // ChangeLogColumns.
    return {record.time.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")), record.what, record.before,
            record.after};
}

}  // namespace results
