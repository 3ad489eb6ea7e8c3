/*
 * Table test for LineEdges. From the status words before and after a look, optional transition
 * counters per line and an event mask, it builds CommCompletion records, each stamped with the
 * given tick. Lines whose changes show between the two words are merged into one completion
 * carrying the final word. Transitions the words cannot show, such as a pulse that returned to its
 * start, add further completions.
 */
#include "platform/serial/lineedges.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

struct EdgeCase {
    const char* name;
    std::uint32_t before, after;
    std::optional<LineTransitions> counted;
    std::uint32_t mask;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> edges;  // event, status after it
};

class Edges : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(Edges, OneCompletionPerTransitionWithTheStatusAfterIt) {
    const auto out =
        LineEdges(GetParam().before, GetParam().after, GetParam().counted, GetParam().mask, 777);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> got;
    for (const CommCompletion& c : out) {
        got.emplace_back(c.events, c.modemStatus);
        EXPECT_EQ(c.tick, 777u);
    }
    EXPECT_EQ(got, GetParam().edges);
}

// Throughout the table, EV_CTS goes with status bit 0x10 and EV_DSR with 0x20.
constexpr std::uint32_t kMask = EV_CTS | EV_DSR;

// Worked cases follow. A CTS pulse counted 2, beside a DSR edge from 0 to 0x20, reports both lines
// at 0x30, then CTS again at 0x20. The unwatched bit 0x40 raises no event but stays in the word
// (0x50). 1001 CTS transitions are cut to 15 alternating completions that end on the after word
// 0x10. Equal words with zero counters give no completions.
INSTANTIATE_TEST_SUITE_P(
    LineEdges, Edges,
    ::testing::Values(
        EdgeCase{"OneLineOn", 0, 0x10, LineTransitions{1, 0, 0, 0}, kMask, {{EV_CTS, 0x10}}},
        // A beam break that was over while the worker was busy.
        EdgeCase{"PulseSeenOnlyByTheCounters",
                 0,
                 0,
                 LineTransitions{2, 0, 0, 0},
                 kMask,
                 {{EV_CTS, 0x10}, {EV_CTS, 0x00}}},
        // Lines that changed in one look come together with the final word:
        // no status between them is made up (it would be a trigger of its own).
        EdgeCase{"BothLinesInOneCompletion",
                 0,
                 0x30,
                 LineTransitions{1, 1, 0, 0},
                 kMask,
                 {{EV_CTS | EV_DSR, 0x30}}},
        EdgeCase{"WithoutCountersTheBitsDecide",
                 0x10,
                 0x20,
                 std::nullopt,
                 kMask,
                 {{EV_CTS | EV_DSR, 0x20}}},
        EdgeCase{"APulseBesideAnEdgeAddsItsSecondTransition",
                 0,
                 0x20,
                 LineTransitions{2, 1, 0, 0},
                 kMask,
                 {{EV_CTS | EV_DSR, 0x30}, {EV_CTS, 0x20}}},
        // Counters read a moment before the lines: the lines win.
        EdgeCase{"CountersBehindTheLines",
                 0,
                 0x10,
                 LineTransitions{0, 0, 0, 0},
                 kMask,
                 {{EV_CTS, 0x10}}},
        EdgeCase{"UnwatchedLineChangesTheWordSilently",
                 0,
                 0x50,
                 LineTransitions{1, 0, 1, 0},
                 kMask,
                 {{EV_CTS, 0x50}}},
        EdgeCase{"BouncingIsCappedKeepingTheEnd",
                 0,
                 0x10,
                 LineTransitions{1001, 0, 0, 0},
                 EV_CTS,
                 {{EV_CTS, 0x10},
                  {EV_CTS, 0},
                  {EV_CTS, 0x10},
                  {EV_CTS, 0},
                  {EV_CTS, 0x10},
                  {EV_CTS, 0},
                  {EV_CTS, 0x10},
                  {EV_CTS, 0},
                  {EV_CTS, 0x10},
                  {EV_CTS, 0},
                  {EV_CTS, 0x10},
                  {EV_CTS, 0},
                  {EV_CTS, 0x10},
                  {EV_CTS, 0},
                  {EV_CTS, 0x10}}},
        EdgeCase{"NothingChanged", 0x30, 0x30, LineTransitions{0, 0, 0, 0}, kMask, {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
