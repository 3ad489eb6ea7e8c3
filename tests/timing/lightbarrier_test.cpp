/*
 * Tests the light barrier that turns serial line status reports into run commands. A parameterized
 * suite checks which status words count as triggers under each polarity setting. Fixture tests
 * check the lock state, the manual toggle, the lock timer's expiry and the indicator callbacks
 * across opening, closing and losing the port. A last group wires the barrier to a real
 * RunController through RunControllerTarget, checking which triggers a lock time drops.
 * FakeLockTimer only moves when Advance is called, so each test chooses exactly when a lock time
 * ends.
 */
#include "timing/lightbarrier.h"
#include "timing/formatting.h"
#include "timing/locktimer.h"

#include <QCoreApplication>

#include "support/recordingrunhost.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Bits of the status word passed to ComPortDSR; tests OR them together to report both lines on at
// once.
constexpr std::uint32_t CTS = 0x10;
constexpr std::uint32_t DSR = 0x20;

// Records the presses; the enabled commands are set by the test.
class RecordingTarget final : public ITriggerTarget {
  public:
    // The order of the enabled list does not matter. With Reset, Lap and Stop enabled, the first
    // fixture test expects Stop, so the barrier's own order of asking decides which command is
    // pressed.
    bool IsEnabled(RunCommand c) const override {
        return std::find(enabled.begin(), enabled.end(), c) != enabled.end();
    }
    // Keeps the tick exactly as the barrier passed it; an empty optional means the press came
    // without an edge tick, as the RESET case expects.
    void Press(RunCommand c, std::optional<std::uint32_t> tick) override {
        presses.push_back({c, tick});
    }
    // Defaults to Start only, so a test that never sets enabled gets Start pressed on its first
    // trigger.
    std::vector<RunCommand> enabled{RunCommand::Start};
    std::vector<std::pair<RunCommand, std::optional<std::uint32_t>>> presses;
};

// ---- the edge filter ------------------------------------------------------

struct FilterCase {
    const char* name;
    std::int32_t alg;
    std::vector<std::uint32_t> statuses;
    // One entry per status; the loop indexes both vectors by i, so their lengths must match.
    std::vector<bool> triggers;  // one per status
};

class EdgeFilter : public ::testing::TestWithParam<FilterCase> {};

TEST_P(EdgeFilter, TriggersOnTheChangesThePolarityAsksFor) {
    TSettings settings;
    settings.Alg = GetParam().alg;
    FakeLockTimer timer;
    RecordingTarget target;
    target.enabled = {RunCommand::Lap};
    LightBarrier barrier(settings, timer, target);
    // A new barrier starts locked and a locked barrier presses nothing, so it is freed before any
    // report is fed in.
    barrier.FreeBarrier();
    for (std::size_t i = 0; i < GetParam().statuses.size(); ++i) {
        // A report counts as a trigger exactly when the number of presses grew while it was
        // handled.
        const std::size_t before = target.presses.size();
        barrier.ComPortDSR(GetParam().statuses[i]);
        EXPECT_EQ(target.presses.size() > before, GetParam().triggers[i]) << "report " << i;
    }
}

// Traces: under Alg 0, 0 gives nothing, CTS triggers, CTS|DSR and then DSR each change the word
// with a line on and trigger, and the final 0 does not. Under Alg 1, every 0 triggers and every
// report with a line on does not. The very first report has no earlier word to equal, so a 0 under
// Alg 1 passes at once.
INSTANTIATE_TEST_SUITE_P(
    LightBarrier, EdgeFilter,
    ::testing::Values(
        FilterCase{
            "Alg0EitherLineOn", 0, {0, CTS, CTS | DSR, DSR, 0}, {false, true, true, true, false}},
        FilterCase{"Alg1BothLinesOff",
                   1,
                   {0, CTS, 0, DSR, CTS | DSR, 0},
                   {true, false, true, false, false, true}},
        FilterCase{"OtherAlgNever", 2, {0, CTS, 0, DSR}, {false, false, false, false}},
        FilterCase{"RepeatCountsOnce", 0, {CTS, CTS, CTS}, {true, false, false}},
        // The whole word is compared: a ring change with CTS on is a new report.
        FilterCase{"RingBitMakesANewReport", 0, {CTS, CTS | 0x40}, {true, true}},
        FilterCase{"FirstReportAfterStartPasses", 1, {0}, {true}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- dispatch and lock state ----------------------------------------------

class BarrierTest : public ::testing::Test {
  protected:
    // Port 1 matters because, as the manual toggle test shows, the barrier cannot be freed while
    // Port is 0. shown logs every lock state the barrier reports.
    BarrierTest() {
        settings.Port = 1;
        barrier.OnBarrierChange = [this](LightBarrier&, bool locked) { shown.push_back(locked); };
        barrier.ApplyLockTime();
        barrier.ComPortOpen();
    }
    TSettings settings;
    FakeLockTimer timer;
    RecordingTarget target;
    LightBarrier barrier{settings, timer, target};
    std::vector<bool> shown;
};

TEST_F(BarrierTest, LockedAtStartUntilFreedThenPressesTheFirstEnabledCommandWithTheEdgeTick) {
    EXPECT_TRUE(barrier.Locked());
    // Ignored because the barrier is still locked at start.
    barrier.ComPortDSR(CTS, 1234);
    EXPECT_TRUE(target.presses.empty());

    barrier.LedSignalClick();
    EXPECT_FALSE(barrier.Locked());
    target.enabled = {RunCommand::Reset, RunCommand::Lap, RunCommand::Stop};
    // The 0 report comes first so that the CTS at 1400 is a change of the word and counts as an
    // edge.
    barrier.ComPortDSR(0, 1300);
    barrier.ComPortDSR(CTS, 1400);
    ASSERT_EQ(target.presses.size(), 1u);
    EXPECT_EQ(target.presses[0],
              std::make_pair(RunCommand::Stop, std::optional<std::uint32_t>(1400)));

    target.enabled = {RunCommand::Reset};
    barrier.ComPortDSR(0, 1500);
    barrier.ComPortDSR(DSR, 1600);
    // RESET is pressed without a tick even though the edge came at 1600.
    EXPECT_EQ(target.presses.back(),
              std::make_pair(RunCommand::Reset, std::optional<std::uint32_t>()));
    // Only the freeing is reported. The initial locked state is not reported, and presses on a
    // RecordingTarget never lock the barrier.
    EXPECT_EQ(shown, (std::vector<bool>{false}));
}

// Two clicks free and then lock again. A lock made by hand leaves the timer off, and with Port 0 a
// further click cannot free the barrier.
TEST_F(BarrierTest, ManualToggleLocksWithoutArmingAndNeedsAPortToFree) {
    barrier.LedSignalClick();
    barrier.LedSignalClick();
    EXPECT_TRUE(barrier.Locked());
    EXPECT_FALSE(timer.Enabled());
    settings.Port = 0;
    barrier.LedSignalClick();
    EXPECT_TRUE(barrier.Locked());
    EXPECT_EQ(BarrierCaption(true), QStringLiteral("Gesperrt"));
    EXPECT_EQ(BarrierCaption(false), QStringLiteral("Frei"));
}

// LockBarrier(true) arms the timer; 5000 ms is enough for the lock time the fixture applied to run
// out. After ComPortClose the expiry still switches the timer off but leaves the barrier locked.
TEST_F(BarrierTest, ExpiryFreesOnlyWithThePortOpenAndSwitchesTheTimerOff) {
    barrier.LockBarrier(true);
    timer.Advance(5000);
    EXPECT_FALSE(barrier.Locked());
    EXPECT_FALSE(timer.Enabled());
    EXPECT_EQ(timer.Firings(), 1);

    barrier.LockBarrier(true);
    barrier.ComPortClose();
    timer.Advance(5000);
    EXPECT_TRUE(barrier.Locked());
    EXPECT_FALSE(timer.Enabled());
}

TEST_F(BarrierTest, OpenAndCloseShowAndHideTheIndicatorsButKeepTheState) {
    std::vector<bool> visible;
    barrier.OnIndicators = [&](LightBarrier&, bool v) { visible.push_back(v); };
    // FreeBarrier does not call OnIndicators: visible ends up holding only the close and open
    // entries.
    barrier.FreeBarrier();
    barrier.ComPortClose();
    barrier.ComPortOpen();
    EXPECT_EQ(visible, (std::vector<bool>{false, true}));
    EXPECT_FALSE(barrier.Locked());
}

// A lost port: the indicators stay (showing "Getrennt" in the window), F12
// changes nothing, a running lock time still ends, and the port's return
// shows the state the run has reached.
TEST_F(BarrierTest, ALostPortKeepsTheIndicatorsAndTheLockStateForItsReturn) {
    std::vector<bool> visible;
    barrier.OnIndicators = [&](LightBarrier&, bool v) { visible.push_back(v); };
    barrier.FreeBarrier();
    target.enabled = {RunCommand::Start};
    barrier.ComPortDSR(CTS, 100);  // START locks for the lock time
    // Locked by hand because a RecordingTarget does not request a lock on a press the way the run
    // core does.
    barrier.LockBarrier(true);

    barrier.ComPortLost();
    EXPECT_TRUE(barrier.Lost());
    EXPECT_TRUE(barrier.IndicatorsVisible());
    barrier.LedSignalClick();
    EXPECT_TRUE(barrier.Locked()) << "F12 does nothing while the barrier is gone";
    timer.Advance(5000);
    EXPECT_FALSE(barrier.Locked()) << "the lock time ends as usual";

    barrier.ComPortOpen();
    EXPECT_FALSE(barrier.Lost());
    target.enabled = {RunCommand::Lap};
    // The last report before the loss was CTS, so a 0 first is needed to make the next CTS a new
    // edge.
    barrier.ComPortDSR(0, 6000);
    barrier.ComPortDSR(CTS, 6100);
    EXPECT_EQ(target.presses.back(),
              std::make_pair(RunCommand::Lap, std::optional<std::uint32_t>(6100)))
        << "the next edge takes the next command without F12";
    // One true from ComPortLost and one from ComPortOpen; the indicators were never hidden while
    // lost.
    EXPECT_EQ(visible, (std::vector<bool>{true, true}));

    barrier.ComPortLost();
    barrier.ComPortClose();  // "Keine" chosen while lost
    EXPECT_FALSE(barrier.Lost());
    EXPECT_FALSE(barrier.IndicatorsVisible());
    EXPECT_EQ(LostBarrierCaption(), QStringLiteral("Getrennt"));
}

// ---- the lock timer's toolkit semantics -------------------------------------

TEST(LockTimer, FiresOncePerArmingAndIsNotRestartedByEnablingAgain) {
    FakeLockTimer timer;
    int fired = 0;
    // The handler switches the timer off, as the barrier's expiry does, so each arming fires at
    // most once.
    timer.OnTimer = [&](ILockTimer& t) {
        ++fired;
        t.SetEnabled(false);
    };
    timer.SetInterval(5000);
    timer.SetEnabled(true);
    timer.Advance(2000);
    timer.SetEnabled(true);  // a LAP 2 s after START does not extend the lock
    timer.Advance(3000);
    EXPECT_EQ(fired, 1);
    // No second firing: the handler left the timer disabled.
    timer.Advance(10000);
    EXPECT_EQ(fired, 1);

    timer.SetEnabled(true);
    timer.Advance(4000);
    // After 4000 of 5000 ms, the new 3000 ms interval counts from here, so firing comes 3000 ms
    // later, not 1000.
    timer.SetInterval(3000);  // a new interval restarts it
    timer.Advance(2999);
    EXPECT_EQ(fired, 1);
    timer.Advance(1);
    EXPECT_EQ(fired, 2);

    // An interval of zero never fires, even when the timer is enabled and advanced far.
    timer.SetInterval(0);
    timer.SetEnabled(true);
    timer.Advance(100000);
    EXPECT_EQ(fired, 2);
}

// The real timer reports itself enabled with interval zero but never delivers OnTimer; the two
// processEvents calls drain any pending timer events.
TEST(LockTimer, QtTimerWithIntervalZeroNeverRuns) {
    QtLockTimer timer;
    timer.SetInterval(0);
    timer.SetEnabled(true);
    EXPECT_TRUE(timer.Enabled());
    int fired = 0;
    timer.OnTimer = [&](ILockTimer&) { ++fired; };
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(fired, 0);
}

// ---- with the run core -------------------------------------------------------

class RunWithBarrier : public ::testing::Test {
  protected:
    RunWithBarrier() {
        // Routes every lock request of RunController to the barrier, closing the loop between run
        // core and barrier.
        host.onLockBarrier = [this](bool arm) { barrier.LockBarrier(arm); };
        settings.Port = 1;
        barrier.ComPortOpen();
    }
    // ChooseKmFormat and ApplyLockTime are called after the settings change so both pick up the
    // new values.
    void Configure(std::int32_t laps, std::uint32_t wait) {
        settings.Laps = laps;
        settings.WaitStart = wait;
        run.ChooseKmFormat();
        barrier.ApplyLockTime();
    }
    // One beam interruption at tick: on, then off.
    void Break(std::uint32_t tick) {
        // Only the CTS report triggers; the 0 that follows makes the next CTS a change again.
        barrier.ComPortDSR(CTS, tick);
        barrier.ComPortDSR(0, tick + 50);
    }
    TSettings settings;
    RecordingRunHost host;
    platform::FakeTickSource ticks{0};
    platform::FakeLocalClock clock;
    // Members are built in declaration order, so run exists before target takes it and barrier is
    // built last from timer and target.
    RunController run{host, ticks, clock, settings};
    RunControllerTarget target{run};
    FakeLockTimer timer;
    LightBarrier barrier{settings, timer, target};
};

// START at 1000 locks for 5000 ms. After 4000 ms the barrier is still locked, so Break(5000) is
// dropped; one more second frees it and Break(6000) is the first lap. The ticks inside Break do
// not move the timer.
TEST_F(RunWithBarrier, TriggersWithinTheLockTimeAreDroppedAndTheNextOneIsTheLap) {
    Configure(2, 5000);
    barrier.FreeBarrier();
    Break(1000);
    EXPECT_EQ(run.State(), RunState::Lapping);
    timer.Advance(4000);
    Break(5000);
    EXPECT_EQ(run.LapCount(), 0);
    timer.Advance(1000);
    Break(6000);
    EXPECT_EQ(run.LapCount(), 1);
}

// The keyboard LAP at 3000 asks for a lock again, but enabling an armed timer does not restart it,
// so the lock still ends 5000 ms after START.
TEST_F(RunWithBarrier, AKeyboardLapDoesNotExtendTheLockOfTheStart) {
    Configure(2, 5000);
    barrier.FreeBarrier();
    Break(1000);
    timer.Advance(2000);
    ticks.Set(3000);
    run.PressIfEnabled(RunCommand::Lap);
    timer.Advance(3000);
    EXPECT_FALSE(barrier.Locked());  // freed 5 s after START
}

// Lock time 0: START and the lap leave the barrier free, and only STOP locks it. The Stop row
// shows 3000 - 1000 = 2000 ms.
TEST_F(RunWithBarrier, WithoutLockTimeOnlyStopLocks) {
    Configure(1, 0);
    barrier.FreeBarrier();
    Break(1000);
    EXPECT_FALSE(barrier.Locked());
    Break(2000);
    EXPECT_EQ(run.State(), RunState::FinalLeg);
    Break(3000);
    EXPECT_EQ(run.State(), RunState::Stopped);
    EXPECT_TRUE(barrier.Locked());
    EXPECT_EQ(host.rows.back().c0, QStringLiteral("Stopp:"));
    EXPECT_EQ(host.rows.back().c1, ElapsedText(2000, settings.Acc));
}

// With no laps, START goes straight to FinalLeg and the second trigger stops the run. STOP locks
// without a timer, so Break(8000) is dropped until the click frees the barrier. The next trigger
// is then RESET.
TEST_F(RunWithBarrier, WithoutLapsTheSecondTriggerStopsAndAFreedBarrierThenResets) {
    Configure(0, 5000);
    barrier.FreeBarrier();
    Break(1000);
    EXPECT_EQ(run.State(), RunState::FinalLeg);
    timer.Advance(5000);
    Break(7000);
    EXPECT_EQ(run.State(), RunState::Stopped);
    Break(8000);
    EXPECT_EQ(run.State(), RunState::Stopped);  // locked until freed
    barrier.LedSignalClick();
    Break(9000);
    EXPECT_EQ(run.State(), RunState::Ready);
}

// The lap at 7000 arms another 5000 ms lock. The keyboard STOP inside it does not cancel that
// timer, whose expiry frees the barrier, so the trigger at 13000 resets.
TEST_F(RunWithBarrier, AKeyboardStopWithinTheLapLockLeavesTheTimerToFreeTheBarrierForReset) {
    Configure(1, 5000);
    barrier.FreeBarrier();
    Break(1000);
    timer.Advance(5000);
    Break(7000);  // LAP, locked again
    ticks.Set(8000);
    run.PressIfEnabled(RunCommand::Stop);
    EXPECT_TRUE(barrier.Locked());
    timer.Advance(5000);
    EXPECT_FALSE(barrier.Locked());
    Break(13000);
    EXPECT_EQ(run.State(), RunState::Ready);
}

}  // namespace
