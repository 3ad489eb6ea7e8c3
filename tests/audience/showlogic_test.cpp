// What the display shows when, the finished run as the list scores it, and
// the standings split into pages; all without a window.
#include "audience/showlogic.h"
#include "results/resultsfixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace audience;

namespace {

// ---- the schedule ----

struct Step {
    // One scripted event. `at` is the time in ms handed to Stopped, Reset and At. A start ignores
    // it, because Started takes no time. `expect` is only read for a '?' step.
    std::int64_t at;
    char what;  // 'S' start, 'T' stop, 'R' reset, '?' ask
    Show expect = Show::Standings;
};

// The hold time is set before any step, and the steps run in order on one Schedule, so each query
// sees the state left by every step before it.
struct ScheduleCase {
    const char* name;
    std::int64_t holdMs;
    std::vector<Step> steps;
};

class ScheduleTest : public ::testing::TestWithParam<ScheduleCase> {};

// Every start announces the same participant, #7 Meier of class A. Any character other than S, T
// or R is treated as a query, and the case name and time go into the failure message.
TEST_P(ScheduleTest, ShowsWhatIsDue) {
    const ScheduleCase& c = GetParam();
    Schedule schedule;
    schedule.SetHoldMs(c.holdMs);
    for (const Step& step : c.steps) {
        switch (step.what) {
            case 'S':
                schedule.Started({7, QStringLiteral("Meier"), QStringLiteral("A")});
                break;
            case 'T':
                schedule.Stopped(step.at);
                break;
            case 'R':
                schedule.Reset(step.at);
                break;
            default:
                EXPECT_EQ(schedule.At(step.at), step.expect) << c.name << " at " << step.at;
        }
    }
}

// Short aliases keep each case table to a few lines.
constexpr auto Run = Show::Running;
constexpr auto Fin = Show::Finished;
constexpr auto Std = Show::Standings;

// Worked numbers for a 15000 ms hold: with STOP at 1000 the result shows through 15999 and the
// standings from 16000, so the result shows for [stop, stop + hold). A reset at 3000 does not
// shorten that. A reset before any stop goes straight back to the standings, and a hold of 0 shows
// the standings at the stop itself. Test names come from `name`, so each name must be unique and a
// valid identifier.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScheduleTest,
    ::testing::Values(
        ScheduleCase{"idle_shows_standings", 15000, {{0, '?', Std}}},
        ScheduleCase{"timed_run_then_its_result_for_the_hold_time",
                     15000,
                     {{0, 'S'},
                      {500, '?', Run},
                      {1000, 'T'},
                      {1000, '?', Fin},
                      {15999, '?', Fin},
                      {16000, '?', Std}}},
        ScheduleCase{"reset_keeps_the_result_up_until_its_time_is_over",
                     15000,
                     {{0, 'S'}, {1000, 'T'}, {3000, 'R'}, {10000, '?', Fin}, {16000, '?', Std}}},
        ScheduleCase{"next_start_takes_over_from_the_result",
                     15000,
                     {{0, 'S'}, {1000, 'T'}, {2000, 'R'}, {3000, 'S'}, {3000, '?', Run}}},
        ScheduleCase{"aborted_run_has_no_result",
                     15000,
                     {{0, 'S'}, {1000, 'R'}, {1000, '?', Std}, {2000, '?', Std}}},
        ScheduleCase{"stop_without_start_changes_nothing", 15000, {{1000, 'T'}, {1000, '?', Std}}},
        ScheduleCase{"operator_set_hold_time",
                     5000,
                     {{0, 'S'}, {1000, 'T'}, {5999, '?', Fin}, {6000, '?', Std}}},
        ScheduleCase{"hold_time_zero_goes_straight_to_the_standings",
                     0,
                     {{0, 'S'}, {1000, 'T'}, {1000, '?', Std}}}),
    [](const auto& info) { return std::string(info.param.name); });

// PageAt takes a time and a page count. With 3 pages the index wraps, so 3 × kPageMs gives page 0
// again.
TEST(Schedule, PagesTurnFromTheMomentTheStandingsCameUp) {
    Schedule schedule;
    schedule.SetHoldMs(15000);
    EXPECT_EQ(schedule.PageAt(0, 3), 0);
    EXPECT_EQ(schedule.PageAt(Schedule::kPageMs, 3), 1);
    EXPECT_EQ(schedule.PageAt(3 * Schedule::kPageMs, 3), 0);  // round again
    EXPECT_EQ(schedule.PageAt(100000, 1), 0);                 // one page never turns

    schedule.Started({});
    schedule.Stopped(100000);
    // The reset falls inside the hold, so the standings return at 100000 + 15000 = 115000, counted
    // from the stop and not from the reset.
    schedule.Reset(101000);
    // After the result's 15 s the first page comes first, not one turned meanwhile.
    EXPECT_EQ(schedule.PageAt(115000, 3), 0);
    // The page count restarts from 115000, so page 1 comes exactly one kPageMs later.
    EXPECT_EQ(schedule.PageAt(115000 + Schedule::kPageMs, 3), 1);
}

// Both sizes take the display height in pixels: the clock's 360 is a third of 1080. At height 100
// a proportional share of 67 would be about 6, so the 14 expected there is a floor.
TEST(Schedule, LettersScaleWithTheDisplay) {
    EXPECT_EQ(TextPixelSize(1080), 67);  // a 1080p television from 10 m
    EXPECT_EQ(ClockPixelSize(1080), 360);
    EXPECT_GT(TextPixelSize(2160), TextPixelSize(1080));
    EXPECT_EQ(TextPixelSize(100), 14);  // a tiny window stays readable
}

// ---- the finished run and the standings ----

// Two classes: A with #1, #2 and #3 (#3 did not finish), B with #4 and #5.
struct Event {
    // Both feed ComputeResults: the rows give the runs and their keys, `data` gives classes and
    // per-run overrides.
    ProtocolRows protocol;
    results::EventData data;

    // Five stopped runs with raw times 30,00 to 41,50. Only Bert and Carl get overrides, addressed
    // by the keys the protocol gives their runs.
    Event() {
        protocol.Run(1, "Anna", "9:00.00", "030,00")
            .Run(2, "Bert", "9:01.00", "029,00")
            .Run(3, "Carl", "9:02.00", "028,00")
            .Run(4, "Dora", "9:03.00", "040,00")
            .Run(5, "Emil", "9:04.00", "041,50");
        for (int n : {1, 2, 3}) {
            data.participants[n].className = QStringLiteral("A");
        }
        for (int n : {4, 5}) {
            data.participants[n].className = QStringLiteral("B");
        }
        const auto runs = protocol.Runs();
        // Going by the texts expected below, the first field counts pylons, and one pylon adds
        // 3,00.
        data.runs[runs[1].key] = {1, 0, results::RunStatus::Auto};         // Bert: a pylon
        data.runs[runs[2].key] = {0, 0, results::RunStatus::NotFinished};  // Carl: DNF
    }
    // Results are recomputed on every call, so changes made to `data` after construction, as in
    // LeaderTest, take effect.
    results::ResultList List() const { return results::ComputeResults(protocol.Runs(), data); }
};

// Worked: Bert's 29,00 plus 3,00 for the pylon gives 32,00. That is behind Anna's clean 30,00, so
// he is rank 2 with a gap of 32,00 − 30,00 = +2,00. The class leader has no gap and no penalty
// text, and an unfinished run has rank 0 and a note instead.
TEST(FinishedRun, TellsPenaltyRankAndGapInTheClass) {
    Event e;
    const auto runs = e.protocol.Runs();
    const results::ResultList list = e.List();

    const auto bert = DescribeRun(list, runs[1].key);
    ASSERT_TRUE(bert);
    EXPECT_EQ(bert->startNumber, 2);
    EXPECT_EQ(bert->name, "Bert");
    EXPECT_EQ(bert->className, "A");
    EXPECT_EQ(bert->lap, 1);
    EXPECT_EQ(bert->rawText, "029,00");
    EXPECT_EQ(bert->penaltyText, "+3,00 (1 Pylone)");
    EXPECT_EQ(bert->resultText, "32,00");
    EXPECT_EQ(bert->rank, 2);  // behind Anna's 30,00
    EXPECT_EQ(bert->gapText, "+2,00");
    EXPECT_TRUE(bert->note.isEmpty());

    const auto anna = DescribeRun(list, runs[0].key);
    ASSERT_TRUE(anna);
    EXPECT_EQ(anna->rank, 1);
    EXPECT_TRUE(anna->gapText.isEmpty());
    EXPECT_TRUE(anna->penaltyText.isEmpty());

    const auto carl = DescribeRun(list, runs[2].key);
    ASSERT_TRUE(carl);
    EXPECT_EQ(carl->resultText, "nicht beendet");
    EXPECT_EQ(carl->rank, 0);
    EXPECT_TRUE(carl->note.startsWith("nicht gewertet: ")) << carl->note.toStdString();

    // An unknown key yields an empty result rather than a description.
    EXPECT_FALSE(DescribeRun(list, QStringLiteral("no such run")));
}

// Only the last row counts. Once Bert's run is open, the key is empty rather than falling back to
// Anna's timed run, and an empty protocol also gives nothing.
TEST(FinishedRun, IsTheLastRunBlockOnlyOnceItIsTimed) {
    ProtocolRows p;
    p.Run(1, "Anna", "9:00.00", "030,00");
    EXPECT_EQ(LastStoppedRunKey(p.Runs()), p.Runs().back().key);
    p.Run(2, "Bert", "9:01.00", "", false);  // started, not stopped yet
    EXPECT_FALSE(LastStoppedRunKey(p.Runs()));
    EXPECT_FALSE(LastStoppedRunKey({}));
}

// Flattens a page so rows compare as whole strings: a heading as "# name", any other line as
// rank|number|name|result|gap.
QStringList Lines(const StandingsPage& page) {
    QStringList out;
    for (const StandingsLine& l : page) {
        out << (l.heading ? QStringLiteral("# ") + l.name
                          : QStringList{l.rank, l.number, l.name, l.result, l.gap}.join('|'));
    }
    return out;
}

// Two headings plus five runners make 7 lines, all on one page at 100 per page. Carl has an empty
// rank, and the reason stands in his result cell. Gaps are to the class leader: Emil 41,50 − 40,00
// = +1,50.
TEST(Standings, OneClassAfterTheOtherWithReasonsBelow) {
    const auto pages = PageStandings(Event().List(), 100);
    ASSERT_EQ(pages.size(), 1u);
    const QStringList lines = Lines(pages[0]);
    ASSERT_EQ(lines.size(), 7);
    EXPECT_EQ(lines[0], "# A");
    EXPECT_EQ(lines[1], "1.|1|Anna|30,00|");
    EXPECT_EQ(lines[2], "2.|2|Bert|32,00|+2,00");
    EXPECT_TRUE(lines[3].startsWith("|3|Carl|nicht gewertet: ")) << lines[3].toStdString();
    EXPECT_EQ(lines[4], "# B");
    EXPECT_EQ(lines[5], "1.|4|Dora|40,00|");
    EXPECT_EQ(lines[6], "2.|5|Emil|41,50|+1,50");
}

// Each expected page lists, per line, the heading name or the start number.
struct PagingCase {
    int linesPerPage;
    std::vector<std::vector<const char*>> pages;  // first cell of each line
};

class PagingTest : public ::testing::TestWithParam<PagingCase> {};

// Every page is also held to two rules: it is at most max(2, linesPerPage) long, and it never ends
// on a heading.
TEST_P(PagingTest, SplitsIntoPagesThatNeverEndWithALoneHeading) {
    const PagingCase& c = GetParam();
    const auto pages = PageStandings(Event().List(), c.linesPerPage);
    ASSERT_EQ(pages.size(), c.pages.size()) << c.linesPerPage;
    for (std::size_t p = 0; p < pages.size(); ++p) {
        QStringList got;
        for (const StandingsLine& l : pages[p]) {
            got << (l.heading ? l.name : l.number);
        }
        QStringList want;
        for (const char* s : c.pages[p]) {
            want << QString::fromUtf8(s);
        }
        EXPECT_EQ(got, want) << "page " << p << " of " << c.linesPerPage << " lines";
        // Even at 0 lines a page has to hold a heading and one runner, hence the floor of 2.
        EXPECT_LE(static_cast<int>(pages[p].size()), std::max(2, c.linesPerPage));
        EXPECT_FALSE(pages[p].back().heading);
    }
}

// Worked: at 5 lines, class A fills 4, and a "B" in slot 5 would end the page on a heading, so B
// starts a new page. At 3 lines, Carl continues class A on a page of his own under "A (Forts.)",
// and B with its two runners fits in 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, PagingTest,
    ::testing::Values(PagingCase{7, {{"A", "1", "2", "3", "B", "4", "5"}}},
                      PagingCase{5, {{"A", "1", "2", "3"}, {"B", "4", "5"}}},
                      PagingCase{3, {{"A", "1", "2"}, {"A (Forts.)", "3"}, {"B", "4", "5"}}},
                      // Too small for anything: still a heading and a line.
                      PagingCase{0,
                                 {{"A", "1"},
                                  {"A (Forts.)", "2"},
                                  {"A (Forts.)", "3"},
                                  {"B", "4"},
                                  {"B (Forts.)", "5"}}}));

// Without results there are no pages, not one empty page.
TEST(Standings, EmptyListHasNoPage) {
    EXPECT_TRUE(PageStandings({}, 10).empty());
}

// ---- what the display shows before and during a run ----

TEST(StartList, EveryKnownParticipantByNumberWithTheClass) {
    // Entries are inserted as 12, 3, 7, but the map orders them by start number, so the list reads
    // 3, 7, 12. The class goes into the result column, and an empty class is allowed, as for #7
    // and #12.
    QMap<int, results::ParticipantInfo> participants;
    participants[12].name = QStringLiteral("Carl");
    participants[3].name = QStringLiteral("Anna");
    participants[3].className = QStringLiteral("A");
    participants[7].name = QStringLiteral("Bert");
    // At 2 lines per page the three participants split into pages of 2 and 1, with no class
    // headings.
    const auto pages = PageStartList(participants, 2);
    ASSERT_EQ(pages.size(), 2u);
    ASSERT_EQ(pages[0].size(), 2u);
    EXPECT_EQ(pages[0][0], (StandingsLine{false, {}, "3", "Anna", "A", {}, true}));
    EXPECT_EQ(pages[0][1].number, "7");
    EXPECT_EQ(pages[1][0].number, "12");
    EXPECT_TRUE(PageStartList({}, 10).empty());
}

// With no rows for a start number the answer is 1. After completed runs it is one more than their
// count, but an open run at the end is itself the run, so #1 stays at 2. #9 has no rows and gets
// 1.
TEST(RunNumber, TheOpenRunOrTheOneAfterTheLast) {
    ProtocolRows p;
    EXPECT_EQ(RunNumberOf(p.Runs(), 1), 1);
    p.Run(1, "Anna", "9:00.00", "030,00").Run(2, "Bert", "9:01.00", "031,00");
    EXPECT_EQ(RunNumberOf(p.Runs(), 1), 2);  // before START's rows are there
    p.Run(1, "Anna", "9:02.00", "", false);
    EXPECT_EQ(RunNumberOf(p.Runs(), 1), 2);  // the open run at the end
    EXPECT_EQ(RunNumberOf(p.Runs(), 2), 2);
    EXPECT_EQ(RunNumberOf(p.Runs(), 9), 1);
}

// The expected leader's start number, its result text, and whether that text is a total.
struct LeaderCase {
    const char* name;
    int startNumber;
    const char* className;
    results::ScoringRule rule;
    int leader;  // 0: none
    const char* result;
    bool total;
};

class LeaderTest : public ::testing::TestWithParam<LeaderCase> {};

TEST_P(LeaderTest, IsTheFirstOfTheClassList) {
    const LeaderCase& c = GetParam();
    Event e;
    e.data.settings.rule = c.rule;
    // The rule and n are set before List recomputes, so ComputeResults applies them. With n = 1
    // under SumOfN, Dora's total equals her single run, 40,00.
    e.data.settings.n = 1;
    const auto leader = LeaderFor(e.List(), c.startNumber, QString::fromUtf8(c.className), c.rule);
    if (c.leader == 0) {
        EXPECT_FALSE(leader);
        return;
    }
    ASSERT_TRUE(leader);
    EXPECT_EQ(leader->startNumber, c.leader);
    EXPECT_EQ(leader->resultText, c.result);
    EXPECT_EQ(leader->total, c.total);
}

// The leader is found by class name, so #42, who is not among the participants, still gets class
// B's leader. Class C has no results and gets none.
INSTANTIATE_TEST_SUITE_P(
    Cases, LeaderTest,
    ::testing::Values(
        // Bert's 29,00 has a pylon: Anna's 30,00 leads class A.
        LeaderCase{"InTheirOwnClass", 2, "A", results::ScoringRule::BestRun, 1, "30,00", false},
        LeaderCase{"LeaderSeesThemselves", 1, "A", results::ScoringRule::BestRun, 1, "30,00",
                   false},
        LeaderCase{"NotYetInTheListByClass", 42, "B", results::ScoringRule::BestRun, 4, "40,00",
                   false},
        LeaderCase{"SumRuleGivesATotal", 5, "B", results::ScoringRule::SumOfN, 4, "40,00", true},
        LeaderCase{"ClassWithoutResult", 42, "C", results::ScoringRule::BestRun, 0, "", false}),
    [](const auto& info) { return info.param.name; });

}  // namespace
