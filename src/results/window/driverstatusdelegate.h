#pragma once

#include "results/eventdata.h"

#include <QStyledItemDelegate>

namespace results {

// The participant table's status column: a driver's status for the whole
// event, chosen from a list; typing its first letter picks one ("n", "d").
// The cell holds the status's word, an empty cell is no status.
class DriverStatusDelegate final : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;
};

// The status a cell's word stands for; anything else is none.
DriverStatus DriverStatusOfCell(const QString& text);

}  // namespace results
