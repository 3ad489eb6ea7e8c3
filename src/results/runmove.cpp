/*
 * Keeps what the operator entered for each run attached to the right run when the protocol
 * changes. Runs are known by the key that ExtractRuns builds from start number, name, start time
 * and a counter. IdentitiesAfterRewrite maps old keys to new ones after participant rows were
 * rewritten in place. PlaceEntries reattaches entries whose key names no run any more, using the
 * start time read back out of the key. PlacementNotice turns that outcome into a German message,
 * and NameForNumber gives the name for a run that is moved to another number.
 */
#include "results/runmove.h"

#include "results/resulttext.h"

#include <QSet>
#include <QStringList>

namespace results {

const ProtocolRun* FindRun(const std::vector<ProtocolRun>& runs, const QString& key) {
    // A linear search that returns the first run with this key, or null.
    for (const ProtocolRun& run : runs) {
        if (run.key == key) {
            return &run;
        }
    }
    return nullptr;
}

QString NameForNumber(int number, const EventData& event, const std::vector<ProtocolRun>& runs,
                      const QString& keep) {
    // value() gives a default entry for an unknown number, and its empty name falls through to the
    // protocol search.
    const QString known = event.participants.value(number).name;
    if (!known.isEmpty()) {
        return known;
    }
    for (const ProtocolRun& run : runs) {
        // The first run in protocol order that is booked on the number and has a name wins.
        if (run.startNumber == number && !run.name.isEmpty()) {
            return run.name;
        }
    }
    return keep;
}

QMap<QString, QString> IdentitiesAfterRewrite(const std::vector<ProtocolRun>& before,
                                              const std::vector<ProtocolRun>& after) {
    QMap<QString, QString> moved;
    // A different run count means blocks were added or removed, which is no in-place rewrite, so
    // the map stays empty.
    if (before.size() != after.size()) {
        return moved;
    }
    for (std::size_t i = 0; i < before.size(); ++i) {
        // Runs are paired by position and must start at the same protocol row. Any shift empties
        // the result, even if pairs were already recorded.
        if (before[i].firstRow != after[i].firstRow) {
            return {};
        }
        // Unchanged keys are left out, so the map lists only runs whose identity changed.
        if (before[i].key != after[i].key) {
            moved.insert(before[i].key, after[i].key);
        }
    }
    return moved;
}

namespace {

// "7|Max|10:15:23,45|0": the name may hold the separator itself, the
// number, the start time and the counter never do.
std::optional<UnplacedEntry> ReadKey(const QString& key) {
    // The number ends at the first '|', the counter follows the last one, and the start time lies
    // between the last two. In "7|Max|10:15:23,45|0", first is 1, last is 17 and start is 5, which
    // gives name "Max" and start "10:15:23,45".
    const qsizetype first = key.indexOf(u'|');
    const qsizetype last = key.lastIndexOf(u'|');
    // The '|' before the last one; there is none when the last one stands at 0.
    const qsizetype start = last > 0 ? key.lastIndexOf(u'|', last - 1) : -1;
    // A key such as "7|Max" has first 1 and start -1, so it does not read.
    if (first < 0 || start <= first) {
        return std::nullopt;
    }
    UnplacedEntry e;
    e.key = key;
    // toInt gives 0 when the number part is not a number.
    e.startNumber = key.left(first).toInt();
    e.name = key.mid(first + 1, start - first - 1);
    e.startText = key.mid(start + 1, last - start - 1);
    return e;
}

QString EntryText(const UnplacedEntry& e) {
    QStringList what;
    // Singular or plural by count, e.g. "1 Pylone, 2 Tore".
    if (e.entry.pylons) {
        what << (e.entry.pylons == 1 ? QStringLiteral("1 Pylone")
                                     : QStringLiteral("%1 Pylonen").arg(e.entry.pylons));
    }
    if (e.entry.gates) {
        what << (e.entry.gates == 1 ? QStringLiteral("1 Tor")
                                    : QStringLiteral("%1 Tore").arg(e.entry.gates));
    }
    if (e.entry.status != RunStatus::Auto) {
        what << StatusText(e.entry.status);
    }
    // An unknown start time is shown as "?".
    return QStringLiteral("Nr. %1 %2, Start %3: %4")
        .arg(QString::number(e.startNumber), e.name,
             e.startText.isEmpty() ? QStringLiteral("?") : e.startText,
             what.join(QStringLiteral(", ")));
}

}  // namespace

EntryPlacement PlaceEntries(const std::vector<ProtocolRun>& runs,
                            const QMap<QString, RunEntry>& entries) {
    EntryPlacement placement;
    QSet<QString> taken;  // runs with an entry, their own or one placed here
    // Runs whose own key has an entry are taken from the start, so no lost entry can be moved onto
    // them.
    for (const ProtocolRun& run : runs) {
        if (entries.contains(run.key)) {
            taken.insert(run.key);
        }
    }
    std::vector<UnplacedEntry> lost;
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        // An entry whose key still names a run stays where it is. Every other entry counts as lost
        // and is searched for below.
        if (taken.contains(it.key()) && FindRun(runs, it.key())) {
            continue;
        }
        // A key that does not read keeps only its key text. With no start time it can never be
        // placed and ends up unplaced.
        UnplacedEntry e = ReadKey(it.key()).value_or(UnplacedEntry{it.key(), 0, {}, {}, {}});
        e.entry = it.value();
        lost.push_back(std::move(e));
    }
    for (UnplacedEntry& e : lost) {
        const ProtocolRun* only = nullptr;
        int candidates = 0;
        // Without a start time there is nothing to match on, so the entry stays unplaced.
        if (!e.startText.isEmpty()) {
            for (const ProtocolRun& run : runs) {
                // The start time must be identical as shown, and the number or the name must
                // match. A run whose number or name was changed is found again this way, but one
                // with both changed is not.
                if (run.startText == e.startText && !taken.contains(run.key) &&
                    (run.startNumber == e.startNumber || run.name == e.name)) {
                    only = &run;
                    ++candidates;
                }
            }
        }
        // Zero or several candidates leave the entry unplaced. A placed run is marked taken, so
        // later lost entries, which follow the map's key order, cannot land on it too.
        if (candidates == 1) {
            placement.placed.insert(e.key, only->key);
            taken.insert(only->key);
        } else {
            placement.unplaced.push_back(std::move(e));
        }
    }
    return placement;
}

QString PlacementNotice(const EntryPlacement& placement) {
    // An empty text means there is nothing to report.
    if (placement.Clean()) {
        return {};
    }
    QString text = QStringLiteral(
        "Die Eingaben der Wertung passen nicht mehr ganz zum Protokoll (wurde eine der Dateien "
        "außerhalb des Programms geändert?).");
    if (!placement.placed.isEmpty()) {
        text += QStringLiteral("\n\nÜber die Startzeit wiedergefunden und dem Lauf zugeordnet:");
        for (auto it = placement.placed.cbegin(); it != placement.placed.cend(); ++it) {
            // A placed pair whose old key does not read is left out of the list.
            if (auto from = ReadKey(it.key())) {
                const auto to = ReadKey(it.value());
                text += QStringLiteral("\n  Nr. %1 %2 -> Nr. %3 %4, Start %5")
                            .arg(QString::number(from->startNumber), from->name,
                                 QString::number(to ? to->startNumber : 0),
                                 to ? to->name : QString(), from->startText);
            }
        }
    }
    if (!placement.unplaced.empty()) {
        text += QStringLiteral(
            "\n\nKeinem Lauf zuzuordnen (bleiben in der Wertungsdatei, zählen aber nicht):");
        for (const UnplacedEntry& e : placement.unplaced) {
            text += QStringLiteral("\n  ") + EntryText(e);
        }
        text += QStringLiteral("\n\nBitte diese Eingaben beim richtigen Lauf neu eintragen.");
    }
    return text;
}

}  // namespace results
