#include "protocol/protocolstore.h"

#include <algorithm>
#include <iterator>
#include <utility>

#ifdef __GLIBC__
#include <malloc.h>
#endif

ProtocolRow ProtocolHeader() {
    return {QString(QChar(0xA0)), QStringLiteral("Zeit"), QStringLiteral("Km/h")};
}

ProtocolStore::ProtocolStore() : rows_{Pack(ProtocolHeader()), PackedRow{}} {}

ProtocolStore::PackedRow ProtocolStore::Pack(const ProtocolRow& row) {
    PackedRow packed;
    const qsizetype size = row[0].size() + row[1].size() + row[2].size();
    if (size == 0) {
        return packed;
    }
    packed.text.reserve(size + 2);
    packed.text.append(row[0]);
    packed.end0 = static_cast<std::uint32_t>(packed.text.size());
    packed.text.append(QChar(0));
    packed.text.append(row[1]);
    packed.end1 = static_cast<std::uint32_t>(packed.text.size());
    packed.text.append(QChar(0));
    packed.text.append(row[2]);
    return packed;
}

QString ProtocolStore::Cell(int col, int row) const {
    const PackedRow& packed = rows_[row];
    const auto [start, length] = CellSpan(packed, col);
    if (length == 0) {
        return {};
    }
    // A string that shares the row's buffer, counted like any copy of it:
    // it stays valid whatever happens to the row, and writing to either
    // side gives that side its own copy first.
    QString::DataPointer shared = packed.text.data_ptr();
    shared.setBegin(shared.data() + start);
    shared.size = length;
    return QString(std::move(shared));
}

ProtocolRow ProtocolStore::Row(int row) const {
    return {Cell(0, row), Cell(1, row), Cell(2, row)};
}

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
    if (rows_.back().text.isNull()) {
        rows_.back() = Pack(row);
    } else {
        rows_.push_back(Pack(row));
    }
    return RowCount() - 1;
}

bool ProtocolStore::DeleteRow(int row) {
    if (row < 1 || row >= RowCount()) {
        return false;
    }
    if (RowCount() < 3) {
        rows_[1] = PackedRow{};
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
    if (top != bottom || top < 1 || top >= RowCount() || CellView(0, top) != kParticipantMark) {
        return bottom;
    }
    for (int r = top + 1; r < RowCount(); ++r) {
        if (CellView(0, r) == kSeparatorMark) {
            return r;
        }
    }
    return RowCount() - 1;
}

void ProtocolStore::Clear() {
    rows_.resize(1);
    rows_.emplace_back();
    rows_.shrink_to_fit();
}

void ProtocolStore::ReplaceDataRows(std::vector<ProtocolRow> rows) {
    rows_.resize(1);
    if (rows.empty()) {
        rows_.emplace_back();
        return;
    }
    rows_.reserve(rows.size() + 1);
    for (const ProtocolRow& row : rows) {
        rows_.push_back(Pack(row));
    }
    // A vector grown beyond the rows would hold their room for nothing.
    rows_.shrink_to_fit();
    // The given rows' strings go only now that every row is packed, so they
    // leave whole free pages behind rather than gaps between packed rows,
    // and those pages go back to the system.
    std::vector<ProtocolRow>().swap(rows);
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

ProtocolStore::PackedRows ProtocolStore::ReplaceDataRows(PackedRows rows) {
    if (rows.empty()) {
        PackedRows replaced;
        replaced.rows_.swap(rows_);
        // Copied, not moved: the replaced rows may still be shared with a
        // copy of the store, and moving would copy all of them first.
        rows_.front() = std::as_const(replaced.rows_).front();
        rows_.emplace_back();
        replaced.used_ = replaced.rows_.size();
        return replaced;
    }
    rows.block_ = QString();  // the rows hold their blocks now
    rows.rows_.resize(rows.used_);
    rows.rows_.front() = std::as_const(rows_).front();  // copied, as above
    rows_.swap(rows.rows_);
    // The rows were reserved by counting lines, a few more than the rows
    // they became (the header, skipped lines): that much is kept rather
    // than moving every row into a vector of the exact size.
    if (rows_.capacity() - rows_.size() > rows_.size() / 16) {
        rows_.shrink_to_fit();
    }
    rows.used_ = rows.rows_.size();
    return rows;
}

void ProtocolStore::FreeRows(PackedRows rows) {
    RowList().swap(rows.rows_);
    rows.block_ = QString();
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

void ProtocolStore::PackedRows::NewBlock(qsizetype need) {
    // Blocks grow from small to a quarter of a megabyte, so a small file
    // takes little and a large one few blocks; what the last block leaves
    // unused is at most about half of it.
    constexpr qsizetype kFirst = 2048;
    constexpr qsizetype kLargest = 128 * 1024;
    const qsizetype size =
        std::max(need, block_.isNull() ? kFirst : std::min(kLargest, block_.size() * 2));
    block_ = QString(size, Qt::Uninitialized);
    blockUsed_ = 0;
}

void ProtocolStore::PackedRows::Grow() {
    // Beyond what was reserved: room doubles, but only a modest step of it
    // is made into rows, so pages not yet needed are not touched.
    if (rows_.size() == rows_.capacity()) {
        rows_.reserve(std::max<qsizetype>(16, rows_.capacity() * 2));
    }
    rows_.resize(std::min<qsizetype>(rows_.capacity(), rows_.size() + 65536));
}

bool ProtocolStore::InsertRows(int at, std::vector<ProtocolRow> rows) {
    if (at < 1 || rows.empty()) {
        return false;
    }
    if (RowCount() == 2 && rows_[1].text.isNull()) {
        ReplaceDataRows(std::move(rows));
        return true;
    }
    RowList packed;
    packed.reserve(static_cast<qsizetype>(rows.size()));
    for (const ProtocolRow& row : rows) {
        packed.push_back(Pack(row));
    }
    const qsizetype pos = std::min(at, RowCount());
    rows_.insert(pos, packed.size(), PackedRow{});
    std::move(packed.begin(), packed.end(), rows_.begin() + pos);
    return true;
}

bool ProtocolStore::IsBlank() const {
    for (int r = 1; r < RowCount(); ++r) {
        if (!rows_[r].text.isNull()) {
            return false;
        }
    }
    return true;
}
