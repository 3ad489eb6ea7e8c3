// The rows of a crashed session before they go back into the protocol: an
// open run is closed, and the highest start number is found.
#include "protocol/restoredrows.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

// Builds a three-cell row from UTF-8 literals; cells not given are empty strings, so R("-") is a
// separator with two empty cells.
ProtocolRow R(const char* a, const char* b = "", const char* c = "") {
    return {QString::fromUtf8(a), QString::fromUtf8(b), QString::fromUtf8(c)};
}

// An input row list and the list expected after CloseOpenRun has changed it in place; name labels
// the instance.
struct CloseCase {
    const char* name;
    std::vector<ProtocolRow> rows;
    std::vector<ProtocolRow> closed;
};

void PrintTo(const CloseCase& c, std::ostream* os) {
    *os << c.name;
}

class CloseOpenRunCase : public ::testing::TestWithParam<CloseCase> {};

// The rows are copied because CloseOpenRun changes its argument in place.
TEST_P(CloseOpenRunCase, ClosesOnlyARunWithoutItsSeparator) {
    std::vector<ProtocolRow> rows = GetParam().rows;
    CloseOpenRun(rows);
    EXPECT_EQ(rows, GetParam().closed);
}

// One complete run, closed by its "-" row, used as a prefix so each case shows that only the run
// after it is touched.
const std::vector<ProtocolRow> kDone{R(" Nr.:", "3", "Ida"), R("Start:", "9:00.00"),
                                     R("Stopp:", "012,00", "30,0"), R("-")};

// Takes a by value, appends b and returns the result, so Plus(kDone, {x}) is kDone's four rows
// followed by x.
std::vector<ProtocolRow> Plus(std::vector<ProtocolRow> a, const std::vector<ProtocolRow>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A "-" is appended after an open run whether it was timing or already stopped, and inserted
// before a trailing all-empty row so that row stays last. Rows with no " Nr.:" row, an empty list
// and a run already ended by a "-" cell with blanks beside it are left unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, CloseOpenRunCase,
    ::testing::Values(
        CloseCase{
            "Timing", Plus(kDone, {R(" Nr.:", "4"), R("Start:", "9:01.00"), R("0,50", "003,10")}),
            Plus(kDone, {R(" Nr.:", "4"), R("Start:", "9:01.00"), R("0,50", "003,10"), R("-")})},
        CloseCase{"StoppedNotReset",
                  {R(" Nr.:", "4"), R("Start:", "9:01.00"), R("Stopp:", "5,00")},
                  {R(" Nr.:", "4"), R("Start:", "9:01.00"), R("Stopp:", "5,00"), R("-")}},
        CloseCase{"ClosedStaysAsItIs", kDone, kDone},
        // The empty slot the next append fills stays last.
        CloseCase{"BeforeATrailingEmptyRow",
                  {R(" Nr.:", "4"), R("Start:", "9:01.00"), R("")},
                  {R(" Nr.:", "4"), R("Start:", "9:01.00"), R("-"), R("")}},
        // Rows of a loaded file without runs are no run to close.
        CloseCase{"NoRunAtAll", {R("a", "b"), R("c")}, {R("a", "b"), R("c")}},
        CloseCase{"Nothing", {}, {}},
        // A cell "-" of a loaded tab file has blanks beside it: still a separator.
        CloseCase{"LoadedSeparator",
                  {R(" Nr.:", "4"), R("-", " ", " ")},
                  {R(" Nr.:", "4"), R("-", " ", " ")}}),
    [](const auto& info) { return std::string(info.param.name); });

// Only " Nr.:" rows count, with blanks around the number allowed: " 40 " beats 12 and 7, the 99s
// of a non-participant row are ignored, and a name in the number cell gives nullopt.
TEST(HighestStartNumber, TakesTheParticipantRowsNumbersOnly) {
    EXPECT_EQ(HighestStartNumber({}), std::nullopt);
    EXPECT_EQ(HighestStartNumber({R("Start:", "99"), R(" Nr.:", "Anna")}), std::nullopt);
    EXPECT_EQ(HighestStartNumber({R(" Nr.:", "12", "Udo"), R("99", "99", "99"),
                                  R(" Nr.:", " 40 ", "Eva"), R(" Nr.:", "7")}),
              40);
}

// runs holds the expected (number, name) pairs in order; lastCutOff says whether the last run was
// cut off.
struct RunsCase {
    const char* name;
    std::vector<ProtocolRow> rows;
    std::vector<std::pair<int, const char*>> runs;
    bool lastCutOff;
};

void PrintTo(const RunsCase& c, std::ostream* os) {
    *os << c.name;
}

class RunsOfCase : public ::testing::TestWithParam<RunsCase> {};

// Which driver the name box goes back to after a restore.
TEST_P(RunsOfCase, FindsTheRunsAndWhetherTheLastWasCutOff) {
    // Turns the found runs into (number, QString) pairs so the whole list compares in one check.
    const RestoredRuns found = RunsOf(GetParam().rows);
    std::vector<std::pair<int, QString>> runs;
    for (const RestoredRun& r : found.runs) {
        runs.emplace_back(r.number, r.name);
    }
    std::vector<std::pair<int, QString>> expected;
    for (const auto& [n, name] : GetParam().runs) {
        expected.emplace_back(n, QString::fromUtf8(name));
    }
    EXPECT_EQ(runs, expected);
    EXPECT_EQ(found.lastCutOff, GetParam().lastCutOff);
}

// A run closed by "-" but with a lap row and no Stopp: row counts as cut off, while a run with
// Stopp: counts as finished. The run numbered "x" has no Stopp: row, yet it is dropped and
// lastCutOff stays false.
INSTANTIATE_TEST_SUITE_P(
    Cases, RunsOfCase,
    ::testing::Values(RunsCase{"CutOffWhileTiming",
                               Plus(kDone, {R(" Nr.:", "27", "Max Mustermann"),
                                            R("Start:", "9:01.00"), R("0,50", "003,10"), R("-")}),
                               {{3, "Ida"}, {27, "Max Mustermann"}},
                               true},
                      RunsCase{"StoppedIsFinished",
                               {R(" Nr.:", "4", "Eva"), R("Start:", "9:01.00"), R("Stopp:", "5,00"),
                                R("-")},
                               {{4, "Eva"}},
                               false},
                      RunsCase{"AllClosed", kDone, {{3, "Ida"}}, false},
                      // A number that does not read is no driver to go back to.
                      RunsCase{"UnreadableNumberLeftOut",
                               Plus(kDone, {R(" Nr.:", "x", "Udo"), R("Start:", "9:02.00")}),
                               {{3, "Ida"}},
                               false},
                      RunsCase{"NoRuns", {R("a", "b")}, {}, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
