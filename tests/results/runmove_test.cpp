// Runs booked on another driver keep what was entered for them, and entries
// of a saved event that no longer match its protocol are found again or
// named, never dropped in silence.
#include "resultsfixture.h"

#include "results/eventstore.h"
#include "results/runmove.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace results;

namespace {

// The protocol rows rewritten in place, as the main window does it.
void Rewrite(ProtocolRows& p, int row, int number, const QString& name) {
    p.rows()[static_cast<std::size_t>(row)][1] = QString::number(number);
    p.rows()[static_cast<std::size_t>(row)][2] = name;
}

TEST(MoveRuns, EntriesFollowAMoveAndASwapAndSurviveAReopen) {
    ProtocolRows p;
    p.Run(7, "Max", "9:00.00", "030,00")
        .Run(8, "Moritz", "9:01.00", "031,00")
        .Run(7, "Max", "9:02.00", "029,00");
    const auto before = p.Runs();
    QTemporaryDir dir;
    const QString path = dir.filePath("s.wertung");
    auto store = EventStore::Open(path);
    store->SetRunEntry(before[0].key, {3, 0, RunStatus::Auto});
    store->SetRunEntry(before[1].key, {0, 1, RunStatus::Auto});
    store->SetRunEntry(before[2].key, {0, 0, RunStatus::Disqualified});

    // The first run was Moritz's, the second Max's: swapped; the third run
    // goes to a late entry.
    Rewrite(p, before[0].firstRow, 8, "Moritz");
    Rewrite(p, before[1].firstRow, 7, "Max");
    Rewrite(p, before[2].firstRow, 27, "Max Mustermann");
    const auto after = p.Runs();
    const auto moved = IdentitiesAfterRewrite(before, after);
    EXPECT_EQ(moved.size(), 3);
    store->MoveRunEntries(moved);

    const auto again = ReadEventFile(path);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->runs, store->Data().runs);
    EXPECT_EQ(again->runs.size(), 3);
    EXPECT_EQ(again->runs.value(after[0].key).pylons, 3);
    EXPECT_EQ(again->runs.value(after[1].key).gates, 1);
    EXPECT_EQ(again->runs.value(after[2].key).status, RunStatus::Disqualified);

    // The list scores them on their new drivers: 8 has the pylons.
    const ResultList list = ComputeResults(after, store->Data());
    ASSERT_EQ(list.participants.size(), 3u);
    EXPECT_EQ(list.participants[0].startNumber, 7);
    EXPECT_EQ(list.participants[0].totalMs, 46000);  // 31,00 + a gate
    EXPECT_EQ(list.participants[1].startNumber, 8);
    EXPECT_EQ(list.participants[1].totalMs, 39000);  // 30,00 + 3 pylons
    EXPECT_EQ(list.participants[2].startNumber, 27);
    EXPECT_FALSE(list.participants[2].classified);
}

TEST(MoveRuns, AnEqualRunLeftBehindTakesNothingOfTheMovedOne) {
    // Two runs with the same start text: their identities differ by a
    // counter, which changes for the one that stays.
    ProtocolRows p;
    p.Run(7, "Max", "9:00", "030,00").Run(7, "Max", "9:00", "031,00");
    const auto before = p.Runs();
    auto store = EventStore::Open(QString());
    store->SetRunEntry(before[0].key, {2, 0, RunStatus::Auto});
    Rewrite(p, before[0].firstRow, 9, "Eva");
    const auto after = p.Runs();
    store->MoveRunEntries(IdentitiesAfterRewrite(before, after));
    EXPECT_EQ(store->Data().runs.value(after[0].key).pylons, 2);
    EXPECT_FALSE(store->Data().runs.contains(after[1].key));
    EXPECT_EQ(store->Data().runs.size(), 1);
}

TEST(MoveRuns, RunsThatStandElsewhereAreNoRewrite) {
    ProtocolRows p;
    p.Run(7, "Max", "9:00", "030,00").Run(8, "Eva", "9:01", "031,00");
    const auto before = p.Runs();
    ProtocolRows q;
    q.Run(8, "Eva", "9:01", "031,00");
    EXPECT_TRUE(IdentitiesAfterRewrite(before, q.Runs()).isEmpty());
}

struct PlaceCase {
    const char* name;
    const char* entryKey;  // the entry as the event file holds it
    const char* placedOn;  // the run's key it belongs to, or "" when it cannot be placed
};

class PlaceEntriesTest : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(PlaceEntriesTest, FindsAnEntryAgainOnlyWhenItIsCertain) {
    // The protocol as edited outside: 19 is "Mia Weber" now, and two runs
    // started at 9:05.
    ProtocolRows p;
    p.Run(19, "Mia Weber", "9:00.00", "030,00")
        .Run(20, "Tom", "9:05.00", "031,00")
        .Run(21, "Tim", "9:05.00", "032,00")
        .Run(22, "Ida", "9:07.00", "033,00");
    const auto runs = p.Runs();
    QMap<QString, RunEntry> entries{
        {QString::fromUtf8(GetParam().entryKey), {3, 0, RunStatus::Auto}},
        {runs[3].key, {1, 0, RunStatus::Auto}}};
    const EntryPlacement placement = PlaceEntries(runs, entries);
    const QString want = QString::fromUtf8(GetParam().placedOn);
    if (want.isEmpty()) {
        EXPECT_TRUE(placement.placed.isEmpty());
        ASSERT_EQ(placement.unplaced.size(), 1u);
        EXPECT_EQ(placement.unplaced[0].key, GetParam().entryKey);
        EXPECT_EQ(placement.unplaced[0].entry.pylons, 3);
        const QString notice = PlacementNotice(placement);
        EXPECT_TRUE(notice.contains("Keinem Lauf zuzuordnen")) << notice.toStdString();
        EXPECT_TRUE(notice.contains("3 Pylonen")) << notice.toStdString();
    } else {
        EXPECT_TRUE(placement.unplaced.empty());
        EXPECT_EQ(placement.placed.value(GetParam().entryKey), want);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Entries, PlaceEntriesTest,
    ::testing::Values(
        PlaceCase{"name_corrected_in_the_file", "19|Mia W|9:00.00|0", "19|Mia Weber|9:00.00|0"},
        PlaceCase{"number_corrected_in_the_file", "91|Mia Weber|9:00.00|0",
                  "19|Mia Weber|9:00.00|0"},
        PlaceCase{"number_and_name_changed", "18|Mia W|9:00.00|0", ""},
        PlaceCase{"start_time_changed", "19|Mia Weber|9:00.01|0", ""},
        PlaceCase{"same_start_the_name_decides", "99|Tom|9:05.00|0", "20|Tom|9:05.00|0"},
        PlaceCase{"same_start_neither_name_nor_number", "99|Udo|9:05.00|0", ""},
        PlaceCase{"the_run_has_its_own_entry", "22|Ida K|9:07.00|0", ""},
        PlaceCase{"a_name_with_the_separator", "19|Mia|W|9:00.00|0", "19|Mia Weber|9:00.00|0"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PlaceEntries, AMatchingEventIsClean) {
    ProtocolRows p;
    p.Run(7, "Max", "9:00", "030,00");
    const auto runs = p.Runs();
    const EntryPlacement placement = PlaceEntries(runs, {{runs[0].key, {1, 0, RunStatus::Auto}}});
    EXPECT_TRUE(placement.Clean());
    EXPECT_TRUE(PlacementNotice(placement).isEmpty());
}

}  // namespace
