#pragma once

#include "protocol/protocolhistory.h"
#include "protocol/protocolstore.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// The crash-safe record of the protocol. Every change is appended to a
// journal file of this program's session as one line: the change as compact
// JSON (UTF-8), a blank, its CRC-32 in eight hex digits, LF. A line that a
// crash cut short or a damaged one ends the replay there, so a torn journal
// gives the protocol as it stood after the last complete change.

std::uint32_t Crc32(const QByteArray& bytes);

// One journal line: the session header or a change.
QByteArray JournalHeaderRecord(qint64 pid);
QByteArray EncodeJournalRecord(const ProtocolChange& change);

struct JournalReplay {
    bool valid = false;    // the file starts with a journal header
    bool complete = true;  // false: a torn or damaged line ended the replay
    int changes = 0;       // complete changes replayed
    ProtocolStore store;   // the protocol after them
    ProtocolSavedState saved;
    // Rows that were never saved: what a recovery would bring back.
    bool HasUnsavedRows() const { return valid && saved.Unsaved() && !store.IsBlank(); }
};

JournalReplay ReplayJournal(const QByteArray& bytes);

// "$XDG_STATE_HOME/pistavo", else "~/.local/state/pistavo".
QString DefaultJournalFolder();

// A German sentence for a failed system call's errno.
QString JournalErrorText(int err);

// The journal of this program's session: a file "session-<start>-<pid>.journal"
// in the folder, locked (flock) for as long as the program runs, so another
// program never takes it for the journal of a crashed session. Record()
// only queues: a worker thread appends and flushes to the disk, so the
// caller never waits for it.
class ProtocolJournal final : public QObject {
  public:
    // Creates the folder when missing and the session's journal in it.
    // nullptr and a German reason in error when that fails.
    static std::unique_ptr<ProtocolJournal> Open(const QString& folder, QString* error = nullptr);

    // Writes what is still queued, then closes; the file stays for the
    // next start to offer (an orderly end goes through Close()).
    ~ProtocolJournal() override;
    ProtocolJournal(const ProtocolJournal&) = delete;
    ProtocolJournal& operator=(const ProtocolJournal&) = delete;

    void Record(const ProtocolChange& change);

    // Waits until everything recorded is on the disk; false when writing
    // fails (the changes stay queued for the next attempt).
    bool Flush();

    // Ends the session: the file is removed, or, with keepAside, renamed
    // to "kept-<start>-<pid>.journal" so that it is neither offered nor lost.
    // False when what was recorded could not all be written first.
    bool Close(bool keepAside);

    const QString& FilePath() const { return path_; }

    // A write failed (disk full, file size limit, ...); reported once per
    // run of failures, on the thread that owns the journal.
    std::function<void(ProtocolJournal& sender, const QString& reason)> OnWriteFailed;

  private:
    ProtocolJournal(int fd, QString path, qint64 size);
    void Run();
    void Stop();

    int fd_ = -1;
    QString path_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<QByteArray> queue_;  // records not yet on the disk, oldest first
    qint64 good_ = 0;               // file size after the last complete record
    std::uint64_t attempts_ = 0;
    bool busy_ = false;  // the worker is writing a batch
    bool hold_ = false;  // the last attempt failed: wait for new records or a flush
    bool reported_ = false;
    bool stop_ = false;
    std::thread worker_;
};

// A journal that a program left behind without closing it: it crashed, was
// killed or lost its power. Holds the file's lock while it exists, so two
// programs starting together never both offer it.
class OrphanJournal {
  public:
    // Orphans in folder, newest first. Journals of running programs are
    // left alone.
    static std::vector<OrphanJournal> Find(const QString& folder);

    OrphanJournal(OrphanJournal&& other) noexcept;
    OrphanJournal& operator=(OrphanJournal&& other) noexcept;
    ~OrphanJournal();

    const QString& FilePath() const { return path_; }
    const JournalReplay& Replay() const { return replay_; }

    // Renames it to "kept-..." (nothing is destroyed) or removes it.
    bool KeepAside();
    bool Remove();

  private:
    OrphanJournal(int fd, QString path, JournalReplay replay);
    void Release();

    int fd_ = -1;
    QString path_;
    JournalReplay replay_;
};

// The name a journal at path is kept aside under: "session-" becomes
// "kept-"; a number is added when that name is taken.
QString KeptJournalPath(const QString& path);
