/*
 * Keeps the session's event data in memory and mirrors each change into a SQLite working file, and
 * also reads and writes the whole-file copies kept beside protocol files. Most setters change
 * data_ first, then give WriteChange a callback that writes just that value, together with log
 * records not yet in the file and the unsaved mark, in one transaction. Changed falls back to a
 * full rewrite through WriteAll when that fails, reports a new failure through OnWriteFailed and
 * notifies listeners. logged_ counts log records already in the file, failing_ forces the next
 * change onto the full rewrite, and unsaved_ stays set until MarkSaved or ReplaceAll.
 * WriteEventFile builds a complete file in a locked temporary folder and then replaces the target
 * in one atomic write.
 */
#include "results/eventstore.h"

#include "platform/base/atomicfile.h"
#include "results/eventconnection.h"
#include "results/eventfiles.h"
#include "results/eventschema.h"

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

// completeBaseName drops only the last suffix, so "/a/Lauf.v2.txt" gives "/a/Lauf.v2.wertung".
QString EventFilePathFor(const QString& protocolFile) {
    const QFileInfo info(protocolFile);
    return info.dir().filePath(info.completeBaseName() + QStringLiteral(".wertung"));
}

QString EventFilePathBesideJournal(const QString& journalPath) {
    QString path = journalPath;
    if (path.endsWith(QStringLiteral(".journal"))) {
        // Eight characters is exactly ".journal"; a path without that suffix keeps its whole name,
        // so "x.log" becomes "x.log.wertung".
        path.chop(8);
    }
    return path + QStringLiteral(".wertung");
}

namespace {

// Nothing and the reason when path is no file or too large to be read.
bool ReadableSize(const QString& path, QString* error) {
    // An empty reason from EventFileSizeError counts as readable; the result is true only when no
    // reason was found.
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
    // The size is checked before any connection is opened, so a file that is too large is rejected
    // without being opened.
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
    // No unsaved pointer is passed, so callers of this function never learn the file's unsaved
    // mark.
    return ReadAll(*c, nullptr, error, protocolMark);
}

bool EventFileUnsaved(const QString& path) {
    if (!ReadableSize(path, nullptr)) {
        return false;
    }
    ReadingConnection c(path);
    bool unsaved = false;
    // Every failure gives false: a missing, oversized, unopenable or foreign file is never
    // reported as holding unsaved changes.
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
    // Clears the folders of earlier killed saves from the temp directory before a new folder is
    // made there.
    RemoveInterruptedEventSaves(temp);
    QTemporaryDir dir(EventSaveFolderTemplate(temp));
    // A folder that could not be made and a lock that failed both give -1 and the same message.
    // The guard below is declared after dir, so it is destroyed first and the lock is closed
    // before the folder is removed, on every return path.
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
        // The inner block ends the connection's scope before the built file is opened for reading.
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
    // The built file is read into memory whole and handed to WriteFileAtomically, so the target
    // holds either the old file or the complete new one.
    return platform::WriteFileAtomically(path, file.readAll(), error);
}

EventStore::EventStore(QString path) : path_(std::move(path)) {}

std::unique_ptr<EventStore> EventStore::Open(const QString& path, QString* error) {
    std::unique_ptr<EventStore> store(new EventStore(path));
    // The file is made with the first change: a session that never uses the
    // result list leaves nothing behind.
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        // An empty or missing path still gives a usable store; with an empty path every later
        // write is skipped.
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
    // The unsaved mark read here survives into the new session, so a crashed session's changes
    // still count as unsaved.
    auto data = ReadAll(c, &unsaved, error);
    if (!data) {
        return nullptr;
    }
    store->data_ = std::move(*data);
    store->unsaved_ = unsaved;
    // The file is rewritten whole from what was just read, so its rows match data_ exactly before
    // any single-value change is added on top.
    if (!CreateSchema(c) || !PutAll(c, store->data_, store->unsaved_)) {
        if (error) {
            *error = c.Error();
        }
        return nullptr;
    }
    // PutAll wrote every log record, so the counter starts at the full log length.
    store->logged_ = static_cast<int>(store->data_.changes.size());
    return store;
}

EventStore::~EventStore() = default;

// One change: the new value and the unsaved mark in one transaction. After
// a failed write the whole data are written instead, so nothing is missed.
bool EventStore::WriteChange(const std::function<bool(Connection&)>& put) {
    // Set before any write, so the data count as unsaved even when the write fails.
    unsaved_ = true;
    // No file yet, or a failed earlier write: returning false makes Changed call WriteAll, which
    // creates the file or rewrites all of it.
    if (path_.isEmpty() || failing_ || !QFileInfo::exists(path_)) {
        return false;  // WriteAll makes the file whole
    }
    Connection c(path_, false);
    if (!(c.IsOpen() && c.Db().transaction())) {
        return false;
    }
    // PutChanges writes the records from index logged_ on. With 5 records and logged_ 3, records 3
    // and 4 are written.
    if (put(c) && PutChanges(c, data_.changes, logged_) &&
        PutInfo(c, QStringLiteral("unsaved"), 1) && c.Db().commit()) {
        // Advanced only after the commit. After a rollback the same records are written again with
        // the next successful write.
        logged_ = static_cast<int>(data_.changes.size());
        return true;
    }
    c.Db().rollback();
    return false;
}

bool EventStore::WriteAll() {
    // A memory-only store never reports a failed write.
    if (path_.isEmpty()) {
        return true;
    }
    Connection c(path_, false);
    if (c.IsOpen() && CreateSchema(c) && PutAll(c, data_, unsaved_)) {
        // PutAll wrote every log record, so the counter catches up fully.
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
        // A failure is reported only when the previous write had succeeded, so a run of failures
        // gives one message. Any success clears failing_. Listeners are notified in every case.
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
    // insert replaces an existing participant with the same number.
    data_.participants.insert(number, info);
    Changed(WriteChange([&](Connection& c) { return PutParticipant(c, number, info); }));
}

void EventStore::SetParticipants(const QMap<int, ParticipantInfo>& participants) {
    // Numbers not in the map are kept. One failing PutParticipant stops the loop, and WriteChange
    // rolls back the whole batch.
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
    // A default entry is removed in memory, matching PutRun, which deletes the row for it.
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
        // QMap::take returns a default-constructed entry for an absent key. The new identity of a
        // run that had no entry therefore ends up removed, not left with a stale value.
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
            // All old rows are deleted before any new row is written. In a swap {A→B, B→A},
            // deleting A after writing A's new value would lose it.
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
    // The driver entry goes with the participant. The default DriverEntry given to PutDriver
    // deletes its row in the file.
    data_.participants.remove(number);
    data_.drivers.remove(number);
    Changed(WriteChange([&](Connection& c) {
        return c.Exec(QStringLiteral("DELETE FROM participants WHERE number = ?"), {number}) &&
               PutDriver(c, number, DriverEntry{});
    }));
}

void EventStore::SetMerge(const QString& className, const QString& into) {
    // An empty target, or a class merged into itself, removes the merge.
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
    // WriteAll does not set the mark itself, and this change can touch several rows, so the whole
    // file is rewritten.
    unsaved_ = true;
    Changed(WriteAll());
}

void EventStore::ReplaceAll(const EventData& data) {
    data_ = data;
    // The loaded data count as saved.
    unsaved_ = false;
    Changed(WriteAll());
}

void EventStore::MergeFrom(const EventData& data) {
    // The current session's values win. Settings and title are taken over only while still at
    // their default or empty, and the page option is on when either side has it on.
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
        // Records already present (compared with ==) are skipped. Other log [a, b] and this log
        // [b, c] give [a, b, c].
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
    // WriteAll rewrites the whole log, which has grown at the front, and resets logged_ to match.
    Changed(WriteAll());
}

void EventStore::MarkSaved() {
    unsaved_ = false;
    // Nothing is written while no file exists. A failed write sets failing_, so the next change
    // rewrites everything. Listeners are not notified here.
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
        // The file is deleted only when nothing is unsaved, so a session with unsaved changes
        // leaves it behind.
        RemoveEventFile(path_);
    }
    // With the path cleared, later changes stay in memory, and a second Finish does nothing.
    path_.clear();
}

}  // namespace results
