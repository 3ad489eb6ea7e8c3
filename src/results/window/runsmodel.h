#pragma once

#include "results/scoring.h"

#include <QAbstractTableModel>
#include <QMap>
#include <QStyledItemDelegate>

#include <functional>

namespace results {

// The runs of the protocol as the results window lists them, one row per
// run in protocol order. Pylons, gates and status are edited in place, by
// keyboard (type a number, F2, Enter) and by mouse; so are start number and
// name, which book the run on another driver. Everything else is shown.
class RunsModel final : public QAbstractTableModel {
    Q_OBJECT
  public:
    enum Column {
        Number,
        Name,
        ClassName,
        Lap,
        Round,  // "Durchgang": empty for a run marked "Wiederholung"
        RawTime,
        Pylons,
        Gates,
        Status,
        Result,
        Count
    };

    using QAbstractTableModel::QAbstractTableModel;

    // The runs of list, in protocol order; rows keep their place where the
    // runs did not change, so the current cell stays while the operator types.
    // Only positions are kept per run: the texts are made for the rows on
    // the screen, so ten thousand runs cost little after every STOP.
    void SetResults(const ResultList& list);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    // The run identity and its entry for a row.
    QString KeyAt(int row) const;
    int RowOfKey(const QString& key) const;

    // The operator changed an entry.
    std::function<void(RunsModel& sender, const QString& key, const RunEntry& entry)>
        OnEntryChanged;
    // The operator typed another start number (name empty: the window finds
    // it) or another name for the run.
    std::function<void(RunsModel& sender, const QString& key, int startNumber, const QString& name)>
        OnDriverTyped;

  private:
    struct Row {
        int participant = 0;  // in list_->participants
        int run = 0;          // in that participant's runs
    };
    const ScoredRun& RunOf(const Row& row) const;
    const ParticipantResult& ParticipantOf(const Row& row) const;

    ResultList list_;                // shares its texts with the window's copy
    std::vector<Row> rows_;          // in protocol order; texts are made for the rows shown
    QMap<QString, RunEntry> typed_;  // entered here, until the next list has them
};

// The status column's editor: a list of the statuses.
class StatusDelegate final : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;
};

}  // namespace results
