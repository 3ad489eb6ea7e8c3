#pragma once

// The journal's record format and the recovery of a crashed session's
// journal are declared apart; this header brings the whole journal.
#include "protocol/journalrecord.h"
#include "protocol/orphanjournal.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

// "$XDG_STATE_HOME/pistavo", else "~/.local/state/pistavo".
QString DefaultJournalFolder();

// A German sentence for a failed system call's errno.
QString JournalErrorText(int err);

// The journal of this program's session: a file "session-<start>-<pid>.journal"
// in the folder, locked (flock) for as long as the program runs, so another
// program never takes it for the journal of a crashed session. Record()
// writes a change into the file at once, a plain write that lands in the
// system's page cache in microseconds and survives the program's death (a
// kill included); a worker thread flushes it to the disk (fdatasync), so
// the caller never waits for the disk. A change of many rows (a loaded file)
// is handed to the worker, which encodes it in bounded chunks; changes
// recorded while it does wait in order behind it, as do changes after a
// failed write.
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
    // A change not yet in the file: its lines, or a change of many rows
    // that the worker encodes.
    struct Pending {
        QByteArray lines;
        std::optional<ProtocolChange> bulk;
    };

    void Run();
    void Stop();
    void WriteQueued(std::unique_lock<std::mutex>& lock);
    void SyncWritten(std::unique_lock<std::mutex>& lock);
    void Failed(int err);

    int fd_ = -1;
    QString path_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Pending> queue_;  // changes not yet in the file, oldest first
    qint64 good_ = 0;            // file size after the last complete record
    qint64 synced_ = 0;          // of that, what fdatasync has confirmed
    std::uint64_t failures_ = 0;
    bool writing_ = false;   // the worker is writing queued changes
    bool hold_ = false;      // the last write failed: wait for new records or a flush
    bool syncHold_ = false;  // the last flush failed: the same
    bool reported_ = false;
    bool stop_ = false;
    std::thread worker_;
};
