// The road of a light-barrier edge without the window: a simulated port's
// line change goes through the port component's worker and hand-over, the
// edge filter and the dispatch into the run core, whose protocol rows carry
// the times of the edges.
#include "platform/serial/barriersim.h"
#include "platform/serial/linuxserial.h"
#include "serial/barrierwiring.h"
#include "serial/comport.h"
#include "serial/portscan.h"
#include "serialtestsupport.h"
#include "support/recordingrunhost.h"
#include "timing/formatting.h"
#include "timing/lightbarrier.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ostream>
#include <thread>

using namespace platform;

namespace {

// Read by the serial worker while the test sets it.
class SharedTicks final : public ITickSource {
  public:
    std::uint32_t GetTickCount() const override { return now_.load(); }
    void Set(std::uint32_t now) { now_.store(now); }

  private:
    std::atomic<std::uint32_t> now_{0};
};

class BarrierRoad : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        socket = dir.filePath(QStringLiteral("barrier.sock"));
        ASSERT_EQ(sim.Listen(socket), QString());
        map = std::make_unique<PortMap>(
            [socket = socket](int n) {
                return n == 1 ? QStringLiteral("sim:") + socket : QString();
            },
            dir.path());
        api = std::make_unique<LinuxSerialApi>(*map, edgeTicks);
        settings.Port = 1;
        settings.Laps = 1;
        settings.Length = 100;
        settings.WaitStart = 2000;
        run = std::make_unique<RunController>(host, keyTicks, clock, settings);
        target = std::make_unique<RunControllerTarget>(*run);
        barrier = std::make_unique<LightBarrier>(settings, timer, *target);
        host.onLockBarrier = [this](bool arm) { barrier->LockBarrier(arm); };
        host.number = 4;
        host.name = QStringLiteral("4 Bea");
        port = std::make_unique<TComPort>(*api);
        SetMainFormValues(*port);
        port->Reconnection().SetWatchedFolders({});
        port->Reconnection().SetIntervalMs(20);
        BindLightBarrier(*port, *barrier);
        barrier->ApplyLockTime();
    }

    // The lines change at tick; returns once the window side has seen it.
    bool Edge(std::uint32_t tick, std::uint32_t lines) {
        edgeTicks.Set(tick);
        sim.SetLines(lines);
        return PumpUntil([&] { return barrier->LastStatus() == lines; });
    }

    QTemporaryDir dir;
    QString socket;
    BarrierSimServer sim;
    std::unique_ptr<PortMap> map;
    SharedTicks edgeTicks;
    std::unique_ptr<LinuxSerialApi> api;
    TSettings settings;
    RecordingRunHost host;
    FakeTickSource keyTicks{999999};  // never the time of a barrier command
    FakeLocalClock clock;
    std::unique_ptr<RunController> run;
    std::unique_ptr<RunControllerTarget> target;
    FakeLockTimer timer;
    std::unique_ptr<LightBarrier> barrier;
    std::unique_ptr<TComPort> port;
};

TEST_F(BarrierRoad, EdgesStartLapAndStopARunWithTheirOwnTimes) {
    ASSERT_EQ(ProbePorts(*api), 0x00010001u);
    ASSERT_TRUE(OpenStoredPort(*port, settings.Port));
    EXPECT_TRUE(barrier->IndicatorsVisible());

    ASSERT_TRUE(Edge(500, MS_CTS_ON));  // locked since start: dropped
    EXPECT_EQ(run->State(), RunState::Ready);
    ASSERT_TRUE(Edge(600, 0));
    barrier->LedSignalClick();  // F12

    ASSERT_TRUE(Edge(10000, MS_CTS_ON));
    EXPECT_EQ(run->State(), RunState::Lapping);
    EXPECT_EQ(run->StartTick(), 10000u);
    EXPECT_TRUE(barrier->Locked());
    ASSERT_TRUE(Edge(10100, 0));
    ASSERT_TRUE(Edge(11000, MS_CTS_ON));  // within the lock time
    ASSERT_TRUE(Edge(11100, 0));
    EXPECT_EQ(run->LapCount(), 0);
    timer.Advance(2000);
    EXPECT_FALSE(barrier->Locked());

    // A beam interruption that is over before the window looks still counts.
    edgeTicks.Set(13500);
    sim.SetLines(MS_CTS_ON);
    sim.SetLines(0);
    ASSERT_TRUE(PumpUntil([&] { return run->LapCount() == 1 && barrier->LastStatus() == 0; }));
    timer.Advance(2000);

    ASSERT_TRUE(Edge(20250, MS_DSR_ON));
    EXPECT_EQ(run->State(), RunState::Stopped);

    ASSERT_EQ(host.rows.size(), 4u);
    EXPECT_EQ(host.rows[0].c0, QStringLiteral(" Nr.:"));
    EXPECT_EQ(host.rows[1].c0, QStringLiteral("Start:"));
    EXPECT_EQ(host.rows[2].c1, ElapsedText(3500, settings.Acc));
    EXPECT_EQ(host.rows[3].c0, QStringLiteral("Stopp:"));
    EXPECT_EQ(host.rows[3].c1, ElapsedText(10250, settings.Acc));

    port->Close();
    EXPECT_FALSE(barrier->IndicatorsVisible());
    EXPECT_TRUE(barrier->Locked());
}

// One barrier wired to both lines: each break and each release is one report,
// also without a lock time to swallow a second one.
TEST_F(BarrierRoad, ABarrierOnBothLinesPressesOneCommandPerBreak) {
    settings.WaitStart = 0;
    barrier->ApplyLockTime();
    ASSERT_TRUE(OpenStoredPort(*port, settings.Port));
    barrier->LedSignalClick();

    ASSERT_TRUE(Edge(1000, MS_CTS_ON | MS_DSR_ON));
    EXPECT_EQ(run->State(), RunState::Lapping);
    EXPECT_EQ(host.rows.size(), 2u);
    ASSERT_TRUE(Edge(1100, 0));
    EXPECT_EQ(host.rows.size(), 2u) << "the release is no trigger";
    ASSERT_TRUE(Edge(5000, MS_CTS_ON | MS_DSR_ON));
    EXPECT_EQ(run->LapCount(), 1);
    EXPECT_EQ(host.rows.size(), 3u);
}

// The simulator ends in the middle of a run (a pulled cable): the barrier
// shows it as lost; started again, it is taken back by itself and the next
// edge presses the next command with the lock state the barrier had.
TEST_F(BarrierRoad, AnEndedSimulatorIsLostAndOnceRestartedTheNextEdgeGoesOn) {
    settings.WaitStart = 0;
    barrier->ApplyLockTime();
    ASSERT_TRUE(OpenStoredPort(*port, settings.Port));
    barrier->LedSignalClick();
    ASSERT_TRUE(Edge(1000, MS_CTS_ON));
    ASSERT_TRUE(Edge(1100, 0));
    EXPECT_EQ(run->State(), RunState::Lapping);

    sim.Shutdown();
    ASSERT_TRUE(PumpUntil([&] { return barrier->Lost(); }));
    EXPECT_TRUE(port->Lost());
    EXPECT_TRUE(barrier->IndicatorsVisible());
    EXPECT_EQ(port->DevicePath(), QStringLiteral("sim:") + socket);

    ASSERT_EQ(sim.Listen(socket), QString());
    ASSERT_TRUE(PumpUntil([&] { return port->Connected(); }));
    EXPECT_FALSE(barrier->Lost());
    EXPECT_FALSE(barrier->Locked());
    ASSERT_TRUE(Edge(4000, MS_CTS_ON));
    EXPECT_EQ(run->LapCount(), 1);
    EXPECT_EQ(host.rows.back().c1, ElapsedText(3000, settings.Acc));

    port->Close();
    EXPECT_FALSE(port->Connected());
    EXPECT_FALSE(barrier->IndicatorsVisible());
}

struct ReconnectCase {
    const char* name;
    std::uint32_t linesAtLoss;    // the beam when the simulator ends
    std::uint32_t linesAtReopen;  // the beam when it is back
    bool lockRunning;             // the lock time of the START still runs when it is back
};

void PrintTo(const ReconnectCase& c, std::ostream* os) {
    *os << c.name;
}

class BarrierReconnect : public BarrierRoad, public ::testing::WithParamInterface<ReconnectCase> {};

// The first car after a reconnection counts exactly once, wherever the beam
// was when the adapter went away and when it came back: the filter goes on
// from the lines the reopened port reports.
TEST_P(BarrierReconnect, TheFirstCarAfterAReconnectionCountsOnce) {
    const ReconnectCase& c = GetParam();
    settings.WaitStart = c.lockRunning ? 2000 : 0;
    barrier->ApplyLockTime();
    ASSERT_TRUE(OpenStoredPort(*port, settings.Port));
    barrier->LedSignalClick();
    ASSERT_TRUE(Edge(1000, MS_CTS_ON));  // START
    ASSERT_EQ(run->State(), RunState::Lapping);
    if (c.linesAtLoss != MS_CTS_ON) {
        ASSERT_TRUE(Edge(1100, c.linesAtLoss));
    }
    ASSERT_EQ(host.rows.size(), 2u);

    sim.Shutdown();
    ASSERT_TRUE(PumpUntil([&] { return barrier->Lost(); }));
    sim.SetLines(c.linesAtReopen);
    ASSERT_EQ(sim.Listen(socket), QString());
    ASSERT_TRUE(PumpUntil([&] { return port->Connected(); }));
    EXPECT_EQ(barrier->LastStatus(), c.linesAtReopen);
    EXPECT_EQ(barrier->Locked(), c.lockRunning);
    timer.Advance(2000);
    ASSERT_FALSE(barrier->Locked());
    EXPECT_EQ(host.rows.size(), 2u) << "coming back is no car";

    if (c.linesAtReopen != 0) {
        ASSERT_TRUE(Edge(3900, 0));  // the car in the beam leaves it
    }
    ASSERT_TRUE(Edge(4000, MS_CTS_ON));
    ASSERT_TRUE(Edge(4100, 0));
    EXPECT_EQ(run->LapCount(), 1);
    ASSERT_EQ(host.rows.size(), 3u);
    EXPECT_EQ(host.rows.back().c1, ElapsedText(3000, settings.Acc));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BarrierReconnect,
    ::testing::Values(ReconnectCase{"OnAtLossOffAtReopen", MS_CTS_ON, 0, false},
                      ReconnectCase{"OnAtLossOffAtReopenLockRunning", MS_CTS_ON, 0, true},
                      ReconnectCase{"OffAtLossOffAtReopen", 0, 0, false},
                      ReconnectCase{"OffAtLossOffAtReopenLockRunning", 0, 0, true},
                      ReconnectCase{"OffAtLossOnAtReopen", 0, MS_CTS_ON, false},
                      ReconnectCase{"DsrOnAtLossOffAtReopenLockRunning", MS_DSR_ON, 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The window stalls (a modal question, a long load) while two edges come:
// the second is stamped when it came, not when the window is back.
TEST_F(BarrierRoad, ASecondEdgeDuringAStalledWindowKeepsItsOwnTime) {
    settings.WaitStart = 0;
    barrier->ApplyLockTime();
    ASSERT_TRUE(OpenStoredPort(*port, settings.Port));
    barrier->LedSignalClick();
    ASSERT_TRUE(PumpUntil([&] { return sim.Connected(); }));
    const auto stall = [] { std::this_thread::sleep_for(std::chrono::milliseconds(100)); };
    edgeTicks.Set(1000);
    sim.SetLines(MS_CTS_ON);  // START; the window does not look
    stall();
    edgeTicks.Set(1025);
    sim.SetLines(0);
    stall();
    edgeTicks.Set(1030);
    sim.SetLines(MS_CTS_ON);  // LAP
    stall();
    edgeTicks.Set(1100);  // the window is back
    ASSERT_TRUE(PumpUntil([&] { return run->LapCount() == 1; }));
    EXPECT_EQ(run->StartTick(), 1000u);
    EXPECT_EQ(host.rows.back().c1, ElapsedText(30, settings.Acc));
}

TEST_F(BarrierRoad, ASecondOpenerOfTheSimulatedPortIsRefused) {
    ASSERT_TRUE(OpenStoredPort(*port, settings.Port));
    TComPort other(*api);
    other.SetPort(1);
    try {
        other.Open();
        FAIL();
    } catch (const EComHandle& e) {
        EXPECT_STREQ(e.what(), "Unable to open com port: 5");
    }
}

}  // namespace
