/*
 * Checks how the protocol reader turns text into runs. ReadProtocolTime parses a time cell into
 * whole milliseconds and reports its decimals, and ProtocolRows::Runs splits the rows into run
 * blocks carrying start number, name, lap per participant, stop text, raw time and an identity
 * key. The last tests tie that key to ComputeResults: an entry stored under a run's key still
 * reaches that run after rows above it are removed and restored.
 */
#include "resultsfixture.h"

#include "results/runs.h"
#include "results/scoring.h"

#include <gtest/gtest.h>

using namespace results;

namespace {

// One cell text and its expected result; decimals is compared only when ms holds a value, so the
// invalid cases carry an unchecked 0.
struct TimeCase {
    const char* name;
    const char* text;
    std::optional<std::int64_t> ms;
    int decimals;
};

class ProtocolTimeTest : public ::testing::TestWithParam<TimeCase> {};

TEST_P(ProtocolTimeTest, ReadsExactMilliseconds) {
    const TimeCase& c = GetParam();
    // Starting at -1, which no valid case expects, makes a reader that leaves decimals unwritten
    // fail the check.
    int decimals = -1;
    EXPECT_EQ(ReadProtocolTime(QString::fromUtf8(c.text), &decimals), c.ms);
    if (c.ms) {
        EXPECT_EQ(decimals, c.decimals);
    }
}

// 0,1 + 0,2 style sums must not drift: every case is an exact millisecond count.
INSTANTIATE_TEST_SUITE_P(
    Texts, ProtocolTimeTest,
    ::testing::Values(
        TimeCase{"hundredths", "012,34", 12340, 2}, TimeCase{"tenths", "012,3", 12300, 1},
        TimeCase{"whole_seconds", "012", 12000, 0},
        TimeCase{"padded_with_blanks", "  9,07", 9070, 2},
        TimeCase{"point_from_a_spreadsheet", "61.5", 61500, 1},
        TimeCase{"thousandths", "1,001", 1001, 3}, TimeCase{"large", "3599,99", 3599990, 2},
        TimeCase{"negative_is_no_time", "-01,23", std::nullopt, 0},
        TimeCase{"empty", "", std::nullopt, 0}, TimeCase{"text", "DNF", std::nullopt, 0},
        TimeCase{"four_decimals", "1,2345", std::nullopt, 0},
        TimeCase{"trailing_letters", "12,3s", std::nullopt, 0},
        TimeCase{"arabic_digits", "\u0661\u0662", std::nullopt, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Laps count per start number, not per protocol position: Anna's three blocks get 1, 2 and 3 while
// Ben's block between them gets 1, and the block with an empty stop cell still takes lap 2 though
// it is not finished.
TEST(ExtractRuns, NumbersRunsPerParticipantAndKeepsTheStopCellAsShown) {
    ProtocolRows p;
    p.Run(7, "Anna", "9:00.01", "031,20")
        .Run(8, "Ben", "9:01.00", "029,9")
        .Run(7, "Anna", "9:02.00", "")  // unfinished
        .Run(7, "Anna", "9:03.00", "030,05");
    const auto runs = p.Runs();
    ASSERT_EQ(runs.size(), 4u);
    EXPECT_EQ(runs[0].lap, 1);
    EXPECT_EQ(runs[1].lap, 1);
    EXPECT_EQ(runs[2].lap, 2);
    EXPECT_EQ(runs[3].lap, 3);
    EXPECT_EQ(runs[0].stopText, "031,20");
    EXPECT_EQ(runs[0].rawMs, 31200);
    EXPECT_EQ(runs[1].decimals, 1);
    EXPECT_FALSE(runs[2].Finished());
    EXPECT_EQ(runs[3].name, "Anna");
}

// Only the two blocks added by Run yield runs; the header, the lone stop row and the lone
// separator yield none, and the final block, built with false, still counts.
TEST(ExtractRuns, RowsOutsideABlockAreNoRuns) {
    ProtocolRows p;
    // A header row loaded back from a file, a stray stop row of a run whose
    // participant row was deleted, and a block without separator at the end.
    p.rows().push_back({QStringLiteral("\u00a0"), "Zeit", "Km/h"});
    p.rows().push_back({"Stopp:", "010,00", ""});
    p.rows().push_back({"-", " ", " "});
    p.Run(1, "A", "9:00.00", "020,00").Run(2, "B", "9:01.00", "021,00", false);
    const auto runs = p.Runs();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].rawMs, 20000);
    EXPECT_EQ(runs[1].rawMs, 21000);
}

// The label, name and stop cells carry surrounding blanks, and the expectations show they are
// trimmed, so " 045,67" reads as 45670 ms and " Clara " as Clara.
TEST(ExtractRuns, ReadsCellsOfALoadedTabTextWithBlanks) {
    ProtocolRows p;
    p.rows().push_back({" Nr.:", "12", " Clara "});
    p.rows().push_back({"Start:", "9:05.07", " "});
    p.rows().push_back({"Stopp:", " 045,67", " 50,00"});
    p.rows().push_back({"-", " ", " "});
    const auto runs = p.Runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].startNumber, 12);
    EXPECT_EQ(runs[0].name, "Clara");
    EXPECT_EQ(runs[0].rawMs, 45670);
}

// The operator's entries follow a run by its identity, not by its row.
TEST(ExtractRuns, PenaltyStaysWithItsRunWhenRowsAboveAreDeletedAndPutBack) {
    ProtocolRows p;
    p.Run(1, "A", "9:00.00", "030,00")
        .Run(2, "B", "9:01.00", "031,00")
        .Run(1, "A", "9:02.00", "029,00");
    EventData event;
    event.settings.rule = ScoringRule::BestRun;
    const auto before = p.Runs();
    event.runs[before[2].key] = RunEntry{1, 0, RunStatus::Auto};  // a pylon on A's second run

    // Scores the current rows afresh on each call and returns the penalty of participant 1's last
    // run, or -1 if participant 1 is missing; the expected 3000 is the one pylon at the default
    // penalty.
    const auto penaltyOfAsLastRun = [&] {
        const ResultList list = ComputeResults(p.Runs(), event);
        for (const auto& participant : list.participants) {
            if (participant.startNumber == 1) {
                return participant.runs.back().penaltyMs;
            }
        }
        return std::int64_t{-1};
    };
    EXPECT_EQ(penaltyOfAsLastRun(), 3000);

    // Delete the first run block (rows 1..6) as the protocol's delete does.
    auto& rows = p.rows();
    // The five rows from index 1 are copied before the erase so the undo below can insert the same
    // rows back at the same place.
    const std::vector<ProtocolRows::Row> taken(rows.begin() + 1, rows.begin() + 6);
    rows.erase(rows.begin() + 1, rows.begin() + 6);
    EXPECT_EQ(penaltyOfAsLastRun(), 3000);
    EXPECT_EQ(p.Runs().back().lap, 1);  // now A's first run in the protocol

    // Undo puts the rows back.
    rows.insert(rows.begin() + 1, taken.begin(), taken.end());
    EXPECT_EQ(penaltyOfAsLastRun(), 3000);
    // Putting the rows back restores the identity the run had before, so the entry keyed by it
    // still matches.
    EXPECT_EQ(p.Runs().back().key, before[2].key);
}

// Both blocks share number, name and start time, yet each gets its own key, so an entry on one
// never lands on the other.
TEST(ExtractRuns, EqualRunsGetDistinctIdentities) {
    ProtocolRows p;
    p.Run(1, "A", "9:00.00", "030,00").Run(1, "A", "9:00.00", "031,00");
    const auto runs = p.Runs();
    EXPECT_NE(runs[0].key, runs[1].key);
}

}  // namespace
