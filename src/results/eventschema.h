#pragma once

#include "results/eventconnection.h"
#include "results/eventdata.h"

#include <QString>
#include <QVariant>

#include <optional>

namespace results {

// The tables of an event file and how the event data go into them and come
// out again; shared by the working file and the copies beside protocols.
// Every value is bound as a parameter, never pasted into the SQL.

bool CreateSchema(Connection& c);

// One value each, as a change writes it; none begins a transaction.
bool PutInfo(Connection& c, const QString& key, const QVariant& value);
bool PutSettings(Connection& c, const EventSettings& s);
bool PutTitle(Connection& c, const EventTitle& t);
bool PutClassPerPage(Connection& c, bool on);
bool PutParticipant(Connection& c, int number, const ParticipantInfo& p);
// A default entry removes the row.
bool PutRun(Connection& c, const QString& key, const RunEntry& e);
bool PutMerge(Connection& c, const QString& className, const QString& into);
bool PutDriver(Connection& c, int number, const DriverEntry& d);
// The change log's records from index from on (those not yet in the file).
bool PutChanges(Connection& c, const QList<ChangeRecord>& changes, qsizetype from);

// Everything in one transaction, replacing what the file held. protocolMark:
// the protocol a copy beside a protocol file belongs to (none when empty).
bool PutAll(Connection& c, const EventData& data, bool unsaved, const QString& protocolMark = {});

// The whole file; nothing and a German reason when it is no event file or
// one of a newer version. unsaved and protocolMark receive those values.
std::optional<EventData> ReadAll(Connection& c, bool* unsaved, QString* error,
                                 QString* protocolMark = nullptr);

}  // namespace results
