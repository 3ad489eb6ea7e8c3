/*
 * A Qt table model over a ProtocolStore and the view that shows it. The model hides the store's
 * header row from the row count and serves it as the horizontal header, so model row m is store
 * row m + 1. Every change to the store goes through a model method that wraps it in the matching
 * Qt notification. The grid takes and returns store row numbers and converts them to model rows
 * before calling the model or its selection and scroll bar.
 */
#include "protocol/protocolgrid.h"

#include "platform/desktop/designfonts.h"

#include <QFont>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QScrollBar>

#include <algorithm>

ProtocolModel::ProtocolModel(QObject* parent) : QAbstractTableModel(parent) {}

Qt::Alignment ProtocolModel::CellAlignment(int column) {
    return (column == 2 ? Qt::AlignHCenter : Qt::AlignRight) | Qt::AlignVCenter;
}

// Store row of the last data row; it is also the model row that a newly added store row gets.
int ProtocolModel::Append(const ProtocolRow& row) {
    const int last = store_.RowCount() - 1;
    // An all-empty last row is filled in place, so no row is added and the view only repaints that
    // row (model row last - 1).
    if (ProtocolStore::IsEmptyRow(store_.Row(last))) {
        store_.Append(row);
        emit dataChanged(index(last - 1, 0), index(last - 1, ProtocolStore::kColumns - 1));
        return last;
    }
    // The insert must bracket the store change so the view can adjust its rows around it.
    beginInsertRows(QModelIndex(), last, last);
    const int landed = store_.Append(row);
    endInsertRows();
    return landed;
}

// Only data rows can go: store rows 1 to RowCount() - 1; anything else is refused without a
// change.
bool ProtocolModel::DeleteRows(int top, int bottom) {
    if (top < 1 || bottom < top || bottom >= store_.RowCount()) {
        return false;
    }
    const bool all = top == 1 && bottom == store_.RowCount() - 1;
    // When every data row goes, the first one stays behind emptied.
    const int firstRemoved = all ? top + 1 : top;
    // With a single data row deleted as "all", firstRemoved exceeds bottom and no row is removed;
    // the row is only emptied.
    if (firstRemoved <= bottom) {
        beginRemoveRows(QModelIndex(), firstRemoved - 1, bottom - 1);
    }
    store_.DeleteRows(top, bottom);
    if (firstRemoved <= bottom) {
        endRemoveRows();
    }
    // The remaining first row was emptied, not removed, so the view must repaint it. Example:
    // header plus 3 rows, DeleteRows(1, 3) removes model rows 1..2 and repaints model row 0.
    if (all) {
        emit dataChanged(index(0, 0), index(0, ProtocolStore::kColumns - 1));
    }
    return true;
}

void ProtocolModel::Clear() {
    beginResetModel();
    store_.Clear();
    endResetModel();
}

void ProtocolModel::ReplaceDataRows(std::vector<ProtocolRow> rows) {
    beginResetModel();
    store_.ReplaceDataRows(std::move(rows));
    endResetModel();
}

ProtocolStore::PackedRows ProtocolModel::ReplaceDataRows(ProtocolStore::PackedRows rows) {
    beginResetModel();
    ProtocolStore::PackedRows replaced = store_.ReplaceDataRows(std::move(rows));
    endResetModel();
    return replaced;
}

// A whole reset rather than an insert notice, so views re-read every row; as with any reset, the
// selection is dropped.
bool ProtocolModel::InsertRows(int at, std::vector<ProtocolRow> rows) {
    beginResetModel();
    const bool done = store_.InsertRows(at, std::move(rows));
    endResetModel();
    return done;
}

int ProtocolModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : store_.RowCount() - 1;
}

int ProtocolModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ProtocolStore::kColumns;
}

QVariant ProtocolModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) {
        return {};
    }
    if (role == Qt::DisplayRole) {
        // Model row m shows store row m + 1.
        return store_.Cell(index.column(), index.row() + 1);
    }
    if (role == Qt::TextAlignmentRole) {
        return QVariant::fromValue(CellAlignment(index.column()));
    }
    return {};
}

QVariant ProtocolModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= ProtocolStore::kColumns) {
        return {};
    }
    if (role == Qt::DisplayRole) {
        // The header texts are the store's row 0.
        return store_.Cell(section, 0);
    }
    if (role == Qt::TextAlignmentRole) {
        return QVariant::fromValue(CellAlignment(section));
    }
    return {};
}

Qt::ItemFlags ProtocolModel::flags(const QModelIndex& index) const {
    // No ItemIsEditable flag, so cells cannot be edited even if edit triggers were turned on.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

ProtocolGrid::ProtocolGrid(ProtocolModel& model, QWidget* parent)
    : QTableView(parent), model_(model) {
    setObjectName(QStringLiteral("GridProtokoll"));
    setModel(&model_);

    const QFont font = platform::CourierFont(kFontPixels);
    setFont(font);

    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(false);
    setShowGrid(true);
    setWordWrap(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);

    // Uniform fixed row heights keep a long protocol cheap to scroll.
    QHeaderView* rows = verticalHeader();
    rows->hide();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setMinimumSectionSize(kRowHeight);
    rows->setDefaultSectionSize(kRowHeight);

    QHeaderView* head = horizontalHeader();
    head->setFont(font);
    head->setFixedHeight(kRowHeight);
    head->setSectionResizeMode(QHeaderView::Interactive);
    head->setSectionsClickable(false);
    head->setHighlightSections(false);
    head->setStretchLastSection(false);
    head->setMinimumSectionSize(0);
}

// selectedRows lists only rows whose every column is selected. The result is in store numbering;
// false only when there is neither a selection nor a current index.
bool ProtocolGrid::SelectedRange(int& top, int& bottom) const {
    const QModelIndexList selected = selectionModel()->selectedRows();
    if (selected.isEmpty()) {
        const QModelIndex current = currentIndex();
        if (!current.isValid()) {
            return false;
        }
        top = bottom = current.row() + 1;
        return true;
    }
    // Start beyond any model row and below zero, so the first index sets both ends.
    top = model_.rowCount();
    bottom = -1;
    for (const QModelIndex& index : selected) {
        top = std::min(top, index.row());
        bottom = std::max(bottom, index.row());
    }
    // Model rows to store rows.
    ++top;
    ++bottom;
    return true;
}

void ProtocolGrid::SelectRows(int top, int bottom) {
    const int last = model_.rowCount();
    // Clamped to the data rows, with bottom never above top. Example: with 5 data rows,
    // SelectRows(0, 99) selects store rows 1..5.
    top = std::clamp(top, 1, last);
    bottom = std::clamp(bottom, top, last);
    const QItemSelection range(model_.index(top - 1, 0),
                               model_.index(bottom - 1, ProtocolStore::kColumns - 1));
    // Moves the current row to top without touching the selection; ClearAndSelect then replaces
    // whatever was selected.
    selectionModel()->setCurrentIndex(model_.index(top - 1, 0), QItemSelectionModel::NoUpdate);
    selectionModel()->select(range, QItemSelectionModel::ClearAndSelect);
}

void ProtocolGrid::SetTopRow(int row) {
    // Rows appended just now have not reached the scroll range yet.
    updateGeometries();
    // With per-item scrolling the scroll value is a model row, so store row r is value r - 1; rows
    // below 1 scroll to the top.
    verticalScrollBar()->setValue(std::max(row, 1) - 1);
}

int ProtocolGrid::TopRow() const {
    return verticalScrollBar()->value() + 1;
}

void ProtocolGrid::SetColumnLayout(int margin) {
    QHeaderView* head = horizontalHeader();
    head->resizeSection(0, 100);
    head->resizeSection(1, 100);
    // Example: a viewport 500 pixels wide and margin 20 give column 2 180 pixels; a viewport
    // narrower than 200 + margin gives it 0.
    head->resizeSection(2, std::max(0, viewport()->width() - 200 - margin));
}

bool ProtocolGrid::event(QEvent* event) {
    // Viewport resizes arrive through viewportEvent; this is the grid's own.
    const bool handled = QTableView::event(event);
    // The handler runs after the base class has handled the resize, so it sees the new size.
    if (event->type() == QEvent::Resize && OnResize) {
        OnResize(*this);
    }
    return handled;
}

void ProtocolGrid::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        QTableView::mousePressEvent(event);
    } else {
        event->accept();
    }
}

void ProtocolGrid::mouseMoveEvent(QMouseEvent* event) {
    // Passed on only while no button other than the left one is held; a move with no button held
    // passes too.
    if (!(event->buttons() & ~Qt::MouseButtons(Qt::LeftButton))) {
        QTableView::mouseMoveEvent(event);
    } else {
        event->accept();
    }
}

void ProtocolGrid::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        QTableView::mouseReleaseEvent(event);
    } else {
        event->accept();
    }
}

void ProtocolGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        QTableView::mouseDoubleClickEvent(event);
    } else {
        event->accept();
    }
}
