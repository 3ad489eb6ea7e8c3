#pragma once

#include "platform/base/listeners.h"
#include "results/eventdata.h"
#include "results/eventfiles.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace results {

// The event data live in SQLite files, through Qt SQL's SQLite driver:
// - the working file of this session, beside the protocol's journal, where
//   every change is one committed transaction (a kill loses at most the
//   change being written);
// - a copy beside a saved protocol file, "<name>.wertung", written whole and
//   renamed into place, and read back when that protocol is loaded.
// The protocol's own files are never touched.

// "Lauf.txt" and "Lauf.csv" -> "Lauf.wertung" in the same folder: both forms
// of one protocol share their event data.
QString EventFilePathFor(const QString& protocolFile);

// The working file that belongs to a journal: ".journal" -> ".wertung".
QString EventFilePathBesideJournal(const QString& journalPath);

// Reads a whole event file; what a killed write left in it is rolled back
// first (see ReadingConnection), the file is never changed otherwise.
// Nothing and a German reason in error when it cannot be opened, is no
// event file or is larger than kMaxEventFileBytes. protocolMark receives the
// mark of the protocol it was saved with, empty when it records none.
std::optional<EventData> ReadEventFile(const QString& path, QString* error = nullptr,
                                       QString* protocolMark = nullptr);

// Writes data as a complete event file at path, replacing an older one only
// once the new one is whole on the disk, with the mark of the protocol it
// is saved beside.
bool WriteEventFile(const QString& path, const EventData& data, QString* error = nullptr,
                    const QString& protocolMark = {});

// True when the event file at path holds changes that were never saved
// beside a protocol file (a session's working file after a crash).
bool EventFileUnsaved(const QString& path);

class Connection;  // one open event file

// The working event data of this session.
class EventStore {
  public:
    // Opens the working file, reading what it holds; the file is made with
    // the first change. nullptr and a German reason when an existing file
    // cannot be opened. An empty path keeps the data in memory only (tests
    // of the window, no journal folder).
    static std::unique_ptr<EventStore> Open(const QString& path, QString* error = nullptr);
    ~EventStore();
    EventStore(const EventStore&) = delete;
    EventStore& operator=(const EventStore&) = delete;

    const EventData& Data() const { return data_; }
    const QString& FilePath() const { return path_; }

    // Each change goes to the working file at once. The data change in any
    // case, so the window shows what the operator entered; a failed write is
    // reported through OnWriteFailed and tried again with the next change.
    void SetSettings(const EventSettings& settings);
    void SetTitle(const EventTitle& title);
    void SetClassPerPage(bool on);
    void SetParticipant(int number, const ParticipantInfo& info);
    // Many at once, in one transaction (a start list of a thousand names).
    void SetParticipants(const QMap<int, ParticipantInfo>& participants);
    void SetRunEntry(const QString& runKey, const RunEntry& entry);
    // Runs got new identities (moved to another driver): each new identity
    // takes exactly what its old one had, all in one transaction.
    void MoveRunEntries(const QMap<QString, QString>& oldToNew);
    // A driver's status and first round; a default entry removes it.
    void SetDriver(int number, const DriverEntry& entry);
    // A participant and his driver entry go (a start list loaded by mistake).
    void RemoveParticipant(int number);
    // into empty: the class is ranked on its own again.
    void SetMerge(const QString& className, const QString& into);
    // All of it at once: a loaded protocol's event data, or an empty event.
    void ReplaceAll(const EventData& data);
    // Adds what another session's data hold and this one lacks (a restored
    // session's penalties next to this session's).
    void MergeFrom(const EventData& data);

    // Adds a record to the change log; it is written with the next change,
    // in the same transaction, so the log never claims what did not happen.
    void Log(ChangeRecord record);

    // Changes since the last save or load.
    bool Unsaved() const { return unsaved_; }
    void MarkSaved();

    // Closes the working file: removed (with its rollback journal) when
    // nothing is unsaved, else kept.
    void Finish();

    // Every change, to every listener (the results window, the display and
    // the page each subscribe on their own).
    [[nodiscard]] platform::Subscription SubscribeChanged(
        std::function<void(EventStore& sender)> listener) {
        return changed_.Subscribe(std::move(listener));
    }
    std::function<void(EventStore& sender, const QString& reason)> OnWriteFailed;

  private:
    explicit EventStore(QString path);
    bool WriteAll();
    bool WriteChange(const std::function<bool(Connection&)>& put);
    void Changed(bool written);

    QString path_;
    QString connection_;
    EventData data_;
    bool unsaved_ = false;
    bool failing_ = false;  // the last write failed: rewrite everything next time
    platform::Listeners<EventStore&> changed_;
    int logged_ = 0;  // records of data_.changes already in the working file
};

}  // namespace results
