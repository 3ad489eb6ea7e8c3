#pragma once

#include "results/eventdata.h"
#include "results/runs.h"

#include <QMap>
#include <QString>

#include <optional>
#include <vector>

namespace results {

// Runs booked on the wrong driver are moved by rewriting their participant
// rows in place (start number and name); the times stay where they are.
// What the operator entered for a run follows it to its new identity.

// The driver a run is booked on.
struct RunDriver {
    int startNumber = 0;
    QString name;

    bool operator==(const RunDriver&) const = default;
};

// One participant row to rewrite: the row and the driver it names from now on.
struct ParticipantRowEdit {
    int row = 0;
    RunDriver driver;

    bool operator==(const ParticipantRowEdit&) const = default;
};

// The run with this identity, if the protocol has it.
const ProtocolRun* FindRun(const std::vector<ProtocolRun>& runs, const QString& key);

// The name a run gets when it is moved to start number `number`: the
// participant's name, else the name of a run already booked on that number,
// else keep (the number alone was wrong).
QString NameForNumber(int number, const EventData& event, const std::vector<ProtocolRun>& runs,
                      const QString& keep);

// Old identity -> new identity of every run whose identity changed when
// participant rows were rewritten in place. Runs are paired by their
// participant row, which a rewrite does not move; a protocol whose runs
// stand elsewhere now gives nothing (it was not such a rewrite).
QMap<QString, QString> IdentitiesAfterRewrite(const std::vector<ProtocolRun>& before,
                                              const std::vector<ProtocolRun>& after);

// Entries of a saved event that name no run of its protocol (the protocol
// or the event file was edited outside the program).
struct UnplacedEntry {
    QString key;
    int startNumber = 0;
    QString name;
    QString startText;
    RunEntry entry;
};

struct EntryPlacement {
    // Entries found again: old identity -> the run they belong to. A run
    // whose start time matches and that has the same start number or the
    // same name, the only such run without entries of its own.
    QMap<QString, QString> placed;
    std::vector<UnplacedEntry> unplaced;

    bool Clean() const { return placed.isEmpty() && unplaced.empty(); }
};

EntryPlacement PlaceEntries(const std::vector<ProtocolRun>& runs,
                            const QMap<QString, RunEntry>& entries);

// The German notice for a placement that is not clean; lists what was
// placed and, above all, what could not be.
QString PlacementNotice(const EntryPlacement& placement);

}  // namespace results
