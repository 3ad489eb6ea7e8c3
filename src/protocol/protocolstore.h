#pragma once

#include "protocol/protocolrow.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <algorithm>
#include <compare>
#include <cstdint>
#include <iterator>
#include <utility>
#include <vector>

// The rows of the results log. Row 0 is the fixed header; rows 1 and up are
// data rows, and there is always at least one of them, so RowCount() never
// drops below 2. The last data row may be empty (all three cells empty): the
// state at start-up and after a clear, which the next append fills.
class ProtocolStore {
  private:
    // A row's three cells in one string of exactly their length, each ended
    // by a null character (the last by the string's own): one allocation per
    // row instead of three keeps a protocol of 100,000 rows at about half the
    // memory, and a cell handed out still ends in a null like any QString.
    struct PackedRow {
        QString text;            // null for an all-empty row
        std::uint32_t end0 = 0;  // cell 0 is text[0, end0)
        std::uint32_t end1 = 0;  // cell 1 is text[end0 + 1, end1), cell 2 follows
    };
    using RowList = QList<PackedRow>;

  public:
    static constexpr int kColumns = 3;

    ProtocolStore();

    int RowCount() const { return static_cast<int>(rows_.size()); }
    // The cells as strings of their own. They share the row's memory until
    // either side changes (like any copy of a QString), so reading costs no
    // allocation; CellView reads a cell without even that.
    ProtocolRow Row(int row) const;
    QString Cell(int col, int row) const;
    // Inline: the writers read every cell of a large protocol through it.
    QStringView CellView(int col, int row) const {
        const PackedRow& packed = rows_[row];
        const auto [start, length] = CellSpan(packed, col);
        return {packed.text.constData() + start, length};
    }

    // A row's three cells as one text, each but the last ended by a null
    // character; empty for an all-empty row. The writers take a row in one
    // piece where none of its cells needs a character of its own.
    QStringView RowText(int row) const { return rows_[row].text; }

    // Every row from the header down, each as a ProtocolRow value.
    class RowRange {
      public:
        class Iterator {
          public:
            using iterator_category = std::random_access_iterator_tag;
            using value_type = ProtocolRow;
            using difference_type = std::ptrdiff_t;
            using pointer = void;
            using reference = ProtocolRow;

            Iterator() = default;
            Iterator(const ProtocolStore* store, int row) : store_(store), row_(row) {}
            ProtocolRow operator*() const { return store_->Row(row_); }
            ProtocolRow operator[](difference_type n) const {
                return store_->Row(row_ + static_cast<int>(n));
            }
            Iterator& operator++() {
                ++row_;
                return *this;
            }
            Iterator operator++(int) {
                Iterator before = *this;
                ++row_;
                return before;
            }
            Iterator& operator--() {
                --row_;
                return *this;
            }
            Iterator operator--(int) {
                Iterator before = *this;
                --row_;
                return before;
            }
            Iterator& operator+=(difference_type n) {
                row_ += static_cast<int>(n);
                return *this;
            }
            Iterator& operator-=(difference_type n) {
                row_ -= static_cast<int>(n);
                return *this;
            }
            friend Iterator operator+(Iterator it, difference_type n) { return it += n; }
            friend Iterator operator+(difference_type n, Iterator it) { return it += n; }
            friend Iterator operator-(Iterator it, difference_type n) { return it -= n; }
            friend difference_type operator-(const Iterator& a, const Iterator& b) {
                return a.row_ - b.row_;
            }
            bool operator==(const Iterator& other) const { return row_ == other.row_; }
            auto operator<=>(const Iterator& other) const { return row_ <=> other.row_; }

          private:
            const ProtocolStore* store_ = nullptr;
            int row_ = 0;
        };

        explicit RowRange(const ProtocolStore& store) : store_(&store) {}
        Iterator begin() const { return {store_, 0}; }
        Iterator end() const { return {store_, store_->RowCount()}; }
        int size() const { return store_->RowCount(); }
        ProtocolRow operator[](int row) const { return store_->Row(row); }

      private:
        const ProtocolStore* store_;
    };
    RowRange Rows() const { return RowRange(*this); }
    // A copy of every row from the header down, kept apart from later changes.
    std::vector<ProtocolRow> AllRows() const { return {Rows().begin(), Rows().end()}; }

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

    // Data rows written straight in the store's own form, for a loader that
    // would otherwise make three strings a row only to pack them again. The
    // rows share a few large blocks of text instead of one allocation each:
    // a row is a string that points into its block, so the rows of a large
    // file cost one allocation per block, and a block goes when its last row
    // does.
    class PackedRows {
      public:
        PackedRows() : rows_(1) {}  // slot 0 takes the header on replacing
        PackedRows(PackedRows&&) = default;
        PackedRows& operator=(PackedRows&&) = default;
        // Not copied: a copy would share the rows that AddRow writes.
        PackedRows(const PackedRows&) = delete;
        PackedRows& operator=(const PackedRows&) = delete;

        std::size_t size() const { return static_cast<std::size_t>(used_ - 1); }
        bool empty() const { return used_ == 1; }
        // The rows are made empty up front and written in place: adding a
        // row then costs no call into the list.
        void reserve(std::size_t rows) {
            const qsizetype count = static_cast<qsizetype>(rows) + 1;
            if (count > rows_.size()) {
                // Reserved first: resizing alone leaves room to grow, which
                // ReplaceDataRows would give back by copying every row.
                rows_.reserve(count);
                rows_.resize(count);
            }
        }

        // Adds a row of three cells, each written by write(col, out), which
        // returns the end of what it wrote. room is at least their total
        // length; a row of three empty cells is the empty row.
        template <typename Write>
        void AddRow(qsizetype room, Write&& write) {
            PackedRow& packed = NextRow();
            if (room == 0) {
                return;
            }
            // Each cell is followed by a null, the last one too, so a cell
            // handed out still ends in a null like any QString.
            QChar* const begin = Room(room + 3);
            QChar* out = write(0, begin);
            const auto end0 = static_cast<std::uint32_t>(out - begin);
            *out++ = QChar(0);
            out = write(1, out);
            const auto end1 = static_cast<std::uint32_t>(out - begin);
            *out++ = QChar(0);
            out = write(2, out);
            *out = QChar(0);
            Take(packed, begin, end0, end1, out - begin);
        }

        // The ends of a row's cells 0 and 1 and its length, as in RowText.
        struct RowEnds {
            std::uint32_t end0;
            std::uint32_t end1;
            qsizetype size;
        };
        // Adds a row that write(out) puts down in one piece: the text that
        // RowText gives, followed by a null. It may write anything in up to
        // room characters, beyond that null too, and returns the RowEnds.
        template <typename Write>
        void AddRowText(qsizetype room, Write&& write) {
            PackedRow& packed = NextRow();
            QChar* const begin = Room(room);
            const RowEnds ends = write(begin);
            Take(packed, begin, ends.end0, ends.end1, ends.size);
        }

      private:
        friend class ProtocolStore;
        void NewBlock(qsizetype need);

        PackedRow& NextRow() {
            if (used_ == rows_.size()) [[unlikely]] {
                Grow();
            }
            return rows_.data()[used_++];
        }
        void Grow();
        // Where the next row's text goes, with room for need characters.
        QChar* Room(qsizetype need) {
            if (block_.isNull() || block_.size() - blockUsed_ < need) {
                NewBlock(need);
            }
            // The block's text is shared with the rows already in it; only
            // its unused tail is written, which no row covers.
            return const_cast<QChar*>(block_.constData()) + blockUsed_;
        }
        // Makes packed the row whose text was written at begin.
        void Take(PackedRow& packed, QChar* begin, std::uint32_t end0, std::uint32_t end1,
                  qsizetype size) {
            if (size == 2) {
                return;  // all cells empty: the empty row
            }
            QString::DataPointer shared = block_.data_ptr();
            shared.setBegin(reinterpret_cast<char16_t*>(begin));
            shared.size = size;
            packed.text = QString(std::move(shared));
            packed.end0 = end0;
            packed.end1 = end1;
            blockUsed_ += size + 1;
        }

        RowList rows_;  // rows_[0, used_) are written, the rest empty
        qsizetype used_ = 1;
        QString block_;  // the block being filled
        qsizetype blockUsed_ = 0;
    };
    // Replaces every data row by rows, taking them over without a copy.
    // Returns the rows replaced, so that the caller can let them go when
    // freeing them costs the window nothing (see FreeRows).
    [[nodiscard]] PackedRows ReplaceDataRows(PackedRows rows);
    // Frees rows and gives the pages they held back to the system.
    static void FreeRows(PackedRows rows);

    // Puts rows back before data row `at` (after the last row when `at` is
    // beyond it). A protocol that is only its one empty data row takes them
    // in its place, so rows taken by a clear come back without a blank.
    // Returns false, changing nothing, for the header or no rows.
    bool InsertRows(int at, std::vector<ProtocolRow> rows);

    // True when no data row holds any text.
    bool IsBlank() const;

  private:
    static PackedRow Pack(const ProtocolRow& row);
    // Start and length of a cell in its packed row.
    static std::pair<qsizetype, qsizetype> CellSpan(const PackedRow& packed, int col) {
        if (packed.text.isNull()) {
            return {0, 0};
        }
        switch (col) {
            case 0:
                return {0, packed.end0};
            case 1:
                return {packed.end0 + 1, packed.end1 - packed.end0 - 1};
            default:
                return {packed.end1 + 1, packed.text.size() - packed.end1 - 1};
        }
    }

    // Shared by copies of the store until one of them changes: a copy handed
    // to the journal's worker costs no more than a count, however many rows.
    RowList rows_;
};

// Cell 0 texts that mark the rows a deletion and the page care about.
inline const QString kParticipantMark = QStringLiteral(" Nr.:");
inline const QString kSeparatorMark = QStringLiteral("-");

// The header cells: a non-breaking space, "Zeit", "Km/h".
ProtocolRow ProtocolHeader();
