// A light-barrier edge on a real serial port that comes in the moment
// between the worker's look at the lines and its wait: the run still
// stops at that edge's time, not at the next edge.
#include "platform/serial/linuxserial.h"
#include "platform/serial/ttylineemulation.h"
#include "serial/barrierwiring.h"
#include "serial/comport.h"
#include "serial/portscan.h"
#include "serialtestsupport.h"
#include "support/recordingrunhost.h"
#include "timing/formatting.h"
#include "timing/lightbarrier.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <atomic>

using namespace platform;

namespace {

class SharedTicks final : public ITickSource {
  public:
    std::uint32_t GetTickCount() const override { return now_.load(); }
    void Set(std::uint32_t now) { now_.store(now); }

  private:
    std::atomic<std::uint32_t> now_{0};
};

// A pseudo-terminal is the device node; its modem lines are an emulation
// of the kernel's.
class GapEdge : public ::testing::Test {
  protected:
    void SetUp() override {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master, 0);
        ASSERT_EQ(grantpt(master), 0);
        ASSERT_EQ(unlockpt(master), 0);
        const QString slave = QString::fromLocal8Bit(ptsname(master));
        ASSERT_TRUE(dir.isValid());
        map = std::make_unique<PortMap>([slave](int n) { return n == 1 ? slave : QString(); },
                                        dir.path(), dir.path());
        api = std::make_unique<LinuxSerialApi>(*map, edgeTicks);
        api->SetTtyLines(lines);
        settings.Port = 1;
        settings.Laps = 1;
        settings.Length = 100;
        settings.WaitStart = 0;
        run = std::make_unique<RunController>(host, keyTicks, clock, settings);
        target = std::make_unique<RunControllerTarget>(*run);
        barrier = std::make_unique<LightBarrier>(settings, timer, *target);
        host.onLockBarrier = [this](bool arm) { barrier->LockBarrier(arm); };
        host.number = 4;
        host.name = QStringLiteral("4 Bea");
        port = std::make_unique<TComPort>(*api);
        SetMainFormValues(*port);
        port->Reconnection().SetWatchedFolders({});
        BindLightBarrier(*port, *barrier);
        barrier->ApplyLockTime();
    }
    void TearDown() override {
        port.reset();
        api.reset();
        ::close(master);
    }

    // The line changes at tick while the worker sleeps in its wait (after
    // the window has seen an edge, the worker's next sleep is in the next
    // wait).
    bool Edge(std::uint32_t tick, int bit, bool on) {
        if (!lines->AwaitSleeper()) {
            return false;
        }
        edgeTicks.Set(tick);
        lines->SetLine(bit, on);
        return PumpUntil([&] { return ((barrier->LastStatus() & StatusBit(bit)) != 0) == on; });
    }
    static std::uint32_t StatusBit(int bit) { return bit == TIOCM_CTS ? MS_CTS_ON : MS_DSR_ON; }

    int master = -1;
    QTemporaryDir dir;
    std::unique_ptr<PortMap> map;
    SharedTicks edgeTicks;
    std::shared_ptr<TtyLineEmulation> lines = std::make_shared<TtyLineEmulation>();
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

TEST_F(GapEdge, TheStopEdgeBeforeTheWaitTakesTheCountersStopsTheRunAtItsTime) {
    ASSERT_TRUE(OpenStoredPort(*port, settings.Port));
    barrier->LedSignalClick();  // F12
    ASSERT_TRUE(Edge(10000, TIOCM_CTS, true));
    ASSERT_EQ(run->State(), RunState::Lapping);
    ASSERT_TRUE(Edge(10100, TIOCM_CTS, false));
    ASSERT_TRUE(Edge(13500, TIOCM_CTS, true));
    ASSERT_EQ(run->LapCount(), 1);

    // The car reaches the stop barrier right after the worker has looked
    // at the lines, before its wait has taken the port's counters: in the
    // wait after the next edge.
    ASSERT_TRUE(lines->AwaitSleeper());
    lines->OnNextWait([&] {
        edgeTicks.Set(20250);
        lines->SetLine(TIOCM_DSR, true);
    });
    ASSERT_TRUE(Edge(13600, TIOCM_CTS, false));
    ASSERT_TRUE(PumpUntil([&] { return run->State() == RunState::Stopped; }))
        << "the stop edge waits for the next edge";
    ASSERT_EQ(host.rows.size(), 4u);
    EXPECT_EQ(host.rows[3].c0, QStringLiteral("Stopp:"));
    EXPECT_EQ(host.rows[3].c1, ElapsedText(10250, settings.Acc));
}

}  // namespace
