#include "protocol/protocolstore.h"

#include <algorithm>
#include <iterator>

ProtocolRow ProtocolHeader() {
    return {QString(QChar(0xA0)), QStringLiteral("Zeit"), QStringLiteral("Km/h")};
}

ProtocolStore::ProtocolStore() : rows_{ProtocolHeader(), ProtocolRow{}} {}

bool ProtocolStore::IsEmptyRow(const ProtocolRow& row) {
    for (const QString& cell : row) {
        if (!cell.isEmpty()) {
            return false;
        }
    }
    return true;
}

int ProtocolStore::Append(const ProtocolRow& row) {
    // The header is never the last row, so it is never overwritten.
    if (IsEmptyRow(rows_.back())) {
        rows_.back() = row;
    } else {
        rows_.push_back(row);
    }
    return RowCount() - 1;
}

bool ProtocolStore::DeleteRow(int row) {
    if (row < 1 || row >= RowCount()) {
        return false;
    }
    if (RowCount() < 3) {
        rows_[1] = ProtocolRow{};
    } else {
        rows_.erase(rows_.begin() + row);
    }
    return true;
}

bool ProtocolStore::DeleteRows(int top, int bottom) {
    if (top < 1 || bottom < top || bottom >= RowCount()) {
        return false;
    }
    // One erase for the whole range: deleting a large block row by row would
    // move the rows below it once per deleted row.
    rows_.erase(rows_.begin() + top, rows_.begin() + bottom + 1);
    if (RowCount() < 2) {
        rows_.emplace_back();
    }
    return true;
}

int ProtocolStore::DeleteRangeEnd(int top, int bottom) const {
    if (top != bottom || top < 1 || top >= RowCount() || Cell(0, top) != kParticipantMark) {
        return bottom;
    }
    for (int r = top + 1; r < RowCount(); ++r) {
        if (Cell(0, r) == kSeparatorMark) {
            return r;
        }
    }
    return RowCount() - 1;
}

void ProtocolStore::Clear() {
    rows_.resize(1);
    rows_.emplace_back();
}

void ProtocolStore::ReplaceDataRows(std::vector<ProtocolRow> rows) {
    rows_.resize(1);
    if (rows.empty()) {
        rows_.emplace_back();
        return;
    }
    rows_.reserve(rows.size() + 1);
    for (ProtocolRow& row : rows) {
        rows_.push_back(std::move(row));
    }
}

bool ProtocolStore::InsertRows(int at, std::vector<ProtocolRow> rows) {
    if (at < 1 || rows.empty()) {
        return false;
    }
    if (RowCount() == 2 && IsEmptyRow(rows_[1])) {
        ReplaceDataRows(std::move(rows));
        return true;
    }
    const auto pos = rows_.begin() + std::min(at, RowCount());
    rows_.insert(pos, std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    return true;
}

bool ProtocolStore::IsBlank() const {
    for (int r = 1; r < RowCount(); ++r) {
        if (!IsEmptyRow(rows_[static_cast<std::size_t>(r)])) {
            return false;
        }
    }
    return true;
}
