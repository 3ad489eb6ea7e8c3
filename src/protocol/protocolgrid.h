#pragma once

#include <functional>

#include "protocol/protocolstore.h"

#include <QAbstractTableModel>
#include <QTableView>

// The protocol rows as a table model. The store's header row is the view's
// horizontal header; store row r (r >= 1) is model row r - 1. All changes go
// through here so the view hears of them.
class ProtocolModel final : public QAbstractTableModel {
    Q_OBJECT
  public:
    explicit ProtocolModel(QObject* parent = nullptr);

    const ProtocolStore& Store() const { return store_; }

    // Column alignment of every row, the header included: columns 0 and 1
    // right-aligned, column 2 centred, all vertically centred.
    static Qt::Alignment CellAlignment(int column);

    int Append(const ProtocolRow& row);    // store row it landed in
    bool DeleteRows(int top, int bottom);  // store rows, see ProtocolStore
    void Clear();
    void ReplaceDataRows(std::vector<ProtocolRow> rows);
    [[nodiscard]] ProtocolStore::PackedRows ReplaceDataRows(ProtocolStore::PackedRows rows);
    bool InsertRows(int at, std::vector<ProtocolRow> rows);  // see ProtocolStore

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

  private:
    ProtocolStore store_;
};

// The grid `GridProtokoll`: fixed 22-pixel rows, whole-row range selection, no
// editing or sorting, a vertical scroll bar only. Rows are counted as in the
// store: row 0 is the header, data rows start at 1.
class ProtocolGrid final : public QTableView {
    Q_OBJECT
  public:
    static constexpr int kRowHeight = 22;
    static constexpr int kFontPixels = 16;

    explicit ProtocolGrid(ProtocolModel& model, QWidget* parent = nullptr);

    // First and last selected row; the current row when nothing is selected.
    bool SelectedRange(int& top, int& bottom) const;
    void SelectRows(int top, int bottom);
    void SetTopRow(int row);
    int TopRow() const;

    // Columns 0 and 1 at 100 pixels, column 2 takes the client width that
    // is left minus margin.
    void SetColumnLayout(int margin);

    // Called after the grid itself was resized (not when only its viewport
    // changes because a scroll bar came or went); the column layout follows.
    std::function<void(ProtocolGrid& sender)> OnResize;

  protected:
    bool event(QEvent* event) override;
    // Only the left button moves the selection: a right click opens the
    // popup menu over the selection as it stands.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

  private:
    ProtocolModel& model_;
};
