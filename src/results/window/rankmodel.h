#pragma once

#include "results/scoring.h"

#include <QAbstractTableModel>
#include <QStringList>

#include <vector>

namespace results {

// One ranked list (overall or a class) as the results window shows it:
// place, number, name, class, result and the two gaps. A model, so that a
// list of a thousand participants costs only the rows on the screen.
class RankModel final : public QAbstractTableModel {
    Q_OBJECT
  public:
    using QAbstractTableModel::QAbstractTableModel;

    void SetRows(std::vector<QStringList> rows);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  private:
    std::vector<QStringList> rows_;  // cells as ResultRows gives them
};

}  // namespace results
