/*
 * Table test for LineEdges, which turns three inputs into CommCompletion records: the modem status
 * word before and after a look, the optional per-line transition counters, and the event mask.
 * Here each transition becomes its own completion carrying the status word just after it. Every
 * record is stamped with the tick passed in.
 */
#include "platform/lineedges.h"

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

// Throughout the cases, EV_CTS goes with bit 0x10 of the status word and EV_DSR with bit 0x20.
constexpr std::uint32_t kMask = EV_CTS | EV_DSR;

// When both lines change, the report steps through an in-between word, for example 0 to 0x10 to
// 0x30. Without counters, 0x10 to 0x20 yields CTS off at 0x00, then DSR on at 0x20. 1001 counted
// transitions are cut to 15 alternating completions that still end on the after word 0x10. The
// unwatched bit 0x40 is left out of the reported word.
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
        EdgeCase{"BothLinesCtsFirst",
                 0,
                 0x30,
                 LineTransitions{1, 1, 0, 0},
                 kMask,
                 {{EV_CTS, 0x10}, {EV_DSR, 0x30}}},
        EdgeCase{"WithoutCountersTheBitsDecide",
                 0x10,
                 0x20,
                 std::nullopt,
                 kMask,
                 {{EV_CTS, 0x00}, {EV_DSR, 0x20}}},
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
                 {{EV_CTS, 0x10}}},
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
