/*
 * Writes EventData into an SQLite event file through a Connection and reads it back. There are six
 * tables: info (key/value text), participants, runs, merges, drivers and changes. CreateSchema
 * must have made them before any Put call. PutAll replaces the whole content in one transaction,
 * while the single Put functions change one row each. Those for runs and drivers delete the row of
 * a default entry, so the tables hold exactly the entries the EventData maps keep. ReadAll refuses
 * a file of a newer format version, clamps every number to a range, and reads an unknown status or
 * rule name as the default.
 */
#include "results/eventschema.h"

#include <QDate>
#include <QDateTime>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>

namespace results {

namespace {

// 2: the drivers table (a driver's status and first round). An older
// program refuses such a file rather than rank a disqualified driver.
constexpr int kFormatVersion = 2;

// The short names stored in runs.status; StatusFromName matches against these same strings, so
// each status needs a name of its own here. The return after the switch covers a value outside the
// enum.
const char* StatusName(RunStatus status) {
    switch (status) {
        case RunStatus::Auto:
            return "auto";
        case RunStatus::Scored:
            return "scored";
        case RunStatus::Training:
            return "training";
        case RunStatus::NotStarted:
            return "dns";
        case RunStatus::NotFinished:
            return "dnf";
        case RunStatus::Disqualified:
            return "dsq";
        case RunStatus::Rerun:
            return "rerun";
    }
    return "auto";
}

// Auto is not tried because every name that matches nothing falls back to it: "dsq" gives
// Disqualified, while "auto", "" or "xyz" give Auto.
RunStatus StatusFromName(const QString& name) {
    for (RunStatus s : {RunStatus::Scored, RunStatus::Training, RunStatus::NotStarted,
                        RunStatus::NotFinished, RunStatus::Disqualified, RunStatus::Rerun}) {
        if (name == QLatin1String(StatusName(s))) {
            return s;
        }
    }
    return RunStatus::Auto;
}

const char* RuleName(ScoringRule rule) {
    switch (rule) {
        case ScoringRule::BestRun:
            return "best";
        case ScoringRule::SumOfN:
            return "sum";
        case ScoringRule::BestNOfM:
            return "bestnofm";
    }
    return "best";
}

// A missing or unknown rule name, "best" included, reads as BestRun.
ScoringRule RuleFromName(const QString& name) {
    if (name == u"sum") {
        return ScoringRule::SumOfN;
    }
    if (name == u"bestnofm") {
        return ScoringRule::BestNOfM;
    }
    return ScoringRule::BestRun;
}

// Qt binds a null QString as SQL NULL; an empty text stays a text.
QVariant Text(const QString& text) {
    // The text columns are all NOT NULL, so a null string would make the insert fail; it is bound
    // as an empty text instead.
    return text.isNull() ? QVariant(QStringLiteral("")) : QVariant(text);
}

}  // namespace

// IF NOT EXISTS keeps the tables and rows of an existing file. The && chain stops at the first
// failing statement, and no transaction is used, so tables made before the failure stay.
bool CreateSchema(Connection& c) {
    return c.Exec(QStringLiteral("CREATE TABLE IF NOT EXISTS info ("
                                 "key TEXT PRIMARY KEY, value TEXT NOT NULL)")) &&
           c.Exec(QStringLiteral("CREATE TABLE IF NOT EXISTS participants ("
                                 "number INTEGER PRIMARY KEY, name TEXT NOT NULL, "
                                 "class TEXT NOT NULL, car TEXT NOT NULL, club TEXT NOT NULL)")) &&
           c.Exec(QStringLiteral("CREATE TABLE IF NOT EXISTS runs ("
                                 "key TEXT PRIMARY KEY, pylons INTEGER NOT NULL, "
                                 "gates INTEGER NOT NULL, status TEXT NOT NULL)")) &&
           c.Exec(QStringLiteral("CREATE TABLE IF NOT EXISTS merges ("
                                 "class TEXT PRIMARY KEY, target TEXT NOT NULL)")) &&
           c.Exec(QStringLiteral("CREATE TABLE IF NOT EXISTS drivers ("
                                 "number INTEGER PRIMARY KEY, status TEXT NOT NULL, "
                                 "first_round INTEGER NOT NULL)")) &&
           // The change log: a table an older program of the same version
           // simply does not read.
           c.Exec(QStringLiteral("CREATE TABLE IF NOT EXISTS changes ("
                                 "seq INTEGER PRIMARY KEY, time TEXT NOT NULL, what TEXT NOT NULL, "
                                 "before TEXT NOT NULL, after TEXT NOT NULL)"));
}

namespace {

// None has the empty name. A driver who differs from the default only in firstRound is stored with
// status "", and DriverStatusFromName reads "" back as None.
const char* DriverStatusName(DriverStatus status) {
    switch (status) {
        case DriverStatus::NotStarted:
            return "dns";
        case DriverStatus::Disqualified:
            return "dsq";
        case DriverStatus::None:
            break;
    }
    return "";
}

DriverStatus DriverStatusFromName(const QString& name) {
    for (DriverStatus s : {DriverStatus::NotStarted, DriverStatus::Disqualified}) {
        if (name == QLatin1String(DriverStatusName(s))) {
            return s;
        }
    }
    return DriverStatus::None;
}

}  // namespace

// A default entry removes the row rather than storing one. For example, status None with
// firstRound 3 gives the row (number, "", 3), while None with firstRound 1 deletes it.
bool PutDriver(Connection& c, int number, const DriverEntry& d) {
    if (d.IsDefault()) {
        return c.Exec(QStringLiteral("DELETE FROM drivers WHERE number = ?"), {number});
    }
    return c.Exec(QStringLiteral("INSERT OR REPLACE INTO drivers (number, status, first_round) "
                                 "VALUES (?, ?, ?)"),
                  {number, QString::fromLatin1(DriverStatusName(d.status)), d.firstRound});
}

namespace {

// A file of version 1 has no drivers table; it reads as one without entries.
bool ReadDrivers(Connection& c, QMap<int, DriverEntry>& drivers) {
    // The table is looked up in sqlite_master first, so that a file without it reads as empty
    // rather than failing the whole read.
    QSqlQuery q(c.Db());
    if (!q.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND "
                               "name = 'drivers'"))) {
        return false;
    }
    if (!q.next()) {
        return true;
    }
    if (!q.exec(QStringLiteral("SELECT number, status, first_round FROM drivers"))) {
        return false;
    }
    while (q.next()) {
        DriverEntry d;
        d.status = DriverStatusFromName(q.value(1).toString());
        // A stored 0, a negative number or a non-number (toInt gives 0) reads as round 1. An entry
        // that is default after the clamp is left out, as PutDriver would have deleted it.
        d.firstRound = std::clamp(q.value(2).toInt(), 1, 99);
        if (!d.IsDefault()) {
            drivers.insert(q.value(0).toInt(), d);
        }
    }
    return true;
}

// A file written before the log has no changes table.
bool ReadChanges(Connection& c, QList<ChangeRecord>& changes) {
    QSqlQuery q(c.Db());
    if (!q.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND "
                               "name = 'changes'"))) {
        return false;
    }
    if (!q.next()) {
        return true;
    }
    // seq is the entry's index in the list, so ordering by it restores oldest first.
    if (!q.exec(QStringLiteral("SELECT time, what, before, after FROM changes ORDER BY seq"))) {
        return false;
    }
    while (q.next()) {
        // A time string that is not ISO gives an invalid QDateTime; the record is kept anyway.
        changes.append({QDateTime::fromString(q.value(0).toString(), Qt::ISODate),
                        q.value(1).toString(), q.value(2).toString(), q.value(3).toString()});
    }
    return true;
}

}  // namespace

// Each record's seq is its list index. With from set to the number of records already in the file,
// only the newer ones are appended; a lower from overwrites the rows at those indexes.
bool PutChanges(Connection& c, const QList<ChangeRecord>& changes, qsizetype from) {
    for (qsizetype i = from; i < changes.size(); ++i) {
        const ChangeRecord& r = changes[i];
        if (!c.Exec(
                QStringLiteral("INSERT OR REPLACE INTO changes (seq, time, what, before, after) "
                               "VALUES (?, ?, ?, ?, ?)"),
                {static_cast<qlonglong>(i), Text(r.time.toString(Qt::ISODate)), Text(r.what),
                 Text(r.before), Text(r.after)})) {
            return false;
        }
    }
    return true;
}

// Every value is stored as text through QVariant::toString, and an existing key is overwritten;
// ReadAll parses numbers back from that text.
bool PutInfo(Connection& c, const QString& key, const QVariant& value) {
    return c.Exec(QStringLiteral("INSERT OR REPLACE INTO info (key, value) VALUES (?, ?)"),
                  {Text(key), Text(value.toString())});
}

// The format version goes with every settings write, which lets ReadAll refuse a file from a newer
// program.
bool PutSettings(Connection& c, const EventSettings& s) {
    return PutInfo(c, QStringLiteral("version"), kFormatVersion) &&
           PutInfo(c, QStringLiteral("rule"), QString::fromLatin1(RuleName(s.rule))) &&
           PutInfo(c, QStringLiteral("n"), s.n) && PutInfo(c, QStringLiteral("m"), s.m) &&
           PutInfo(c, QStringLiteral("training"), s.trainingRuns) &&
           PutInfo(c, QStringLiteral("pylon_ms"), static_cast<qlonglong>(s.pylonMs)) &&
           PutInfo(c, QStringLiteral("gate_ms"), static_cast<qlonglong>(s.gateMs));
}

// Kept as further info values: a file of an older program reads as before,
// and an older program reading this file passes them over.
bool PutTitle(Connection& c, const EventTitle& t) {
    // An invalid date is stored as an empty text, which QDate::fromString in ReadAll turns back
    // into an invalid date.
    return PutInfo(c, QStringLiteral("title"), t.name) &&
           PutInfo(c, QStringLiteral("title_date"), t.date.toString(Qt::ISODate)) &&
           PutInfo(c, QStringLiteral("title_place"), t.place);
}

// Stored as "1" or "0"; ReadAll treats only "1" as on.
bool PutClassPerPage(Connection& c, bool on) {
    return PutInfo(c, QStringLiteral("class_per_page"), on ? 1 : 0);
}

bool PutParticipant(Connection& c, int number, const ParticipantInfo& p) {
    return c.Exec(QStringLiteral("INSERT OR REPLACE INTO participants (number, name, class, car, "
                                 "club) VALUES (?, ?, ?, ?, ?)"),
                  {number, Text(p.name), Text(p.className), Text(p.car), Text(p.club)});
}

// Mirrors PutDriver: a default entry deletes its row, so the table keeps only what EventData::runs
// keeps.
bool PutRun(Connection& c, const QString& key, const RunEntry& e) {
    if (e.IsDefault()) {
        return c.Exec(QStringLiteral("DELETE FROM runs WHERE key = ?"), {Text(key)});
    }
    return c.Exec(QStringLiteral("INSERT OR REPLACE INTO runs (key, pylons, gates, status) VALUES "
                                 "(?, ?, ?, ?)"),
                  {Text(key), e.pylons, e.gates, QString::fromLatin1(StatusName(e.status))});
}

// An empty target removes the class's merge.
bool PutMerge(Connection& c, const QString& className, const QString& into) {
    if (into.isEmpty()) {
        return c.Exec(QStringLiteral("DELETE FROM merges WHERE class = ?"), {Text(className)});
    }
    return c.Exec(QStringLiteral("INSERT OR REPLACE INTO merges (class, target) VALUES (?, ?)"),
                  {Text(className), Text(into)});
}

// protocolMark: the protocol a copy beside a protocol file belongs to.
bool PutAll(Connection& c, const EventData& data, bool unsaved, const QString& protocolMark) {
    // Everything is deleted and written again inside one transaction. Entries gone from data thus
    // leave the file, and any failure rolls the file back to its previous content. The info rows
    // are cleared too, so an empty protocolMark leaves the file with no protocol entry at all.
    if (!c.Db().transaction()) {
        return false;
    }
    bool ok = c.Exec(QStringLiteral("DELETE FROM info")) &&
              c.Exec(QStringLiteral("DELETE FROM participants")) &&
              c.Exec(QStringLiteral("DELETE FROM runs")) &&
              c.Exec(QStringLiteral("DELETE FROM merges")) &&
              c.Exec(QStringLiteral("DELETE FROM drivers")) &&
              c.Exec(QStringLiteral("DELETE FROM changes")) && PutChanges(c, data.changes, 0) &&
              PutSettings(c, data.settings) && PutTitle(c, data.title) &&
              PutClassPerPage(c, data.classPerPage) &&
              PutInfo(c, QStringLiteral("unsaved"), unsaved ? 1 : 0) &&
              (protocolMark.isEmpty() || PutInfo(c, QStringLiteral("protocol"), protocolMark));
    // Each loop stops as soon as one write fails; ok then skips the remaining loops and leads to
    // the rollback.
    for (auto it = data.participants.cbegin(); ok && it != data.participants.cend(); ++it) {
        ok = PutParticipant(c, it.key(), it.value());
    }
    for (auto it = data.runs.cbegin(); ok && it != data.runs.cend(); ++it) {
        ok = PutRun(c, it.key(), it.value());
    }
    for (auto it = data.mergedInto.cbegin(); ok && it != data.mergedInto.cend(); ++it) {
        ok = PutMerge(c, it.key(), it.value());
    }
    for (auto it = data.drivers.cbegin(); ok && it != data.drivers.cend(); ++it) {
        ok = PutDriver(c, it.key(), it.value());
    }
    if (!ok) {
        c.Db().rollback();
        return false;
    }
    return c.Db().commit();
}

// Each output pointer may be null and is then not written. An unsaved flag and a protocol mark are
// only set once the version check has passed.
std::optional<EventData> ReadAll(Connection& c, bool* unsaved, QString* error,
                                 QString* protocolMark) {
    EventData data;
    QSqlQuery info(c.Db());
    // A file without an info table fails here and is reported as no event file.
    if (!info.exec(QStringLiteral("SELECT key, value FROM info"))) {
        if (error) {
            *error = QStringLiteral("Die Datei ist keine Wertungsdatei.");
        }
        return std::nullopt;
    }
    QMap<QString, QString> values;
    while (info.next()) {
        values.insert(info.value(0).toString(), info.value(1).toString());
    }
    // A missing or non-numeric version reads as 0 and is accepted, so files of version 1 and
    // without a version load.
    if (values.value(QStringLiteral("version")).toInt() > kFormatVersion) {
        if (error) {
            *error = QStringLiteral("Die Wertungsdatei stammt von einer neueren Programmversion.");
        }
        return std::nullopt;
    }
    EventSettings& s = data.settings;
    s.rule = RuleFromName(values.value(QStringLiteral("rule")));
    // A missing or non-numeric value keeps the default from EventSettings, and a number is clamped
    // into low..high. For example, pylon_ms "5000000" reads as 3600000, n "0" reads as 1, and n
    // "abc" stays 2.
    const auto number = [&](const char* key, qlonglong fallback, qlonglong low, qlonglong high) {
        bool ok = false;
        const qlonglong v = values.value(QLatin1String(key)).toLongLong(&ok);
        return ok ? std::clamp(v, low, high) : fallback;
    };
    s.n = static_cast<int>(number("n", s.n, 1, 99));
    s.m = static_cast<int>(number("m", s.m, 1, 99));
    s.trainingRuns = static_cast<int>(number("training", s.trainingRuns, 0, 99));
    s.pylonMs = number("pylon_ms", s.pylonMs, 0, 3600000);
    s.gateMs = number("gate_ms", s.gateMs, 0, 3600000);
    data.title.name = values.value(QStringLiteral("title"));
    data.title.date = QDate::fromString(values.value(QStringLiteral("title_date")), Qt::ISODate);
    data.title.place = values.value(QStringLiteral("title_place"));
    // Only the exact text "1" turns the setting on; "true" or "2" read as off.
    data.classPerPage = values.value(QStringLiteral("class_per_page")) == u"1";
    if (unsaved) {
        *unsaved = values.value(QStringLiteral("unsaved")) == u"1";
    }
    if (protocolMark) {
        *protocolMark = values.value(QStringLiteral("protocol"));
    }

    QSqlQuery q(c.Db());
    // ok chains the table reads: the first query that fails skips all later ones and gives the
    // same "keine Wertungsdatei" error.
    bool ok = q.exec(QStringLiteral("SELECT number, name, class, car, club FROM participants"));
    while (ok && q.next()) {
        data.participants.insert(q.value(0).toInt(),
                                 {q.value(1).toString(), q.value(2).toString(),
                                  q.value(3).toString(), q.value(4).toString()});
    }
    ok = ok && q.exec(QStringLiteral("SELECT key, pylons, gates, status FROM runs"));
    while (ok && q.next()) {
        // Negative pylon and gate counts read as 0.
        data.runs.insert(q.value(0).toString(),
                         {std::max(q.value(1).toInt(), 0), std::max(q.value(2).toInt(), 0),
                          StatusFromName(q.value(3).toString())});
    }
    ok = ok && q.exec(QStringLiteral("SELECT class, target FROM merges"));
    while (ok && q.next()) {
        data.mergedInto.insert(q.value(0).toString(), q.value(1).toString());
    }
    // The drivers and changes tables are optional, since their readers accept a file without them;
    // a failing query in either still fails the whole read.
    ok = ok && ReadDrivers(c, data.drivers) && ReadChanges(c, data.changes);
    if (!ok) {
        if (error) {
            *error = QStringLiteral("Die Datei ist keine Wertungsdatei.");
        }
        return std::nullopt;
    }
    return data;
}

}  // namespace results
