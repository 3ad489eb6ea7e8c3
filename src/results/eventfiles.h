#pragma once

#include "results/runs.h"

#include <QDateTime>
#include <QString>

#include <vector>

namespace results {

// Event files as files: their size limit, what goes with them when they
// are removed or kept aside, what killed writes leave behind, and the lock
// that tells a second program that an event is open already.

// What an event file beside a protocol file records of the protocol it was
// saved with: a digest of its runs' identities. The same runs give the same
// mark in either file format; another event's runs, another.
QString ProtocolMarkOf(const std::vector<ProtocolRun>& runs);

// An event file larger than this is not read: 1,000 participants with 10
// runs each take 0.7 MB, while a file of hundreds of megabytes would hold
// the window for a minute. At the limit a load takes about half a second.
constexpr qint64 kMaxEventFileBytes = 16LL * 1024 * 1024;

// The German reason for a file above the limit; empty when it is within.
QString EventFileSizeError(const QString& path);

// Removes an event file together with SQLite's rollback journal beside it.
bool RemoveEventFile(const QString& path);

// Renames an event file, and its rollback journal with it (the two only
// mean something together), to keptPath. False when the file stays.
bool MoveEventFile(const QString& path, const QString& keptPath);

// The name a session's working file is kept aside under, as its journal:
// "session-..." becomes "kept-...", with a number when that name is taken.
QString KeptEventFilePath(const QString& path);

// The dated name an event file is kept under before a save puts a new one
// in its place: "Lauf.wertung" with why "unlesbar" -> "Lauf (unlesbar
// 2026-12-13 09-30-00).wertung", with a number when that name is taken.
QString DatedEventFilePath(const QString& path, const QString& why, const QDateTime& now);

// In folder (the journals' folder): a rollback journal whose event file is
// gone is removed; one beside an event file is rolled back into it by
// opening the file, unless a running program's write holds it. Returns how
// many are gone.
int SettleEventJournals(const QString& folder);

// In folder (the system's temporary folder): removes the private folders of
// event-file saves that were killed half-way; a save that runs holds its
// folder's lock and is left alone. Returns how many were removed.
int RemoveInterruptedEventSaves(const QString& folder);

// The private folder's name pattern of a save, for WriteEventFile.
QString EventSaveFolderTemplate(const QString& folder);
// Locks a save's private folder for as long as fd stays open; -1 when the
// folder went away before the lock was taken.
int LockEventSaveFolder(const QString& path);

// Tells two programs on the same event apart: held by the program that
// loaded or saved the event file last, on "<event file>.lock" beside it, and
// freed by the system when the program ends in any way.
class EventFileLock {
  public:
    enum class Outcome {
        Held,           // this program holds it now
        HeldElsewhere,  // another program holds it
        NotPossible,    // no lock can be made there (read-only folder)
    };

    EventFileLock() = default;
    ~EventFileLock();
    EventFileLock(const EventFileLock&) = delete;
    EventFileLock& operator=(const EventFileLock&) = delete;

    // Takes the lock of the event file at path, giving up the one held so
    // far. Taking the one held already is Held at once.
    Outcome Take(const QString& path);
    void Release();
    // The event file whose lock is held; empty when none.
    const QString& Path() const { return path_; }

  private:
    int fd_ = -1;
    QString path_;
};

}  // namespace results
