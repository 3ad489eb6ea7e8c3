#include "protocol/protocolstore.h"

#include <QList>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>

#include <vector>

namespace {

ProtocolRow R(const char* a, const char* b = "", const char* c = "") {
    return {QString::fromUtf8(a), QString::fromUtf8(b), QString::fromUtf8(c)};
}

ProtocolStore StoreOf(const std::vector<ProtocolRow>& rows) {
    ProtocolStore store;
    store.ReplaceDataRows(rows);
    return store;
}

// Cell 0 of every data row, for compact expectations.
std::vector<QString> Marks(const ProtocolStore& store) {
    std::vector<QString> out;
    for (int r = 1; r < store.RowCount(); ++r) {
        out.push_back(store.Cell(0, r));
    }
    return out;
}

TEST(ProtocolStore, StartsWithHeaderAndOneEmptyRow) {
    const ProtocolStore store;
    ASSERT_EQ(store.RowCount(), 2);
    EXPECT_EQ(store.Row(0), (ProtocolRow{QString(QChar(0xA0)), "Zeit", "Km/h"}));
    EXPECT_TRUE(ProtocolStore::IsEmptyRow(store.Row(1)));
    EXPECT_FALSE(store.HasContent());
}

TEST(ProtocolStore, AppendFillsAnEmptyLastRowElseAddsOne) {
    ProtocolStore store;
    EXPECT_EQ(store.Append(R(" Nr.:", "1", "Anna")), 1);
    EXPECT_EQ(store.RowCount(), 2);
    EXPECT_FALSE(store.HasContent());  // one filled data row counts as none
    EXPECT_EQ(store.Append(R("Start:", "9:05.07")), 2);
    EXPECT_EQ(store.RowCount(), 3);
    EXPECT_TRUE(store.HasContent());
    EXPECT_EQ(store.Row(0), ProtocolHeader());
}

TEST(ProtocolStore, AppendAfterARowOfOneBlankAddsARow) {
    // A loaded empty field is a single blank: that row is filled.
    ProtocolStore store = StoreOf({R("a"), R(" ")});
    EXPECT_EQ(store.Append(R("b")), 3);
    EXPECT_EQ(Marks(store), (std::vector<QString>{"a", " ", "b"}));

    // A trailing all-empty row (an empty line at a file's end) is filled.
    store = StoreOf({R("a"), R("")});
    EXPECT_EQ(store.Append(R("b")), 2);
    EXPECT_EQ(Marks(store), (std::vector<QString>{"a", "b"}));
}

TEST(ProtocolStore, ClearLeavesHeaderAndOneEmptyRow) {
    ProtocolStore store = StoreOf({R("a"), R("b"), R("c")});
    store.Clear();
    EXPECT_EQ(store.RowCount(), 2);
    EXPECT_EQ(store.Row(0), ProtocolHeader());
    EXPECT_TRUE(ProtocolStore::IsEmptyRow(store.Row(1)));
    EXPECT_EQ(store.Append(R("x")), 1);
}

TEST(ProtocolStore, DeletingTheOnlyDataRowEmptiesIt) {
    ProtocolStore store = StoreOf({R("a", "b", "c")});
    EXPECT_TRUE(store.DeleteRow(1));
    EXPECT_EQ(store.RowCount(), 2);
    EXPECT_TRUE(ProtocolStore::IsEmptyRow(store.Row(1)));
    EXPECT_FALSE(store.DeleteRow(0)) << "the header is never deleted";
    EXPECT_FALSE(store.DeleteRow(2));
}

// Two runs: rows 1-5 the first (closed by "-"), rows 6-8 the second, open.
const std::vector<ProtocolRow> kTwoRuns = {
    R(" Nr.:", "1", "Anna"),
    R("Start:", "9:05.07"),
    R("50", "003,10", "58,1"),
    R("Stopp:", "006,20", "058,06"),
    R("-"),
    R(" Nr.:", "2", "Bert"),
    R("Start:", "9:07.00"),
    R("Stopp:", "005,00", "072,00"),
};

struct DeleteCase {
    const char* name;
    int top;
    int bottom;
    std::vector<QString> left;  // cell 0 of the remaining data rows
};

// Shown in test listings by its name rather than as raw bytes.
void PrintTo(const DeleteCase& c, std::ostream* os) {
    *os << c.name;
}

class ProtocolStoreDelete : public ::testing::TestWithParam<DeleteCase> {};

TEST_P(ProtocolStoreDelete, RemovesTheSelectionOrTheRunBlock) {
    const DeleteCase& c = GetParam();
    ProtocolStore store = StoreOf(kTwoRuns);
    ASSERT_TRUE(store.DeleteRows(c.top, store.DeleteRangeEnd(c.top, c.bottom)));
    EXPECT_EQ(Marks(store), c.left);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, ProtocolStoreDelete,
    ::testing::Values(
        DeleteCase{"ParticipantRowTakesBlockWithSeparator", 1, 1, {" Nr.:", "Start:", "Stopp:"}},
        DeleteCase{"ParticipantRowWithoutSeparatorTakesRest",
                   6,
                   6,
                   {" Nr.:", "Start:", "50", "Stopp:", "-"}},
        DeleteCase{"RangeFromParticipantRowTakesOnlyRange",
                   1,
                   2,
                   {"50", "Stopp:", "-", " Nr.:", "Start:", "Stopp:"}},
        DeleteCase{"SeparatorRowAlone",
                   5,
                   5,
                   {" Nr.:", "Start:", "50", "Stopp:", " Nr.:", "Start:", "Stopp:"}},
        DeleteCase{
            "LapRowAlone", 3, 3, {" Nr.:", "Start:", "Stopp:", "-", " Nr.:", "Start:", "Stopp:"}},
        DeleteCase{"EveryRowLeavesOneEmptyRow", 1, 8, {""}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProtocolStore, InvalidDeleteRangeChangesNothing) {
    ProtocolStore store = StoreOf(kTwoRuns);
    EXPECT_FALSE(store.DeleteRows(0, 2));
    EXPECT_FALSE(store.DeleteRows(3, 2));
    EXPECT_FALSE(store.DeleteRows(8, 9));
    EXPECT_EQ(store.RowCount(), 9);
}

// Rows are kept packed; every cell must come back exactly, wherever the
// empty cells sit and whatever the characters, through each way of reading.
TEST(ProtocolStore, CellsComeBackExactlyThroughEveryReader) {
    const std::vector<ProtocolRow> rows = {R(" Nr.:", "12", "Anna Berg"),
                                           R("", "x", ""),
                                           R("a", "", ""),
                                           R("", "", "c"),
                                           R("Łódź €", "🏁", "Zeit;\"1\""),
                                           R("-", " ", " "),
                                           R("", "", ""),
                                           R("50", "003,10", "58,1")};
    ProtocolStore store;
    for (const ProtocolRow& row : rows) {
        store.Append(row);
    }
    // The all-empty row was filled by the row after it.
    std::vector<ProtocolRow> expected = {ProtocolHeader()};
    for (const ProtocolRow& row : rows) {
        if (!ProtocolStore::IsEmptyRow(row)) {
            expected.push_back(row);
        }
    }
    ASSERT_EQ(store.RowCount(), static_cast<int>(expected.size()));
    std::vector<ProtocolRow> iterated;
    for (const ProtocolRow& row : store.Rows()) {
        iterated.push_back(row);
    }
    EXPECT_EQ(iterated, expected);
    const auto range = store.Rows();
    EXPECT_EQ(QList<ProtocolRow>(range.begin(), range.end()),
              QList<ProtocolRow>(expected.begin(), expected.end()));
    for (int r = 0; r < store.RowCount(); ++r) {
        EXPECT_EQ(store.Row(r), expected[r]) << r;
        for (int c = 0; c < ProtocolStore::kColumns; ++c) {
            EXPECT_EQ(store.Cell(c, r), expected[r][c]) << r << "," << c;
            EXPECT_EQ(store.CellView(c, r), expected[r][c]) << r << "," << c;
        }
    }

    ProtocolStore replaced;
    replaced.ReplaceDataRows(std::vector<ProtocolRow>(expected.begin() + 1, expected.end()));
    EXPECT_EQ(std::vector<ProtocolRow>(replaced.Rows().begin(), replaced.Rows().end()), expected);
}

// Cells handed out share the row's memory; they must behave as copies:
// unchanged by later changes to the store, changeable without touching it,
// and ended by a null character for code that reads utf16().
TEST(ProtocolStore, HandedOutCellsBehaveAsCopies) {
    ProtocolStore store;
    store.Append(R(" Nr.:", "12", "Anna"));
    store.Append(R("Start:", "9:05.07", ""));
    QString name = store.Cell(2, 1);
    const ProtocolRow start = store.Row(2);
    const QString number = store.Cell(1, 1);
    EXPECT_EQ(number.utf16()[number.size()], u'\0');
    EXPECT_EQ(start[0].utf16()[start[0].size()], u'\0');

    name[0] = QLatin1Char('E');
    name.append(QStringLiteral("-Lena"));
    EXPECT_EQ(name, "Enna-Lena");
    EXPECT_EQ(store.Cell(2, 1), "Anna");
    EXPECT_EQ(store.Cell(1, 1), "12") << "the append must not run into the next cell";

    store.DeleteRows(1, 2);
    store.Clear();
    EXPECT_EQ(number, "12");
    EXPECT_EQ(start, R("Start:", "9:05.07", ""));
    QString grown = start[1];
    grown.append(QStringLiteral("!"));
    EXPECT_EQ(grown, "9:05.07!");
    EXPECT_EQ(start[1], "9:05.07");
}

// A copy of the store shares its rows (the journal's worker reads a copy
// while the window goes on); every change to either side must leave the
// other as it was, the rows a load replaced freed included.
TEST(ProtocolStore, ACopyKeepsItsRowsWhateverTheStoreDoes) {
    const std::vector<ProtocolRow> rows = {R(" Nr.:", "1", "Anna"), R("Start:", "9:05.07"), R("-")};
    struct Change {
        const char* name;
        std::function<void(ProtocolStore&)> apply;
    };
    const std::vector<Change> changes = {
        {"append", [](ProtocolStore& s) { s.Append(R("x", "y", "z")); }},
        {"delete a row", [](ProtocolStore& s) { s.DeleteRow(2); }},
        {"delete rows", [](ProtocolStore& s) { s.DeleteRows(1, 3); }},
        {"insert rows", [](ProtocolStore& s) { s.InsertRows(2, {R("i")}); }},
        {"clear", [](ProtocolStore& s) { s.Clear(); }},
        {"replace by rows", [](ProtocolStore& s) { s.ReplaceDataRows({R("r")}); }},
        {"load and free the replaced rows",
         [](ProtocolStore& s) {
             ProtocolStore::PackedRows packed;
             packed.AddRow(1, [](int col, QChar* out) {
                 if (col == 0) {
                     *out++ = QLatin1Char('p');
                 }
                 return out;
             });
             ProtocolStore::FreeRows(s.ReplaceDataRows(std::move(packed)));
         }},
        {"load nothing", [](ProtocolStore& s) {
             ProtocolStore::FreeRows(s.ReplaceDataRows(ProtocolStore::PackedRows()));
         }}};
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        ProtocolStore store = StoreOf(rows);
        auto copy = std::make_unique<const ProtocolStore>(store);
        change.apply(store);
        const std::vector<ProtocolRow> changed = store.AllRows();
        EXPECT_EQ(copy->AllRows(), StoreOf(rows).AllRows());
        EXPECT_NE(changed, copy->AllRows());
        copy.reset();
        EXPECT_EQ(store.AllRows(), changed);
    }
}

}  // namespace
