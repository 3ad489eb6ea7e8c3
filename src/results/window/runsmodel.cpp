/*
 * RunsModel shows a ResultList as a flat table with one row per scored run, placed by each run's
 * protocolIndex. rows_ holds only (participant, run) positions into list_, and data builds each
 * cell's text when a view asks for it. Edits to pylons, gates and status go into typed_, show at
 * once and are reported through OnEntryChanged; start number and name edits are only reported
 * through OnDriverTyped. SetResults replaces the list and clears typed_, so the next recomputed
 * list takes over from the local entries. StatusDelegate offers the statuses in a combo box and
 * writes the chosen int back through setData.
 */
#include "results/window/runsmodel.h"

#include "results/resulttext.h"

#include <QComboBox>

#include <algorithm>

namespace results {

// Makes one row per run and puts each run at its protocolIndex. Example: participant 0 with runs
// at indices 2 and 0 and participant 1 with one run at index 1 give rows {0,1}, {1,0}, {0,0}. An
// index outside 0..count-1, a negative one included after the cast, is skipped, and its row keeps
// the default {0,0}. With a duplicate index, the run found later in the loop wins.
void RunsModel::SetResults(const ResultList& list) {
    std::size_t count = 0;
    for (const ParticipantResult& p : list.participants) {
        count += p.runs.size();
    }
    std::vector<Row> rows(count);
    for (std::size_t p = 0; p < list.participants.size(); ++p) {
        const auto& runs = list.participants[p].runs;
        for (std::size_t r = 0; r < runs.size(); ++r) {
            const auto at = static_cast<std::size_t>(runs[r].protocolIndex);
            if (at < rows.size()) {
                rows[at] = {static_cast<int>(p), static_cast<int>(r)};
            }
        }
    }
    typed_.clear();
    // With the same row count, a dataChanged over every cell replaces a reset, so views keep the
    // current cell and selection. A different count resets the model.
    if (rows.size() == rows_.size()) {
        list_ = list;
        rows_ = std::move(rows);
        // index(rowCount() - 1, ...) needs at least one row.
        if (!rows_.empty()) {
            emit dataChanged(index(0, 0), index(rowCount() - 1, Count - 1));
        }
        return;
    }
    beginResetModel();
    list_ = list;
    rows_ = std::move(rows);
    endResetModel();
}

// No bounds check: valid only for rows built by SetResults against the current list_.
const ScoredRun& RunsModel::RunOf(const Row& row) const {
    return list_.participants[static_cast<std::size_t>(row.participant)]
        .runs[static_cast<std::size_t>(row.run)];
}

const ParticipantResult& RunsModel::ParticipantOf(const Row& row) const {
    return list_.participants[static_cast<std::size_t>(row.participant)];
}

int RunsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int RunsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : Count;
}

QVariant RunsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return {};
    }
    static const char* const kNames[] = {"Nr.",     "Name",    "Klasse", "Lauf",   "Durchgang",
                                         "Rohzeit", "Pylonen", "Tore",   "Status", "Ergebnis"};
    return section >= 0 && section < Count ? QString::fromUtf8(kNames[section]) : QVariant();
}

QVariant RunsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const Row& row = rows_[static_cast<std::size_t>(index.row())];
    const ScoredRun& run = RunOf(row);
    // A value typed here overrides the list's entry by run key, so an edit shows before the
    // recomputed list arrives.
    const RunEntry entry = typed_.value(run.key, run.entry);
    if (role == Qt::TextAlignmentRole) {
        return index.column() == Name || index.column() == ClassName || index.column() == Status
                   ? QVariant(Qt::AlignLeft | Qt::AlignVCenter)
                   : QVariant(Qt::AlignRight | Qt::AlignVCenter);
    }
    // Pylons, gates and status give raw ints for editors, status as its enum value for the
    // delegate. Other columns fall through to their display value for EditRole as well.
    if (role == Qt::EditRole) {
        switch (index.column()) {
            case Pylons:
                return entry.pylons;
            case Gates:
                return entry.gates;
            case Status:
                return static_cast<int>(entry.status);
            default:
                break;
        }
    }
    if (role != Qt::DisplayRole && role != Qt::EditRole) {
        return {};
    }
    switch (index.column()) {
        case Number:
            return ParticipantOf(row).startNumber;
        case Name:
            return ParticipantOf(row).info.name;
        case ClassName:
            return ClassCaption(ParticipantOf(row).info.className);
        case Lap:
            return run.lap;
        case Round:
            // A round of zero or less is shown empty.
            return run.round > 0 ? QVariant(run.round) : QVariant(QString());
        case RawTime:
            return run.rawText.isEmpty() ? QStringLiteral("ohne Zeit") : run.rawText;
        case Pylons:
            return entry.pylons;
        case Gates:
            return entry.gates;
        case Status:
            // Auto shows the state computed for the run; any chosen status shows its own text.
            return entry.status == RunStatus::Auto ? StateText(run.state)
                                                   : StatusText(entry.status);
        case Result:
            if (!run.resultMs) {
                return QString();
            }
            // No result gives an empty cell; a counted run gets " *" after its time.
            return TimeText(*run.resultMs, run.decimals) +
                   (run.counted ? QStringLiteral(" *") : QString());
        default:
            return {};
    }
}

Qt::ItemFlags RunsModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.column() == Pylons || index.column() == Gates || index.column() == Status ||
        index.column() == Number || index.column() == Name) {
        f |= Qt::ItemIsEditable;
    }
    return f;
}

// Number needs an int of zero or more; Name needs a non-empty text after whitespace is simplified,
// e.g. "  A   B " becomes "A B". An unchanged value returns true without calling the handler. For
// a Number edit the handler gets an empty name.
bool RunsModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !index.isValid() || index.row() >= rowCount()) {
        return false;
    }
    const Row& at = rows_[static_cast<std::size_t>(index.row())];
    const ScoredRun& run = RunOf(at);
    if (index.column() == Number || index.column() == Name) {
        const int number = ParticipantOf(at).startNumber;
        const QString name = value.toString().simplified();
        bool isNumber = false;
        const int typed = index.column() == Number ? value.toInt(&isNumber) : number;
        if (index.column() == Number ? !isNumber || typed < 0 : name.isEmpty()) {
            return false;
        }
        if (index.column() == Number ? typed == number : name == ParticipantOf(at).info.name) {
            return true;
        }
        const QString key = run.key;  // the list may be replaced by the handler
        if (OnDriverTyped) {
            OnDriverTyped(*this, key, typed, index.column() == Name ? name : QString());
        }
        return true;
    }
    RunEntry entry = typed_.value(run.key, run.entry);
    bool ok = false;
    // Every other editable column needs an int; otherwise the edit is refused.
    const int v = value.toInt(&ok);
    if (!ok) {
        return false;
    }
    switch (index.column()) {
        case Pylons:
            // Clamped, not refused: 150 becomes 99 and -3 becomes 0.
            entry.pylons = std::clamp(v, 0, 99);
            break;
        case Gates:
            entry.gates = std::clamp(v, 0, 99);
            break;
        case Status:
            if (v < 0 || v > static_cast<int>(RunStatus::Rerun)) {
                return false;
            }
            entry.status = static_cast<RunStatus>(v);
            break;
        default:
            return false;
    }
    // An unchanged entry returns true with no signal and no handler call.
    if (entry == typed_.value(run.key, run.entry)) {
        return true;
    }
    // Shown at once; the recomputed list follows from the event store.
    const QString key = run.key;
    // Stored before the signal, so the repaint reads the new entry; the handler is called last.
    typed_.insert(key, entry);
    emit dataChanged(index, index);
    if (OnEntryChanged) {
        OnEntryChanged(*this, key, entry);
    }
    return true;
}

// Returns an empty key for a row out of range.
QString RunsModel::KeyAt(int row) const {
    return row >= 0 && row < rowCount() ? RunOf(rows_[static_cast<std::size_t>(row)]).key
                                        : QString();
}

// Linear scan; returns the first row with that key, or -1 when there is none.
int RunsModel::RowOfKey(const QString& key) const {
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (RunOf(rows_[i]).key == key) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

QWidget* StatusDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                      const QModelIndex&) const {
    auto* box = new QComboBox(parent);
    box->setObjectName(QStringLiteral("StatusEditor"));
    for (RunStatus s : AllStatuses()) {
        // Each item carries its status as an int, which setModelData passes back.
        box->addItem(StatusText(s), static_cast<int>(s));
    }
    return box;
}

void StatusDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* box = static_cast<QComboBox*>(editor);
    // findData returns -1 for a value not in the list, and max turns that into the first item.
    box->setCurrentIndex(std::max(0, box->findData(index.data(Qt::EditRole).toInt())));
}

void StatusDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                  const QModelIndex& index) const {
    auto* box = static_cast<QComboBox*>(editor);
    model->setData(index, box->currentData(), Qt::EditRole);
}

}  // namespace results
