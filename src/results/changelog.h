#pragma once

#include "results/eventdata.h"
#include "results/runs.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace results {

// The change log's lines for what the operator changes in the results
// window: one record per value that changed, with the value before and after
// as the window shows them. Nothing for a change that changes nothing.

// "Nr. 7 Max, Lauf 1, Start 9:05.07": a run as the log names it.
QString RunLogName(const ProtocolRun& run);

QList<ChangeRecord> RunEntryChanges(const QString& run, const RunEntry& before,
                                    const RunEntry& after, const QDateTime& when);
QList<ChangeRecord> ParticipantChanges(int number, const ParticipantInfo& before,
                                       const ParticipantInfo& after, const QDateTime& when);
QList<ChangeRecord> DriverChanges(int number, const DriverEntry& before, const DriverEntry& after,
                                  const QDateTime& when);

// The columns of the log as shown and printed: Zeit, Änderung, vorher, nachher.
QStringList ChangeLogColumns();
QStringList ChangeLogRow(const ChangeRecord& record);

}  // namespace results
