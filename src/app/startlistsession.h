#pragma once

#include "platform/base/listeners.h"
#include "protocol/protocolrow.h"

#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class IdleWriter;
class ParticipantEntry;
class ProtocolJournalKeeper;

namespace results {
class EventStore;
}

// The name box's start list over a crash, and the drivers the results
// window adds to it:
// - the list is kept beside the session's journal ("<journal>.startliste")
//   whenever it changes, removed or kept aside with the journal, and comes
//   back with the journal's rows when the operator restores them;
// - after a restore the name box goes to where the last run left off: the
//   driver whose run was cut off, else the next one;
// - a participant added or renamed in the results window can be picked in
//   the name box at once.
class StartListSession {
  public:
    // busy: a run is timed; the file is written only when it is not.
    StartListSession(ParticipantEntry& entry, ProtocolJournalKeeper& keeper,
                     results::EventStore& events, std::function<bool()> busy);
    ~StartListSession();
    StartListSession(const StartListSession&) = delete;
    StartListSession& operator=(const StartListSession&) = delete;

    // The event store's data changed (heard through its own subscription).
    void EventsChanged();
    // Rows of a restored session are back in the protocol.
    void Restored(const std::vector<ProtocolRow>& rows);
    // After the journal closed in order: the file goes as the journal went.
    void Finish();
    // Writes what waits; for an end that leaves the journal for the next start.
    void Flush();

    // The file beside a journal.
    static QString FilePathBesideJournal(const QString& journalPath);

  private:
    void Write();

    ParticipantEntry& entry_;
    ProtocolJournalKeeper& keeper_;
    results::EventStore& events_;
    platform::Subscription eventsChanged_;
    QString path_;  // empty without a journal
    std::unique_ptr<IdleWriter> writer_;
    QMap<int, QString> knownNames_;  // the event store's names as last seen
    bool resumed_ = false;           // the newest restored session placed the box
    bool listRestored_ = false;      // and brought its start list back
};
