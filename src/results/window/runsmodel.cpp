#include "results/window/runsmodel.h"

#include "results/resulttext.h"

#include <QComboBox>

#include <algorithm>

namespace results {

void RunsModel::SetResults(const ResultList& list) {
    std::vector<Row> rows;
    for (const ParticipantResult& p : list.participants) {
        for (const ScoredRun& run : p.runs) {
            Row row;
            row.number = p.startNumber;
            row.name = p.info.name;
            row.className = ClassCaption(p.info.className);
            row.lap = run.lap;
            row.raw = run.rawText;
            if (run.resultMs) {
                row.result = TimeText(*run.resultMs, run.decimals);
            }
            row.run = run;
            rows.push_back(std::move(row));
        }
    }
    std::sort(rows.begin(), rows.end(),
              [](const Row& a, const Row& b) { return a.run.protocolIndex < b.run.protocolIndex; });
    if (rows.size() == rows_.size()) {
        rows_ = std::move(rows);
        if (!rows_.empty()) {
            emit dataChanged(index(0, 0), index(rowCount() - 1, Count - 1));
        }
        return;
    }
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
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
    static const char* const kNames[] = {"Nr.",     "Name", "Klasse", "Lauf",    "Rohzeit",
                                         "Pylonen", "Tore", "Status", "Ergebnis"};
    return section >= 0 && section < Count ? QString::fromUtf8(kNames[section]) : QVariant();
}

QVariant RunsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const Row& row = rows_[index.row()];
    if (role == Qt::TextAlignmentRole) {
        return index.column() == Name || index.column() == ClassName || index.column() == Status
                   ? QVariant(Qt::AlignLeft | Qt::AlignVCenter)
                   : QVariant(Qt::AlignRight | Qt::AlignVCenter);
    }
    if (role == Qt::EditRole) {
        switch (index.column()) {
            case Pylons:
                return row.run.entry.pylons;
            case Gates:
                return row.run.entry.gates;
            case Status:
                return static_cast<int>(row.run.entry.status);
            default:
                break;
        }
    }
    if (role != Qt::DisplayRole && role != Qt::EditRole) {
        return {};
    }
    switch (index.column()) {
        case Number:
            return row.number;
        case Name:
            return row.name;
        case ClassName:
            return row.className;
        case Lap:
            return row.lap;
        case RawTime:
            return row.raw.isEmpty() ? QStringLiteral("ohne Zeit") : row.raw;
        case Pylons:
            return row.run.entry.pylons;
        case Gates:
            return row.run.entry.gates;
        case Status:
            return row.run.entry.status == RunStatus::Auto ? StateText(row.run.state)
                                                           : StatusText(row.run.entry.status);
        case Result:
            return row.result + (row.run.counted ? QStringLiteral(" *") : QString());
        default:
            return {};
    }
}

Qt::ItemFlags RunsModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.column() == Pylons || index.column() == Gates || index.column() == Status) {
        f |= Qt::ItemIsEditable;
    }
    return f;
}

bool RunsModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !index.isValid() || index.row() >= rowCount()) {
        return false;
    }
    Row& row = rows_[index.row()];
    RunEntry entry = row.run.entry;
    bool ok = false;
    const int v = value.toInt(&ok);
    if (!ok) {
        return false;
    }
    switch (index.column()) {
        case Pylons:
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
    if (entry == row.run.entry) {
        return true;
    }
    row.run.entry = entry;
    emit dataChanged(index, index);
    if (OnEntryChanged) {
        OnEntryChanged(*this, row.run.key, entry);
    }
    return true;
}

QString RunsModel::KeyAt(int row) const {
    return row >= 0 && row < rowCount() ? rows_[row].run.key : QString();
}

int RunsModel::RowOfKey(const QString& key) const {
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i].run.key == key) {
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
        box->addItem(StatusText(s), static_cast<int>(s));
    }
    return box;
}

void StatusDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* box = static_cast<QComboBox*>(editor);
    box->setCurrentIndex(std::max(0, box->findData(index.data(Qt::EditRole).toInt())));
}

void StatusDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                  const QModelIndex& index) const {
    auto* box = static_cast<QComboBox*>(editor);
    model->setData(index, box->currentData(), Qt::EditRole);
}

}  // namespace results
