#pragma once

#include "protocol/protocolrow.h"

#include <QString>

#include <vector>

// The rows of the results log. Row 0 is the fixed header; rows 1 and up are
// data rows, and there is always at least one of them, so RowCount() never
// drops below 2. The last data row may be empty (all three cells empty): the
// state at start-up and after a clear, which the next append fills.
class ProtocolStore {
  public:
    static constexpr int kColumns = 3;

    ProtocolStore();

    int RowCount() const { return static_cast<int>(rows_.size()); }
    const ProtocolRow& Row(int row) const { return rows_[static_cast<std::size_t>(row)]; }
    const QString& Cell(int col, int row) const { return Row(row)[static_cast<std::size_t>(col)]; }
    const std::vector<ProtocolRow>& Rows() const { return rows_; }

    // More than the header and one data row: the commands have something to work on.
    bool HasContent() const { return RowCount() > 2; }

    static bool IsEmptyRow(const ProtocolRow& row);

    // Writes row into an all-empty last row, else adds it as a new last row.
    // Returns the row it landed in.
    int Append(const ProtocolRow& row);

    // Removes data row `row`; the only data row is emptied instead.
    // Returns false for the header or a row beyond the last.
    bool DeleteRow(int row);

    // Removes data rows top..bottom with the single-row rule above applied
    // row by row from the bottom: removing every data row leaves one empty
    // row. Returns false, changing nothing, for an invalid range.
    bool DeleteRows(int top, int bottom);

    // The rows that deleting a selection from top to bottom takes: a single
    // participant row widens to its run block, down to the next separator
    // row or, failing that, to the last row. Nothing else is widened.
    int DeleteRangeEnd(int top, int bottom) const;

    // Header plus one empty data row.
    void Clear();

    // Replaces every data row; no rows leave one empty data row.
    void ReplaceDataRows(std::vector<ProtocolRow> rows);

    // Puts rows back before data row `at` (after the last row when `at` is
    // beyond it). A protocol that is only its one empty data row takes them
    // in its place, so rows taken by a clear come back without a blank.
    // Returns false, changing nothing, for the header or no rows.
    bool InsertRows(int at, std::vector<ProtocolRow> rows);

    // True when no data row holds any text.
    bool IsBlank() const;

  private:
    std::vector<ProtocolRow> rows_;
};

// Cell 0 texts that mark the rows a deletion and the page care about.
inline const QString kParticipantMark = QStringLiteral(" Nr.:");
inline const QString kSeparatorMark = QStringLiteral("-");

// The header cells: a non-breaking space, "Zeit", "Km/h".
ProtocolRow ProtocolHeader();
