#include "results/eventstore.h"

#include "platform/base/atomicfile.h"
#include "results/eventconnection.h"
#include "results/eventfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

#include <algorithm>

#include <unistd.h>

namespace results {

namespace {

// 2: the drivers table (a driver's status and first round). An older
// program refuses such a file rather than rank a disqualified driver.
constexpr int kFormatVersion = 2;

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
    return text.isNull() ? QVariant(QStringLiteral("")) : QVariant(text);
}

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
                                 "first_round INTEGER NOT NULL)"));
}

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

bool PutDriver(Connection& c, int number, const DriverEntry& d) {
    if (d.IsDefault()) {
        return c.Exec(QStringLiteral("DELETE FROM drivers WHERE number = ?"), {number});
    }
    return c.Exec(QStringLiteral("INSERT OR REPLACE INTO drivers (number, status, first_round) "
                                 "VALUES (?, ?, ?)"),
                  {number, QString::fromLatin1(DriverStatusName(d.status)), d.firstRound});
}

// A file of version 1 has no drivers table; it reads as one without entries.
bool ReadDrivers(Connection& c, QMap<int, DriverEntry>& drivers) {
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
        d.firstRound = std::clamp(q.value(2).toInt(), 1, 99);
        if (!d.IsDefault()) {
            drivers.insert(q.value(0).toInt(), d);
        }
    }
    return true;
}

bool PutInfo(Connection& c, const QString& key, const QVariant& value) {
    return c.Exec(QStringLiteral("INSERT OR REPLACE INTO info (key, value) VALUES (?, ?)"),
                  {Text(key), Text(value.toString())});
}

bool PutSettings(Connection& c, const EventSettings& s) {
    return PutInfo(c, QStringLiteral("version"), kFormatVersion) &&
           PutInfo(c, QStringLiteral("rule"), QString::fromLatin1(RuleName(s.rule))) &&
           PutInfo(c, QStringLiteral("n"), s.n) && PutInfo(c, QStringLiteral("m"), s.m) &&
           PutInfo(c, QStringLiteral("training"), s.trainingRuns) &&
           PutInfo(c, QStringLiteral("pylon_ms"), static_cast<qlonglong>(s.pylonMs)) &&
           PutInfo(c, QStringLiteral("gate_ms"), static_cast<qlonglong>(s.gateMs));
}

bool PutParticipant(Connection& c, int number, const ParticipantInfo& p) {
    return c.Exec(QStringLiteral("INSERT OR REPLACE INTO participants (number, name, class, car, "
                                 "club) VALUES (?, ?, ?, ?, ?)"),
                  {number, Text(p.name), Text(p.className), Text(p.car), Text(p.club)});
}

bool PutRun(Connection& c, const QString& key, const RunEntry& e) {
    if (e.IsDefault()) {
        return c.Exec(QStringLiteral("DELETE FROM runs WHERE key = ?"), {Text(key)});
    }
    return c.Exec(QStringLiteral("INSERT OR REPLACE INTO runs (key, pylons, gates, status) VALUES "
                                 "(?, ?, ?, ?)"),
                  {Text(key), e.pylons, e.gates, QString::fromLatin1(StatusName(e.status))});
}

bool PutMerge(Connection& c, const QString& className, const QString& into) {
    if (into.isEmpty()) {
        return c.Exec(QStringLiteral("DELETE FROM merges WHERE class = ?"), {Text(className)});
    }
    return c.Exec(QStringLiteral("INSERT OR REPLACE INTO merges (class, target) VALUES (?, ?)"),
                  {Text(className), Text(into)});
}

// protocolMark: the protocol a copy beside a protocol file belongs to.
bool PutAll(Connection& c, const EventData& data, bool unsaved, const QString& protocolMark = {}) {
    if (!c.Db().transaction()) {
        return false;
    }
    bool ok = c.Exec(QStringLiteral("DELETE FROM info")) &&
              c.Exec(QStringLiteral("DELETE FROM participants")) &&
              c.Exec(QStringLiteral("DELETE FROM runs")) &&
              c.Exec(QStringLiteral("DELETE FROM merges")) &&
              c.Exec(QStringLiteral("DELETE FROM drivers")) && PutSettings(c, data.settings) &&
              PutInfo(c, QStringLiteral("unsaved"), unsaved ? 1 : 0) &&
              (protocolMark.isEmpty() || PutInfo(c, QStringLiteral("protocol"), protocolMark));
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

std::optional<EventData> ReadAll(Connection& c, bool* unsaved, QString* error,
                                 QString* protocolMark = nullptr) {
    EventData data;
    QSqlQuery info(c.Db());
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
    if (values.value(QStringLiteral("version")).toInt() > kFormatVersion) {
        if (error) {
            *error = QStringLiteral("Die Wertungsdatei stammt von einer neueren Programmversion.");
        }
        return std::nullopt;
    }
    EventSettings& s = data.settings;
    s.rule = RuleFromName(values.value(QStringLiteral("rule")));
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
    if (unsaved) {
        *unsaved = values.value(QStringLiteral("unsaved")) == u"1";
    }
    if (protocolMark) {
        *protocolMark = values.value(QStringLiteral("protocol"));
    }

    QSqlQuery q(c.Db());
    bool ok = q.exec(QStringLiteral("SELECT number, name, class, car, club FROM participants"));
    while (ok && q.next()) {
        data.participants.insert(q.value(0).toInt(),
                                 {q.value(1).toString(), q.value(2).toString(),
                                  q.value(3).toString(), q.value(4).toString()});
    }
    ok = ok && q.exec(QStringLiteral("SELECT key, pylons, gates, status FROM runs"));
    while (ok && q.next()) {
        data.runs.insert(q.value(0).toString(),
                         {std::max(q.value(1).toInt(), 0), std::max(q.value(2).toInt(), 0),
                          StatusFromName(q.value(3).toString())});
    }
    ok = ok && q.exec(QStringLiteral("SELECT class, target FROM merges"));
    while (ok && q.next()) {
        data.mergedInto.insert(q.value(0).toString(), q.value(1).toString());
    }
    ok = ok && ReadDrivers(c, data.drivers);
    if (!ok) {
        if (error) {
            *error = QStringLiteral("Die Datei ist keine Wertungsdatei.");
        }
        return std::nullopt;
    }
    return data;
}

}  // namespace

QString EventFilePathFor(const QString& protocolFile) {
    const QFileInfo info(protocolFile);
    return info.dir().filePath(info.completeBaseName() + QStringLiteral(".wertung"));
}

QString EventFilePathBesideJournal(const QString& journalPath) {
    QString path = journalPath;
    if (path.endsWith(QStringLiteral(".journal"))) {
        path.chop(8);
    }
    return path + QStringLiteral(".wertung");
}

namespace {

// Nothing and the reason when path is no file or too large to be read.
bool ReadableSize(const QString& path, QString* error) {
    QString reason;
    if (!QFileInfo(path).isFile()) {
        reason = QStringLiteral("Die Datei ist nicht vorhanden.");
    } else {
        reason = EventFileSizeError(path);
    }
    if (error) {
        *error = reason;
    }
    return reason.isEmpty();
}

}  // namespace

std::optional<EventData> ReadEventFile(const QString& path, QString* error, QString* protocolMark) {
    if (!ReadableSize(path, error)) {
        return std::nullopt;
    }
    ReadingConnection c(path);
    if (!c->IsOpen()) {
        if (error) {
            *error = c->Error();
        }
        return std::nullopt;
    }
    return ReadAll(*c, nullptr, error, protocolMark);
}

bool EventFileUnsaved(const QString& path) {
    if (!ReadableSize(path, nullptr)) {
        return false;
    }
    ReadingConnection c(path);
    bool unsaved = false;
    return c->IsOpen() && ReadAll(*c, &unsaved, nullptr) && unsaved;
}

bool WriteEventFile(const QString& path, const EventData& data, QString* error,
                    const QString& protocolMark) {
    // Temporary files that killed saves left beside the target go first.
    platform::RemoveInterruptedWrites(path);
    // Built whole in a private folder, locked while it is built so that a
    // clean-up tells it from the folder of a save that was killed, then put
    // in place in one step.
    const QString temp = QDir::tempPath();
    RemoveInterruptedEventSaves(temp);
    QTemporaryDir dir(EventSaveFolderTemplate(temp));
    const int lock = dir.isValid() ? LockEventSaveFolder(dir.path()) : -1;
    if (lock < 0) {
        if (error) {
            *error = QStringLiteral("Kein Platz für eine temporäre Datei.");
        }
        return false;
    }
    const auto unlock = qScopeGuard([lock] { ::close(lock); });
    const QString built = dir.filePath(QStringLiteral("event.wertung"));
    {
        Connection c(built, false);
        // Nobody reads the file before it is whole, and it reaches the disk
        // through WriteFileAtomically's flush: no journal and no flushes here.
        if (c.IsOpen()) {
            c.Exec(QStringLiteral("PRAGMA journal_mode = MEMORY"));
            c.Exec(QStringLiteral("PRAGMA synchronous = OFF"));
        }
        if (!c.IsOpen() || !CreateSchema(c) || !PutAll(c, data, false, protocolMark)) {
            if (error) {
                *error = c.Error();
            }
            return false;
        }
    }
    QFile file(built);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) {
            *error = file.errorString();
        }
        return false;
    }
    return platform::WriteFileAtomically(path, file.readAll(), error);
}

EventStore::EventStore(QString path) : path_(std::move(path)) {}

std::unique_ptr<EventStore> EventStore::Open(const QString& path, QString* error) {
    std::unique_ptr<EventStore> store(new EventStore(path));
    // The file is made with the first change: a session that never uses the
    // result list leaves nothing behind.
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        return store;
    }
    if (!ReadableSize(path, error)) {
        return nullptr;
    }
    // Read-write, so SQLite rolls back what a killed write left. A file that
    // cannot be read is left as it is, never written over with nothing.
    Connection c(path, false);
    if (!c.IsOpen()) {
        if (error) {
            *error = c.Error();
        }
        return nullptr;
    }
    bool unsaved = false;
    auto data = ReadAll(c, &unsaved, error);
    if (!data) {
        return nullptr;
    }
    store->data_ = std::move(*data);
    store->unsaved_ = unsaved;
    if (!CreateSchema(c) || !PutAll(c, store->data_, store->unsaved_)) {
        if (error) {
            *error = c.Error();
        }
        return nullptr;
    }
    return store;
}

EventStore::~EventStore() = default;

// One change: the new value and the unsaved mark in one transaction. After
// a failed write the whole data are written instead, so nothing is missed.
bool EventStore::WriteChange(const std::function<bool(Connection&)>& put) {
    unsaved_ = true;
    if (path_.isEmpty() || failing_ || !QFileInfo::exists(path_)) {
        return false;  // WriteAll makes the file whole
    }
    Connection c(path_, false);
    if (!(c.IsOpen() && c.Db().transaction())) {
        return false;
    }
    if (put(c) && PutInfo(c, QStringLiteral("unsaved"), 1) && c.Db().commit()) {
        return true;
    }
    c.Db().rollback();
    return false;
}

bool EventStore::WriteAll() {
    if (path_.isEmpty()) {
        return true;
    }
    Connection c(path_, false);
    return c.IsOpen() && CreateSchema(c) && PutAll(c, data_, unsaved_);
}

void EventStore::Changed(bool written) {
    if (!path_.isEmpty()) {
        if (!written) {
            written = WriteAll();
        }
        if (!written && !failing_ && OnWriteFailed) {
            OnWriteFailed(*this, QStringLiteral("Die Wertungsdaten können nicht gesichert werden: "
                                                "%1")
                                     .arg(QDir::toNativeSeparators(path_)));
        }
        failing_ = !written;
    }
    if (OnChanged) {
        OnChanged(*this);
    }
}

void EventStore::SetSettings(const EventSettings& settings) {
    data_.settings = settings;
    Changed(WriteChange([&](Connection& c) { return PutSettings(c, settings); }));
}

void EventStore::SetParticipant(int number, const ParticipantInfo& info) {
    data_.participants.insert(number, info);
    Changed(WriteChange([&](Connection& c) { return PutParticipant(c, number, info); }));
}

void EventStore::SetParticipants(const QMap<int, ParticipantInfo>& participants) {
    for (auto it = participants.cbegin(); it != participants.cend(); ++it) {
        data_.participants.insert(it.key(), it.value());
    }
    Changed(WriteChange([&](Connection& c) {
        for (auto it = participants.cbegin(); it != participants.cend(); ++it) {
            if (!PutParticipant(c, it.key(), it.value())) {
                return false;
            }
        }
        return true;
    }));
}

void EventStore::SetRunEntry(const QString& runKey, const RunEntry& entry) {
    if (entry.IsDefault()) {
        data_.runs.remove(runKey);
    } else {
        data_.runs.insert(runKey, entry);
    }
    Changed(WriteChange([&](Connection& c) { return PutRun(c, runKey, entry); }));
}

void EventStore::SetDriver(int number, const DriverEntry& entry) {
    if (entry.IsDefault()) {
        data_.drivers.remove(number);
    } else {
        data_.drivers.insert(number, entry);
    }
    Changed(WriteChange([&](Connection& c) { return PutDriver(c, number, entry); }));
}

void EventStore::RemoveParticipant(int number) {
    data_.participants.remove(number);
    data_.drivers.remove(number);
    Changed(WriteChange([&](Connection& c) {
        return c.Exec(QStringLiteral("DELETE FROM participants WHERE number = ?"), {number}) &&
               PutDriver(c, number, DriverEntry{});
    }));
}

void EventStore::SetMerge(const QString& className, const QString& into) {
    if (into.isEmpty() || into == className) {
        data_.mergedInto.remove(className);
    } else {
        data_.mergedInto.insert(className, into);
        // No chains: classes merged into this one follow it.
        for (auto it = data_.mergedInto.begin(); it != data_.mergedInto.end(); ++it) {
            if (it.value() == className) {
                it.value() = into;
            }
        }
    }
    unsaved_ = true;
    Changed(WriteAll());
}

void EventStore::ReplaceAll(const EventData& data) {
    data_ = data;
    unsaved_ = false;
    Changed(WriteAll());
}

void EventStore::MergeFrom(const EventData& data) {
    if (data_.settings == EventSettings{}) {
        data_.settings = data.settings;
    }
    for (auto it = data.participants.cbegin(); it != data.participants.cend(); ++it) {
        if (!data_.participants.contains(it.key())) {
            data_.participants.insert(it.key(), it.value());
        }
    }
    for (auto it = data.runs.cbegin(); it != data.runs.cend(); ++it) {
        if (!data_.runs.contains(it.key())) {
            data_.runs.insert(it.key(), it.value());
        }
    }
    for (auto it = data.mergedInto.cbegin(); it != data.mergedInto.cend(); ++it) {
        if (!data_.mergedInto.contains(it.key())) {
            data_.mergedInto.insert(it.key(), it.value());
        }
    }
    for (auto it = data.drivers.cbegin(); it != data.drivers.cend(); ++it) {
        if (!data_.drivers.contains(it.key())) {
            data_.drivers.insert(it.key(), it.value());
        }
    }
    unsaved_ = true;
    Changed(WriteAll());
}

void EventStore::MarkSaved() {
    unsaved_ = false;
    if (!path_.isEmpty() && QFileInfo::exists(path_)) {
        Connection c(path_, false);
        if (!(c.IsOpen() && PutInfo(c, QStringLiteral("unsaved"), 0))) {
            failing_ = true;
        }
    }
}

void EventStore::Finish() {
    if (path_.isEmpty()) {
        return;
    }
    if (!unsaved_ && QFileInfo::exists(path_)) {
        RemoveEventFile(path_);
    }
    path_.clear();
}

}  // namespace results
