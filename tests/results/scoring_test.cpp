/*
 * Drives ComputeResults through table-driven cases and checks the lists it ranks and the texts
 * made from them. Each case gives runs in protocol order as R rows; Compute writes one protocol
 * block per run, stores each non-default pylon, gate and status entry under the key the extracted
 * run gets, and scores the event. Overall lists are compared through Summary and the round cases
 * through each scored run's round and StateText, so a case's outcome stays readable as one line.
 * The last tests cover exact decimal sums, class merging and the row and settings texts.
 */
#include "resultsfixture.h"

#include "results/resulttext.h"
#include "results/scoring.h"

#include <gtest/gtest.h>

#include <initializer_list>

using namespace results;

namespace {

// Short status names keep each run of the case tables on one line; A is also the status an R takes
// when none is given.
constexpr auto A = RunStatus::Auto;
constexpr auto DNS = RunStatus::NotStarted;
constexpr auto DNF = RunStatus::NotFinished;
constexpr auto DSQ = RunStatus::Disqualified;
constexpr auto RERUN = RunStatus::Rerun;
constexpr auto TRAIN = RunStatus::Training;
constexpr auto SCORED = RunStatus::Scored;

// One run of a case: number is the start number, stop the stop cell text; with the defaults of
// status, pylons and gates its entry is default and Compute stores none.
struct R {
    int number;
    const char* stop;  // "" for a run without a "Stopp:" row
    RunStatus status = A;
    int pylons = 0;
    int gates = 0;
};

struct ScoringCase {
    const char* name;
    EventSettings settings;
    std::vector<R> runs;  // in protocol order
    const char* overall;  // Summary() of the overall list
    // Per start number, the driver's status and first round, copied into event.drivers before
    // scoring.
    std::vector<std::pair<int, DriverEntry>> drivers = {};
    // Each becomes a participant named S<number>, so drivers listed here without any run still
    // appear at the end of the list.
    std::vector<int> startList = {};  // start numbers known before any run
};

// Unless a case passes other values, SumOfN sums two runs, BestNOfM takes the best two of the
// first three, and no round is training.
EventSettings Rule(ScoringRule rule, int n = 2, int m = 3, int training = 0) {
    EventSettings s;
    s.rule = rule;
    s.n = n;
    s.m = m;
    s.trainingRuns = training;
    return s;
}

// Only the penalties per pylon and per gate differ from Rule's defaults; the cases that leave them
// alone show 3000 ms for a pylon and 15000 ms for a gate.
EventSettings Penalties(ScoringRule rule, std::int64_t pylonMs, std::int64_t gateMs) {
    EventSettings s = Rule(rule);
    s.pylonMs = pylonMs;
    s.gateMs = gateMs;
    return s;
}

// Builds the protocol in the order of runs, so protocolRuns[i] is the run made from runs[i] and
// its key is where that run's entry goes. The event is taken by value, so the caller's event gains
// no entries.
ResultList Compute(const std::vector<R>& runs, EventData event) {
    ProtocolRows p;
    // Each run starts one minute later, 9:00.00, 9:01.00 and so on, so no two runs share a start
    // time.
    int minute = 0;
    for (const R& r : runs) {
        p.Run(r.number, QStringLiteral("P%1").arg(r.number),
              QStringLiteral("9:%1.00").arg(minute++, 2, 10, QLatin1Char('0')),
              QString::fromUtf8(r.stop));
    }
    const auto protocolRuns = p.Runs();
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const RunEntry entry{runs[i].pylons, runs[i].gates, runs[i].status};
        if (!entry.IsDefault()) {
            event.runs[protocolRuns[i].key] = entry;
        }
    }
    return ComputeResults(protocolRuns, event);
}

// A failing row names itself instead of dumping its bytes.
void PrintTo(const ScoringCase& c, std::ostream* os) {
    *os << c.name;
}

// Among the cases, equal totals are split by the better single run
// (tie_broken_by_better_single_run: 30 + 30 against 29 + 31, so #2 ranks first) and share a rank
// only when that is equal too, the next place then being 3.
class ScoringTest : public ::testing::TestWithParam<ScoringCase> {};

TEST_P(ScoringTest, RanksTheOverallList) {
    // Each case scores a fresh event holding only its settings, its driver entries and its start
    // list.
    const ScoringCase& c = GetParam();
    EventData event;
    event.settings = c.settings;
    // A driver entry can set a first round: in late_entry_joins_in_the_scored_rounds driver 27
    // starts in round 3 with two training rounds, so his one run of 29,00 is scored and beats
    // driver 1's only scored run, 30,00.
    for (const auto& [number, driver] : c.drivers) {
        event.drivers[number] = driver;
    }
    // In start_list_drivers_without_a_run_at_the_end, numbers 1 and 4 have no run and show as ohne
    // Lauf, while 2 shows as nicht gestartet because its driver entry says so.
    for (int number : c.startList) {
        event.participants[number] = {QStringLiteral("S%1").arg(number), "", "", ""};
    }
    const ResultList list = Compute(c.runs, event);
    // Summary writes each place as rank.#number=total, followed for all but the leader by +gap to
    // the leader/+gap to the one above; a driver without rank shows as -#number with the reason.
    // In the class test, 3.#2=29,00 +2,00/+1,00 is 2 behind 27,00 and 1 behind 28,00.
    EXPECT_EQ(Summary(list.overall, list), QString::fromUtf8(c.overall));
}

using enum ScoringRule;

// Worked through best_two_of_three: driver 1's 30, 28 and 29 give 28 + 29 = 57, driver 2's first
// three runs 27, 40 and 29 give 27 + 29 = 56 and his fourth run, 1,00, does not count, so 2 wins
// by 1,00. In first_run_training_in_sum each first run is training, leaving 30 + 31 = 61 against
// 29 + 30 = 59. In penalties_in_a_sum driver 1 has 30 + 2 × 2,5 plus 30 + 15 = 80, equal to driver
// 2's 50 + 30.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScoringTest,
    ::testing::Values(
        ScoringCase{"best_run",
                    Rule(BestRun),
                    {{1, "030,00"}, {2, "029,00"}, {1, "028,50"}, {2, "031,00"}},
                    "1.#1=28,50 | 2.#2=29,00 +0,50/+0,50"},
        ScoringCase{"sum_of_two",
                    Rule(SumOfN),
                    {{1, "030,00"}, {2, "029,00"}, {1, "028,50"}, {2, "031,00"}},
                    "1.#1=58,50 | 2.#2=60,00 +1,50/+1,50"},
        ScoringCase{"sum_of_two_takes_the_first_two",
                    Rule(SumOfN),
                    {{1, "030,00"}, {1, "031,00"}, {1, "020,00"}, {2, "030,50"}, {2, "030,60"}},
                    "1.#1=61,00 | 2.#2=61,10 +0,10/+0,10"},
        ScoringCase{"best_two_of_three",
                    Rule(BestNOfM, 2, 3),
                    {{1, "030,00"},
                     {1, "028,00"},
                     {1, "029,00"},
                     {2, "027,00"},
                     {2, "040,00"},
                     {2, "029,00"},
                     {2, "001,00"}},
                    "1.#2=56,00 | 2.#1=57,00 +1,00/+1,00"},
        ScoringCase{"first_run_training_in_sum",
                    Rule(SumOfN, 2, 3, 1),
                    {{1, "020,00"},
                     {1, "030,00"},
                     {1, "031,00"},
                     {2, "040,00"},
                     {2, "029,00"},
                     {2, "030,00"}},
                    "1.#2=59,00 | 2.#1=61,00 +2,00/+2,00"},
        ScoringCase{"first_run_training_in_best_run",
                    Rule(BestRun, 2, 3, 1),
                    {{1, "020,00"}, {1, "030,00"}, {2, "040,00"}, {2, "029,00"}},
                    "1.#2=29,00 | 2.#1=30,00 +1,00/+1,00"},
        ScoringCase{"training_status_and_scored_status_override_k",
                    Rule(BestRun, 2, 3, 1),
                    {{1, "020,00", SCORED}, {1, "030,00"}, {2, "019,00", A}, {2, "025,00", TRAIN}},
                    "1.#1=20,00 | -#2 (kein gewerteter Lauf)"},
        ScoringCase{"pylon_at_default_penalty",
                    Rule(BestRun),
                    {{1, "030,00", A, 1}, {2, "032,00"}},
                    "1.#2=32,00 | 2.#1=33,00 +1,00/+1,00"},
        ScoringCase{"missed_gate_at_default_penalty",
                    Rule(BestRun),
                    {{1, "030,00", A, 0, 1}, {2, "044,99"}},
                    "1.#2=44,99 | 2.#1=45,00 +0,01/+0,01"},
        ScoringCase{"other_penalty_seconds",
                    Penalties(BestRun, 2000, 10000),
                    {{1, "030,00", A, 0, 1}, {2, "035,00", A, 2}},
                    "1.#2=39,00 | 2.#1=40,00 +1,00/+1,00"},
        ScoringCase{"penalties_in_a_sum",
                    Penalties(SumOfN, 2500, 15000),
                    {{1, "030,00", A, 2}, {1, "030,00", A, 0, 1}, {2, "050,00"}, {2, "030,00"}},
                    "1.#2=80,00 | 2.#1=80,00 +0,00/+0,00"},
        ScoringCase{"dns_dnf_dsq_in_best_run",
                    Rule(BestRun),
                    {{1, "", DNF}, {1, "031,00"}, {2, "030,00", DSQ}, {3, "", DNS}, {4, ""}},
                    "1.#1=31,00 | -#2 (disqualifiziert) | -#3 (nicht gestartet) | "
                    "-#4 (kein gewerteter Lauf)"},
        ScoringCase{"dns_dnf_dsq_in_sum",
                    Rule(SumOfN),
                    {{1, "030,00"},
                     {1, "", DNF},
                     {2, "031,00"},
                     {2, "032,00"},
                     {3, "030,00"},
                     {4, "029,00", DSQ},
                     {4, "029,00"},
                     {5, "", DNS},
                     {5, "030,00"}},
                    "1.#2=63,00 | -#1 (Lauf 2 nicht beendet) | -#3 (nur 1 von 2 Läufen gewertet) | "
                    "-#4 (Lauf 1 disqualifiziert) | -#5 (nur 1 von 2 Läufen gewertet)"},
        ScoringCase{"dns_dnf_dsq_in_best_two_of_three",
                    Rule(BestNOfM, 2, 3),
                    {{1, "040,00", DSQ},
                     {1, "030,00"},
                     {1, "031,00"},
                     {2, "", DNF},
                     {2, "", DNS},
                     {2, "030,00"},
                     {2, "020,00"}},
                    "1.#1=61,00 | -#2 (nur 1 von 2 Läufen gewertet)"},
        ScoringCase{"rerun_in_best_run",
                    Rule(BestRun),
                    {{1, "025,00", RERUN}, {1, "030,00"}, {2, "029,00"}},
                    "1.#2=29,00 | 2.#1=30,00 +1,00/+1,00"},
        ScoringCase{
            "rerun_in_sum",
            Rule(SumOfN),
            {{1, "030,00", RERUN}, {1, "031,00"}, {1, "032,00"}, {2, "030,00"}, {2, "034,00"}},
            "1.#1=63,00 | 2.#2=64,00 +1,00/+1,00"},
        ScoringCase{"rerun_in_best_two_of_three",
                    Rule(BestNOfM, 2, 3),
                    {{1, "020,00", RERUN},
                     {1, "030,00"},
                     {1, "031,00"},
                     {1, "032,00"},
                     {2, "030,00"},
                     {2, "030,50"}},
                    "1.#2=60,50 | 2.#1=61,00 +0,50/+0,50"},
        // The repeat of a re-run training run is training too: its time
        // must not win the event.
        ScoringCase{"rerun_of_a_training_run_stays_training",
                    Rule(BestRun, 2, 3, 2),
                    {{1, "030,00"},
                     {1, "020,00", RERUN},
                     {1, "021,00"},
                     {1, "031,00"},
                     {2, "029,00"},
                     {2, "028,00"},
                     {2, "030,00"}},
                    "1.#2=30,00 | 2.#1=31,00 +1,00/+1,00"},
        ScoringCase{"two_reruns_in_a_row_repeat_one_run",
                    Rule(SumOfN, 2, 3, 1),
                    {{1, "020,00", RERUN},
                     {1, "019,00", RERUN},
                     {1, "021,00"},
                     {1, "030,00"},
                     {1, "031,00"},
                     {2, "025,00"},
                     {2, "030,00"},
                     {2, "032,00"}},
                    "1.#1=61,00 | 2.#2=62,00 +1,00/+1,00"},
        ScoringCase{"late_entry_joins_in_the_scored_rounds",
                    Rule(BestRun, 2, 3, 2),
                    {{1, "040,00"}, {1, "039,00"}, {1, "030,00"}, {27, "029,00"}},
                    "1.#27=29,00 | 2.#1=30,00 +1,00/+1,00",
                    {{27, {DriverStatus::None, 3}}}},
        ScoringCase{"driver_status_outranks_his_runs",
                    Rule(BestRun),
                    {{1, "030,00"}, {2, "029,00"}, {3, "", DNF}, {4, "028,00"}},
                    "1.#1=30,00 | -#3 (nicht beendet) | -#2 (disqualifiziert) | "
                    "-#4 (nicht gestartet)",
                    {{2, {DriverStatus::Disqualified, 1}}, {4, {DriverStatus::NotStarted, 1}}}},
        ScoringCase{"start_list_drivers_without_a_run_at_the_end",
                    Rule(SumOfN),
                    {{3, "030,00"}, {5, ""}, {3, "031,00"}},
                    "1.#3=61,00 | -#5 (nur 0 von 2 Läufen gewertet) | -#1 (ohne Lauf) | "
                    "-#2 (nicht gestartet) | -#4 (ohne Lauf)",
                    {{2, {DriverStatus::NotStarted, 1}}},
                    {1, 2, 3, 4}},
        ScoringCase{"unfinished_run_does_not_count",
                    Rule(SumOfN),
                    {{1, ""}, {1, "030,00"}, {2, "031,00"}, {2, "032,00"}},
                    "1.#2=63,00 | -#1 (nur 1 von 2 Läufen gewertet)"},
        ScoringCase{"tie_broken_by_better_single_run",
                    Rule(SumOfN),
                    {{1, "030,00"}, {1, "030,00"}, {2, "029,00"}, {2, "031,00"}},
                    "1.#2=60,00 | 2.#1=60,00 +0,00/+0,00"},
        ScoringCase{"tie_shared_rank",
                    Rule(SumOfN),
                    {{1, "030,00"},
                     {1, "031,00"},
                     {2, "031,00"},
                     {2, "030,00"},
                     {3, "031,00"},
                     {3, "031,00"}},
                    "1.#1=61,00 | 1.#2=61,00 +0,00/+0,00 | 3.#3=62,00 +1,00/+1,00"}),
    [](const auto& info) { return std::string(info.param.name); });

// One driver's runs: the round each stands in and how it counts.
struct RoundCase {
    const char* name;
    int trainingRounds;
    // Round of driver 1's first run; any value other than 1 is stored as a driver entry, 1 being
    // left unset.
    int firstRound;
    std::vector<R> runs;  // all of driver 1
    // Each run shows as its round and state, joined by " | "; a re-run shows round 0 and the run
    // after it takes the round the re-run stood in.
    const char* rounds;   // "round state" per run
};

void PrintTo(const RoundCase& c, std::ostream* os) {
    *os << c.name;
}

class RoundTest : public ::testing::TestWithParam<RoundCase> {};

// Uses BestRun with the case's training rounds; only the rounds and states are compared, not the
// ranking.
TEST_P(RoundTest, RunsStandInTheirRounds) {
    const RoundCase& c = GetParam();
    EventData event;
    event.settings = Rule(BestRun, 2, 3, c.trainingRounds);
    if (c.firstRound != 1) {
        event.drivers[1] = {DriverStatus::None, c.firstRound};
    }
    const ResultList list = Compute(c.runs, event);
    ASSERT_EQ(list.participants.size(), 1u);
    QStringList rounds;
    for (const ScoredRun& run : list.participants[0].runs) {
        rounds.append(QStringLiteral("%1 %2").arg(run.round).arg(StateText(run.state)));
    }
    EXPECT_EQ(rounds.join(QStringLiteral(" | ")), QString::fromUtf8(c.rounds));
}

// In a_repeat_takes_the_round_of_the_rerun with two training rounds: 30,00 stands in round 1, the
// re-run 29,00 in round 0, 28,00 repeats round 2 and so is training, and only 31,00 in round 3 is
// scored.
INSTANTIATE_TEST_SUITE_P(
    Cases, RoundTest,
    ::testing::Values(RoundCase{"a_repeat_takes_the_round_of_the_rerun",
                                2,
                                1,
                                {{1, "030,00"}, {1, "029,00", RERUN}, {1, "028,00"}, {1, "031,00"}},
                                "1 Training | 0 Wiederholung | 2 Training | 3 gewertet"},
                      RoundCase{"a_rerun_of_a_scored_run_is_repeated_by_a_scored_one",
                                1,
                                1,
                                {{1, "030,00"}, {1, "029,00", RERUN}, {1, "028,00"}},
                                "1 Training | 0 Wiederholung | 2 gewertet"},
                      RoundCase{"a_late_entry_starts_after_the_training",
                                2,
                                3,
                                {{1, "030,00"}, {1, "029,00"}},
                                "3 gewertet | 4 gewertet"},
                      RoundCase{"a_late_entry_in_the_last_training_round",
                                2,
                                2,
                                {{1, "030,00"}, {1, "029,00"}},
                                "2 Training | 3 gewertet"},
                      RoundCase{"runs_without_time_or_not_started_take_their_round",
                                1,
                                1,
                                {{1, ""}, {1, "", DNS}, {1, "029,00"}},
                                "1 Training | 2 nicht gestartet | 3 gewertet"},
                      RoundCase{"a_chosen_status_outranks_the_round",
                                1,
                                1,
                                {{1, "030,00", SCORED}, {1, "029,00", TRAIN}},
                                "1 gewertet | 2 Training"}),
    [](const auto& info) { return std::string(info.param.name); });

// 000,1 is 100 ms and 000,2 is 200 ms plus one pylon at 3000 ms, giving 3200 for that run and 3300
// in all; TimeText keeps the protocol's one decimal and writes 3,3, while rawText keeps the cell
// as written.
TEST(Scoring, TimesKeepTheProtocolsDecimalsAndStayExact) {
    EventData event;
    event.settings = Rule(SumOfN);
    // Ten tenths that a binary fraction would not hold exactly.
    const ResultList list = Compute({{1, "000,1"}, {1, "000,2", A, 1}}, event);
    ASSERT_TRUE(list.participants[0].classified);
    EXPECT_EQ(list.participants[0].totalMs, 3300);
    EXPECT_EQ(TimeText(list.participants[0].totalMs, list.participants[0].decimals), "3,3");
    EXPECT_EQ(list.participants[0].runs[1].rawText, "000,2");
    EXPECT_EQ(list.participants[0].runs[1].resultMs, 3200);
}

// Participant 5 is named P5 from the protocol; merging C into B gives one class titled B + C, and
// here the classes come as A, then B + C, then the one for participants without class. The overall
// list ranks everyone regardless of class.
TEST(Scoring, ClassesMergeAndParticipantsWithoutClassRankApart) {
    EventData event;
    event.settings = Rule(BestRun);
    event.participants[1] = {"Anna", "A", "Golf", "MSC"};
    event.participants[2] = {"Ben", "B", "", ""};
    event.participants[3] = {"Cleo", "C", "", ""};
    event.participants[4] = {"Dora", "A", "", ""};
    // 5 is in no list: taken from the protocol, without class.
    event.mergedInto["C"] = "B";
    const ResultList list =
        Compute({{1, "030,00"}, {2, "029,00"}, {3, "028,00"}, {4, "031,00"}, {5, "027,00"}}, event);

    EXPECT_EQ(Summary(list.overall, list),
              "1.#5=27,00 | 2.#3=28,00 +1,00/+1,00 | 3.#2=29,00 +2,00/+1,00 | "
              "4.#1=30,00 +3,00/+1,00 | 5.#4=31,00 +4,00/+1,00");
    ASSERT_EQ(list.classes.size(), 3u);
    EXPECT_EQ(list.classes[0].title, "A");
    EXPECT_EQ(Summary(list.classes[0], list), "1.#1=30,00 | 2.#4=31,00 +1,00/+1,00");
    EXPECT_EQ(list.classes[1].title, "B + C");
    EXPECT_EQ(Summary(list.classes[1], list), "1.#3=28,00 | 2.#2=29,00 +1,00/+1,00");
    EXPECT_EQ(list.classes[2].title, "ohne Klasse");
    EXPECT_EQ(Summary(list.classes[2], list), "1.#5=27,00");
    EXPECT_EQ(list.participants[4].info.name, "P5");
}

// Anna's first run is 30,00 plus one pylon at 3,00, shown as 33,00 with the raw cell and penalty
// in brackets; with 31,50 her total is 64,50. Driver 3's 29 + 36 = 65,00 is +0,50 behind, and
// driver 2, whose second run did not finish, has no rank, the class text ohne Klasse and the
// reason in the total column.
TEST(ResultText, RowsShowRawTimePenaltyGapsAndTheReason) {
    EventData event;
    event.settings = Rule(SumOfN);
    event.participants[1] = {"Anna", "A", "Golf", "MSC"};
    const ResultList list = Compute({{1, "030,00", A, 1},
                                     {1, "031,50"},
                                     {2, "030,00"},
                                     {2, "", DNF},
                                     {3, "029,00"},
                                     {3, "036,00"}},
                                    event);
    const auto rows = ResultRows(list.overall, list);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], (QStringList{"1.", "1", "Anna", "A", "Golf", "MSC",
                                    "L1 33,00 (030,00 + 3,00)* | L2 31,50*", "64,50", "", ""}));
    EXPECT_EQ(rows[1][7], "65,00");
    EXPECT_EQ(rows[1][8], "+0,50");
    EXPECT_EQ(rows[2][0], "");
    EXPECT_EQ(rows[2][3], "ohne Klasse");
    EXPECT_EQ(rows[2][6], "L1 30,00 | L2 nicht beendet");
    EXPECT_EQ(rows[2][7], "nicht gewertet: Lauf 2 nicht beendet");
}

// The pylon penalty is shown with three decimals, 2,500 s, the untouched gate penalty as 15 s, and
// the date as day.month.year.
TEST(ResultText, SettingsLineNamesRulePenaltiesAndDate) {
    EventSettings s = Rule(BestNOfM, 2, 3, 1);
    s.pylonMs = 2500;
    EXPECT_EQ(SettingsLine(s, QDate(2026, 12, 13)),
              "Wertung: Beste 2 aus 3 · Pylone 2,500 s · Tor 15 s · Trainingsläufe 1 · "
              "Datum 13.12.2026");
}

}  // namespace
