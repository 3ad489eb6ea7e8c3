/*
 * Tests RunController through RecordingRunHost, which records the rows, panel values, controls,
 * focus, questions and lock requests a run produces. Free helpers for lap distance, speed and
 * participant name are checked with worked numbers. Fixture tests then press commands at chosen
 * ticks through PressIfEnabled. FakeTickSource supplies the tick of each command, and
 * FakeLocalClock fixes the wall time shown in the Start row.
 */
#include "timing/runcontroller.h"
#include "support/recordingrunhost.h"

#include <gtest/gtest.h>

#include <ostream>

#include <functional>
#include <vector>

namespace {

using RecordingHost = RecordingRunHost;

class RunTest : public ::testing::Test {
  protected:
    // run holds references to members declared before it, so they are already constructed when it
    // is.
    RunTest() : run(host, ticks, clock, settings) {}

    void Configure(int length, int laps, std::uint32_t wait = 5000) {
        settings.Length = length;
        settings.Laps = laps;
        settings.WaitStart = wait;
        run.ChooseKmFormat();
    }
    // Sets the tick before pressing so the command is stamped with it. The ASSERT fails the test
    // if the command is not enabled, but as a fatal assertion in a helper it only returns from At.
    void At(std::uint32_t tick, RunCommand command) {
        ticks.Set(tick);
        ASSERT_TRUE(run.PressIfEnabled(command));
    }

    RecordingHost host;
    platform::FakeTickSource ticks{1000};
    // Shown in the Start row as "9:05.07".
    platform::FakeLocalClock clock{QDateTime(QDate(2026, 5, 1), QTime(9, 5, 7))};
    TSettings settings;
    RunController run;
};

TEST(RunArithmetic, LapDistancesOfAHundredMetresInSixSections) {
    std::vector<std::int64_t> d;
    for (int n = 1; n <= 5; ++n) {
        d.push_back(LapDistanceTenths(100, 5, n));
    }
    EXPECT_EQ(d, (std::vector<std::int64_t>{167, 333, 500, 667, 833}));
}

// All results match tenths * 360000 / ms: 167 * 360000 / 2000 = 30060, that is 16.7 m in 2 s =
// 30.06 km/h. In the third case the product is 1.8e12, far beyond 32 bits.
TEST(RunArithmetic, SpeedsAreAveragesInThousandthsOfAKmPerHour) {
    EXPECT_EQ(SpeedThousandths(167, 2000), 30060);
    EXPECT_EQ(SpeedThousandths(1000, 10000), 36000);
    EXPECT_EQ(SpeedThousandths(5000000, 3600000), 500000);  // 500 km in an hour, no overflow
    EXPECT_EQ(SpeedThousandths(1000, 0), 0);                // no time measured: 0, no crash
    // 1.8e12 / 1 does not fit an int32, so the largest int32 is returned.
    EXPECT_EQ(SpeedThousandths(5000000, 1), 2147483647);    // clamped to 32 bits
}

TEST(RunArithmetic, DistanceRoundsHalfToEven) {
    // 5 m in 4 sections: 12.5 tenths -> 12; 37.5 -> 38.
    EXPECT_EQ(LapDistanceTenths(5, 3, 1), 12);
    EXPECT_EQ(LapDistanceTenths(5, 3, 3), 38);
}

TEST(RunArithmetic, ParticipantNameRule) {
    // Rule: a leading number and the whitespace after it are dropped, trailing whitespace is
    // trimmed, and a name without a number is kept as it is.
    EXPECT_EQ(ParticipantName(QStringLiteral("12 Anna")), "Anna");
    EXPECT_EQ(ParticipantName(QStringLiteral("12\tAnna Berg ")), "Anna Berg");
    EXPECT_EQ(ParticipantName(QStringLiteral("Anna")), "Anna");
    // The control character right after the number and the trailing \r both vanish.
    EXPECT_EQ(ParticipantName(QStringLiteral("12  \x01"
                                             "Anna\r")),
              "Anna");
    // Control characters inside the name would split its row in a saved
    // protocol file; each run of them becomes one space.
    EXPECT_EQ(ParticipantName(QStringLiteral("7\tMax\tMuster")), "Max Muster");
    EXPECT_EQ(ParticipantName(QStringLiteral("7\tMax\r\nMuster\x7f")), "Max Muster");
    // \x01\x1a\x7f is one run and becomes one space, \x7f counting as a control character. The
    // ordinary double space in "B  C" is kept.
    EXPECT_EQ(ParticipantName(QStringLiteral("7\tA\x01\x1a\x7f"
                                             "B  C")),
              "A B  C");
}

struct LapsCase {
    const char* name;
    int laps;
    std::vector<QString> captionsAfterLaps;  // caption after START, then after each LAP
};

// Shown in test listings by its name rather than as raw bytes.
inline void PrintTo(const LapsCase& c, std::ostream* os) {
    *os << c.name;
}

// Combines the RunTest helpers with a parameter, so each LapsCase gets Configure and At.
class RunWithLaps : public RunTest, public ::testing::WithParamInterface<LapsCase> {};

TEST_P(RunWithLaps, CaptionsStatesAndRows) {
    const LapsCase& c = GetParam();
    Configure(100, c.laps);
    At(1000, RunCommand::Start);
    EXPECT_EQ(run.State(), c.laps > 0 ? RunState::Lapping : RunState::FinalLeg);
    EXPECT_EQ(host.focus, c.laps > 0 ? FocusTarget::Lap : FocusTarget::Stop);
    EXPECT_FALSE(host.controls.cfgEnabled);
    EXPECT_FALSE(host.controls.participantEnabled);
    EXPECT_FALSE(host.controls.deleteRowEnabled);
    std::vector<QString> captions{host.controls.lap.caption};
    for (int n = 1; n <= c.laps; ++n) {
        EXPECT_FALSE(run.IsEnabled(RunCommand::Stop)) << "STOP only after the last LAP";
        // Each LAP comes 1000 ticks after the last, starting from START at 1000.
        At(1000 + n * 1000, RunCommand::Lap);
        captions.push_back(host.controls.lap.caption);
    }
    EXPECT_EQ(captions, c.captionsAfterLaps);
    EXPECT_EQ(run.State(), RunState::FinalLeg);
    EXPECT_EQ(host.focus, FocusTarget::Stop);
    EXPECT_EQ(host.controls.stop.face, Face::Red);
    At(20000, RunCommand::Stop);
    EXPECT_EQ(run.State(), RunState::Stopped);
    // Participant row, Start row, one row per lap and the Stop row.
    EXPECT_EQ(static_cast<int>(host.rows.size()), c.laps + 3);
    EXPECT_EQ(host.topRow, 1);  // the participant row of the finished run
    EXPECT_EQ(host.focus, FocusTarget::Reset);
    EXPECT_TRUE(host.controls.cfgEnabled);
    EXPECT_FALSE(host.controls.clockRunning);
}

// The caption counts the remaining laps down, from "&LAP 5" to "&LAP 1", then shows "&LAP". With
// no laps it is "LAP" without the & marker.
INSTANTIATE_TEST_SUITE_P(
    Laps, RunWithLaps,
    ::testing::Values(LapsCase{"None", 0, {"LAP"}}, LapsCase{"One", 1, {"LAP", "&LAP"}},
                      LapsCase{
                          "Five", 5, {"&LAP 5", "&LAP 4", "&LAP 3", "&LAP 2", "&LAP 1", "&LAP"}}),
    [](const auto& info) { return std::string(info.param.name); });

// With one lap the lap row is at 100 / 2 = 50 m after 2 s, giving 25 m/s = 90,0 km/h. The stop
// covers 100 m in 10 s, giving 36 km/h. Times and speeds are written with a decimal comma.
TEST_F(RunTest, ProtocolRowsOfAWholeRun) {
    Configure(100, 1);
    At(1000, RunCommand::Start);
    At(3000, RunCommand::Lap);
    At(11000, RunCommand::Stop);
    ASSERT_EQ(host.rows.size(), 4u);
    EXPECT_EQ(host.rows[0].c0, " Nr.:");
    EXPECT_EQ(host.rows[0].c1, "7");
    EXPECT_EQ(host.rows[0].c2, "Anna");
    EXPECT_EQ(host.rows[1].c0, "Start:");
    EXPECT_EQ(host.rows[1].c1, "9:05.07");
    EXPECT_EQ(host.rows[1].c2, "");
    EXPECT_EQ(host.rows[2].c0, "50 m");
    EXPECT_EQ(host.rows[2].c1, "  2,00");
    EXPECT_EQ(host.rows[2].c2, "90,0");
    EXPECT_EQ(host.rows[3].c0, "Stopp:");
    EXPECT_EQ(host.rows[3].c1, " 10,00");
    EXPECT_EQ(host.rows[3].c2, "    36");
    EXPECT_EQ(host.time, 10000);
    EXPECT_EQ(host.speed, 36000);
}

// The first of 6 sections is 16.7 m, shown as "17 m". The speed 30060 is shown as "30,1".
TEST_F(RunTest, LapSpeedOnThePanelOfTheWorkedExample) {
    Configure(100, 5);
    At(1000, RunCommand::Start);
    At(3000, RunCommand::Lap);
    EXPECT_EQ(host.speed, 30060);
    EXPECT_EQ(host.rows.back().c0, "17 m");
    EXPECT_EQ(host.rows.back().c2, "30,1");
}

// Elapsed ticks use unsigned subtraction modulo 2^32: 0 - 0xFFFFF000 = 0x1000 = 4096 ms. The stop
// tick itself also wraps past zero.
TEST_F(RunTest, RunAcrossTheTickWrap) {
    Configure(100, 0);
    At(0xFFFFF000u, RunCommand::Start);
    ticks.Set(0x00000000u);
    run.ClockTimer();
    EXPECT_EQ(host.time, 0x1000);
    At(0xFFFFF000u + 10000u, RunCommand::Stop);
    EXPECT_EQ(host.rows.back().c1, " 10,00");
    EXPECT_EQ(host.speed, 36000);
}

// Zero elapsed time gives speed 0, as SpeedThousandths(…, 0) does.
TEST_F(RunTest, StopInTheTickOfStartLogsSpeedZero) {
    Configure(100, 0);
    At(5000, RunCommand::Start);
    At(5000, RunCommand::Stop);
    EXPECT_EQ(host.rows.back().c1, "  0,00");
    EXPECT_EQ(host.rows.back().c2, "     0");
}

// RESET while running asks "Reset ?"; a no answer keeps the run and its two rows. A yes adds a "-"
// row, restores the start controls and asks the host for the next participant once.
TEST_F(RunTest, ResetDuringARunAsksAndNoKeepsTheRun) {
    Configure(100, 5);
    At(1000, RunCommand::Start);
    host.answer = false;
    At(2000, RunCommand::Reset);
    EXPECT_EQ(host.questions, std::vector<QString>{"Reset ?"});
    EXPECT_EQ(run.State(), RunState::Lapping);
    EXPECT_EQ(host.rows.size(), 2u);

    host.answer = true;
    At(2500, RunCommand::Reset);
    EXPECT_EQ(run.State(), RunState::Ready);
    ASSERT_EQ(host.rows.size(), 3u);
    EXPECT_EQ(host.rows.back().c0, "-");
    EXPECT_EQ(host.controls.lap.caption, "&LAP");
    EXPECT_TRUE(host.controls.start.enabled);
    EXPECT_EQ(host.controls.start.face, Face::Green);
    EXPECT_TRUE(host.controls.deleteRowEnabled);
    EXPECT_EQ(host.nextParticipantCalls, 1);
    EXPECT_EQ(host.time, 0);
    EXPECT_EQ(host.speed, 0);
    EXPECT_EQ(host.focus, FocusTarget::Start);
}

TEST_F(RunTest, ResetAfterStopAsksNothing) {
    Configure(100, 0);
    At(1000, RunCommand::Start);
    At(2000, RunCommand::Stop);
    At(3000, RunCommand::Reset);
    EXPECT_TRUE(host.questions.empty());
    EXPECT_EQ(run.State(), RunState::Ready);
}

// Each entry is the arm argument of a lock request. With a lock time, START and LAP send true and
// STOP sends false. Without one, only RESET sends a request.
TEST_F(RunTest, BarrierLocksFollowTheLockTime) {
    Configure(100, 1, 5000);
    At(1000, RunCommand::Start);
    At(7000, RunCommand::Lap);
    At(9000, RunCommand::Stop);
    EXPECT_EQ(host.locks, (std::vector<bool>{true, true, false}));
    host.locks.clear();
    Configure(100, 1, 0);
    At(10000, RunCommand::Reset);
    At(11000, RunCommand::Start);
    At(12000, RunCommand::Lap);
    EXPECT_EQ(host.locks, (std::vector<bool>{false}));  // only RESET locks without a lock time
}

// Before START only Start is enabled, so the other commands are refused and no row is written.
TEST_F(RunTest, UnavailableCommandsAreNotReachable) {
    EXPECT_FALSE(run.PressIfEnabled(RunCommand::Lap));
    EXPECT_FALSE(run.PressIfEnabled(RunCommand::Stop));
    EXPECT_FALSE(run.PressIfEnabled(RunCommand::Reset));
    EXPECT_TRUE(host.rows.empty());
}

// duringMessages runs while LAP lets the window repaint. PressIfEnabled(Stop) is refused there
// because LAP is still in progress. Press(Stop, 4500) runs after the LAP row and keeps its own
// tick: 4500 - 1000 = 3,50 s.
TEST_F(RunTest, CommandDuringARepaintRunsAfterwardsWithItsOwnTick) {
    Configure(100, 1, 0);
    At(1000, RunCommand::Start);
    // While the LAP lets the window repaint, the operator presses LAP again
    // and a moment later STOP: the LAP row comes first, the STOP keeps its time.
    host.duringMessages = [this] {
        // Cleared first so the hook runs only during the first repaint.
        host.duringMessages = nullptr;
        ticks.Set(4000);
        run.PressIfEnabled(RunCommand::Stop);  // not yet enabled: not reachable
        run.Press(RunCommand::Stop, 4500u);    // a barrier edge that arrived meanwhile
    };
    At(3000, RunCommand::Lap);
    ASSERT_EQ(host.rows.size(), 4u);
    EXPECT_EQ(host.rows[2].c1, "  2,00");
    EXPECT_EQ(host.rows[3].c0, "Stopp:");
    EXPECT_EQ(host.rows[3].c1, "  3,50");
}

// The rows are cleared after START, so the participant row index must be clamped to the rows that
// are left.
TEST_F(RunTest, TopRowIsClampedWhenTheProtocolShrankDuringTheRun) {
    Configure(100, 5);
    At(1000, RunCommand::Start);
    host.rows.clear();  // protocol cleared while the run goes on
    for (int n = 1; n <= 5; ++n) {
        At(1000 + n * 1000, RunCommand::Lap);
    }
    At(9000, RunCommand::Stop);
    EXPECT_EQ(host.topRow, 1);
}

// Laps -1 acts as no laps, so START goes to FinalLeg. A negative length leads to speed 0 and the
// usual three rows.
TEST_F(RunTest, HandEditedSettingsDoNotBreakTheArithmetic) {
    settings.Laps = -1;
    settings.Length = -50;
    run.ChooseKmFormat();
    At(1000, RunCommand::Start);
    EXPECT_EQ(run.State(), RunState::FinalLeg);
    At(2000, RunCommand::Stop);
    EXPECT_EQ(host.speed, 0);
    EXPECT_EQ(host.rows.size(), 3u);
}

}  // namespace
