#include "results/eventstore.h"

#include "platform/base/atomicfile.h"

#include <QAtomicInt>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

namespace results {

namespace {

QString WriteErrorText(const QSqlQuery& query) {
    const QString native = query.lastError().nativeErrorCode();
    if (native == u"13") {  // SQLITE_FULL
        return QStringLiteral("Der Datenträger ist voll.");
    }
    if (native == u"8") {  // SQLITE_READONLY
        return QStringLiteral("Keine Berechtigung zum Schreiben.");
    }
    return QStringLiteral("Die Datei ist keine Wertungsdatei oder beschädigt.");
}

QString NewConnectionName() {
    static QAtomicInt counter;
    return QStringLiteral("pistavo-event-%1").arg(counter.fetchAndAddRelaxed(1));
}

}  // namespace

// One connection to one file for the lifetime of the object; Qt keeps
// connections by name, so the name is removed again at the end.
class Connection {
  public:
    Connection(const QString& path, bool readOnly) : name_(NewConnectionName()) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        db.setDatabaseName(path);
        if (readOnly) {
            db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        }
        open_ = db.isValid() && db.open();
        // A committed change is on the disk before the call returns, so a
        // crash right after an entry keeps it.
        if (open_ && !readOnly) {
            QSqlQuery(QStringLiteral("PRAGMA synchronous = FULL"), db);
        }
        if (!db.isValid()) {
            error_ = QStringLiteral("Der SQLite-Treiber von Qt fehlt (Paket libqt6sql6-sqlite).");
        } else if (!open_) {
            // SQLite's own text is English and technical; the operator gets
            // what it means for the file.
            const QFileInfo file(path);
            error_ = !QFileInfo(file.absolutePath()).isDir()
                         ? QStringLiteral("Der Ordner ist nicht vorhanden.")
                     : file.exists() && !file.isWritable() && !readOnly
                         ? QStringLiteral("Keine Berechtigung zum Schreiben.")
                         : QStringLiteral("Die Datei kann nicht geöffnet werden.");
        }
    }
    ~Connection() {
        {
            QSqlDatabase db = QSqlDatabase::database(name_, false);
            if (db.isOpen()) {
                db.close();
            }
        }
        QSqlDatabase::removeDatabase(name_);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool IsOpen() const { return open_; }
    const QString& Error() const { return error_; }
    QSqlDatabase Db() const { return QSqlDatabase::database(name_, false); }

    // Runs statements in order; false with the reason at the first failure.
    bool Exec(const QString& sql, const QVariantList& values = {}) {
        QSqlQuery query(Db());
        if (!query.prepare(sql)) {
            error_ = WriteErrorText(query);
            return false;
        }
        for (const QVariant& v : values) {
            query.addBindValue(v);
        }
        if (!query.exec()) {
            error_ = WriteErrorText(query);
            return false;
        }
        return true;
    }

  private:
    QString name_;
    QString error_;
    bool open_ = false;
};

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
                                 "first_round INTEGER NOT NULL)")) &&
           // The change log: a table an older program of the same version
           // simply does not read.
           c.Exec(QStringLiteral("CREATE TABLE IF NOT EXISTS changes ("
                                 "seq INTEGER PRIMARY KEY, time TEXT NOT NULL, what TEXT NOT NULL, "
                                 "before TEXT NOT NULL, after TEXT NOT NULL)"));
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
    if (!q.exec(QStringLiteral("SELECT time, what, before, after FROM changes ORDER BY seq"))) {
        return false;
    }
    while (q.next()) {
        changes.append({QDateTime::fromString(q.value(0).toString(), Qt::ISODate),
                        q.value(1).toString(), q.value(2).toString(), q.value(3).toString()});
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

// Kept as further info values: a file of an older program reads as before,
// and an older program reading this file passes them over.
bool PutTitle(Connection& c, const EventTitle& t) {
    return PutInfo(c, QStringLiteral("title"), t.name) &&
           PutInfo(c, QStringLiteral("title_date"), t.date.toString(Qt::ISODate)) &&
           PutInfo(c, QStringLiteral("title_place"), t.place);
}

bool PutClassPerPage(Connection& c, bool on) {
    return PutInfo(c, QStringLiteral("class_per_page"), on ? 1 : 0);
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

bool PutAll(Connection& c, const EventData& data, bool unsaved) {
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
              PutInfo(c, QStringLiteral("unsaved"), unsaved ? 1 : 0);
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

std::optional<EventData> ReadAll(Connection& c, bool* unsaved, QString* error) {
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
    data.title.name = values.value(QStringLiteral("title"));
    data.title.date = QDate::fromString(values.value(QStringLiteral("title_date")), Qt::ISODate);
    data.title.place = values.value(QStringLiteral("title_place"));
    data.classPerPage = values.value(QStringLiteral("class_per_page")) == u"1";
    if (unsaved) {
        *unsaved = values.value(QStringLiteral("unsaved")) == u"1";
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
    ok = ok && ReadDrivers(c, data.drivers) && ReadChanges(c, data.changes);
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

std::optional<EventData> ReadEventFile(const QString& path, QString* error) {
    if (!QFileInfo(path).isFile()) {
        if (error) {
            *error = QStringLiteral("Die Datei ist nicht vorhanden.");
        }
        return std::nullopt;
    }
    Connection c(path, true);
    if (!c.IsOpen()) {
        if (error) {
            *error = c.Error();
        }
        return std::nullopt;
    }
    return ReadAll(c, nullptr, error);
}

bool EventFileUnsaved(const QString& path) {
    if (!QFileInfo(path).isFile()) {
        return false;
    }
    Connection c(path, true);
    bool unsaved = false;
    return c.IsOpen() && ReadAll(c, &unsaved, nullptr) && unsaved;
}

bool WriteEventFile(const QString& path, const EventData& data, QString* error) {
    // Built whole in a private folder, then put in place in one step.
    QTemporaryDir dir;
    if (!dir.isValid()) {
        if (error) {
            *error = QStringLiteral("Kein Platz für eine temporäre Datei.");
        }
        return false;
    }
    const QString built = dir.filePath(QStringLiteral("event.wertung"));
    {
        Connection c(built, false);
        if (!c.IsOpen() || !CreateSchema(c) || !PutAll(c, data, false)) {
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
    Connection c(path, false);
    if (!c.IsOpen() || !CreateSchema(c)) {
        if (error) {
            *error = c.Error();
        }
        return nullptr;
    }
    bool unsaved = false;
    if (auto data = ReadAll(c, &unsaved, error)) {
        store->data_ = std::move(*data);
        store->unsaved_ = unsaved;
    }
    if (!PutAll(c, store->data_, store->unsaved_)) {
        if (error) {
            *error = c.Error();
        }
        return nullptr;
    }
    store->logged_ = static_cast<int>(store->data_.changes.size());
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
    if (put(c) && PutChanges(c, data_.changes, logged_) &&
        PutInfo(c, QStringLiteral("unsaved"), 1) && c.Db().commit()) {
        logged_ = static_cast<int>(data_.changes.size());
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
    if (c.IsOpen() && CreateSchema(c) && PutAll(c, data_, unsaved_)) {
        logged_ = static_cast<int>(data_.changes.size());
        return true;
    }
    return false;
}

void EventStore::Log(ChangeRecord record) {
    data_.changes.append(std::move(record));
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
    changed_.Notify(*this);
}

void EventStore::SetSettings(const EventSettings& settings) {
    data_.settings = settings;
    Changed(WriteChange([&](Connection& c) { return PutSettings(c, settings); }));
}

void EventStore::SetTitle(const EventTitle& title) {
    data_.title = title;
    Changed(WriteChange([&](Connection& c) { return PutTitle(c, title); }));
}

void EventStore::SetClassPerPage(bool on) {
    data_.classPerPage = on;
    Changed(WriteChange([&](Connection& c) { return PutClassPerPage(c, on); }));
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

void EventStore::MoveRunEntries(const QMap<QString, QString>& oldToNew) {
    if (oldToNew.isEmpty()) {
        return;
    }
    // All taken first: in a swap one run's new identity is another's old one.
    QMap<QString, RunEntry> moving;
    for (auto it = oldToNew.cbegin(); it != oldToNew.cend(); ++it) {
        moving.insert(it.value(), data_.runs.take(it.key()));
    }
    for (auto it = moving.cbegin(); it != moving.cend(); ++it) {
        if (it.value().IsDefault()) {
            data_.runs.remove(it.key());
        } else {
            data_.runs.insert(it.key(), it.value());
        }
    }
    Changed(WriteChange([&](Connection& c) {
        for (auto it = oldToNew.cbegin(); it != oldToNew.cend(); ++it) {
            if (!PutRun(c, it.key(), RunEntry{})) {
                return false;
            }
        }
        for (auto it = moving.cbegin(); it != moving.cend(); ++it) {
            if (!PutRun(c, it.key(), it.value())) {
                return false;
            }
        }
        return true;
    }));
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
    // The restored session's log first: it happened before this one's.
    QList<ChangeRecord> log;
    for (const ChangeRecord& r : data.changes) {
        if (!data_.changes.contains(r)) {
            log.append(r);
        }
    }
    data_.changes = log + data_.changes;
    if (data_.title.IsEmpty()) {
        data_.title = data.title;
    }
    data_.classPerPage = data_.classPerPage || data.classPerPage;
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
        QFile::remove(path_);
    }
    path_.clear();
}

}  // namespace results
