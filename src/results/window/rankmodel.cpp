/*
 * Serves one ranked list's prepared text rows to a table view and shows only the columns of
 * ResultColumns named in kShown: view column c reads row cell kShown[c], and its header is
 * ResultColumns()[kShown[c]]. SetRows replaces the rows, and data and headerData translate view
 * columns through kShown.
 */
#include "results/window/rankmodel.h"

#include "results/resulttext.h"

namespace results {

namespace {

// Columns of ResultColumns() the window shows; the runs stand beside it.
constexpr int kShown[] = {0, 1, 2, 3, 7, 8, 9};
constexpr int kCount = static_cast<int>(std::size(kShown));

}  // namespace

void RankModel::SetRows(std::vector<QStringList> rows) {
    // With an unchanged row count, one dataChanged over the whole grid is enough, and the view
    // keeps its scroll position and selection; any other count needs a model reset.
    if (rows.size() == rows_.size()) {
        rows_ = std::move(rows);
        if (!rows_.empty()) {
            emit dataChanged(index(0, 0), index(rowCount() - 1, kCount - 1));
        }
        return;
    }
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

int RankModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int RankModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kCount;
}

QVariant RankModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= kCount) {
        return {};
    }
    const int column = kShown[index.column()];
    if (role == Qt::TextAlignmentRole) {
        // Source columns 2 and 3 (name and class) are left-aligned, every other column
        // right-aligned.
        return column == 2 || column == 3 ? QVariant(Qt::AlignLeft | Qt::AlignVCenter)
                                          : QVariant(Qt::AlignRight | Qt::AlignVCenter);
    }
    if (role != Qt::DisplayRole) {
        return {};
    }
    // QStringList::value gives an empty string when a row is shorter than the column asked for.
    return rows_[index.row()].value(column);
}

QVariant RankModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= kCount) {
        return {};
    }
    return ResultColumns().value(kShown[section]);
}

}  // namespace results
