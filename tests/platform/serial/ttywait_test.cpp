// The wait for line changes of a tty, with the modem lines of an emulated
// kernel: an edge that falls between the worker's last look and the moment
// the kernel's wait takes its counters.
#include "platform/serial/linuxserial.h"
#include "platform/serial/ttylineemulation.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <atomic>
#include <chrono>
#include <future>
#include <ostream>
#include <thread>
#include <vector>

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

struct LineChange {
    int bit;
    bool on;
};

struct GapCase {
    const char* name;
    bool counters;                    // the driver has interrupt counters
    bool inGap;                       // else after the wait has begun
    std::vector<LineChange> before;   // the lines when the wait is made
    std::vector<LineChange> changes;  // at tick 1050
    std::vector<CommCompletion> expected;
};

void PrintTo(const GapCase& c, std::ostream* os) {
    *os << c.name;
}

class TtyGap : public ::testing::TestWithParam<GapCase> {
  protected:
    void SetUp() override {
        // A pseudo-terminal stands in for the device node; its modem lines
        // are the emulation's.
        master = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master, 0);
        ASSERT_EQ(grantpt(master), 0);
        ASSERT_EQ(unlockpt(master), 0);
        const QString slave = QString::fromLocal8Bit(ptsname(master));
        ASSERT_TRUE(dir.isValid());
        map = std::make_unique<PortMap>([slave](int) { return slave; }, dir.path(), dir.path());
        lines = std::make_shared<TtyLineEmulation>(GetParam().counters);
        api = std::make_unique<LinuxSerialApi>(*map, ticks);
        api->SetTtyLines(lines);
        ticks.Set(1000);
    }
    void TearDown() override {
        api.reset();
        ::close(master);
    }

    void Apply(const std::vector<LineChange>& changes) {
        for (const LineChange& c : changes) {
            lines->SetLine(c.bit, c.on);
        }
    }

    int master = -1;
    QTemporaryDir dir;
    SharedTicks ticks;
    std::unique_ptr<PortMap> map;
    std::shared_ptr<TtyLineEmulation> lines;
    std::unique_ptr<LinuxSerialApi> api;
};

// An edge is reported once, with the tick at which it was found, whether
// it came before the kernel took its counters or after; nothing is left
// for the next edge and nothing is reported twice.
TEST_P(TtyGap, AnEdgeIsReportedWhenItComesNotAtTheNextOne) {
    const GapCase& c = GetParam();
    Apply(c.before);
    const CommHandle h = api->CreateFile(QStringLiteral("COM1"));
    ASSERT_NE(h, kInvalidCommHandle) << api->GetLastError();
    ASSERT_TRUE(api->SetCommMask(h, EV_CTS | EV_DSR));
    auto wait = api->CreateCommWait(h);
    ASSERT_TRUE(wait);
    if (c.inGap) {
        lines->OnNextWait([&] {
            ticks.Set(1050);
            Apply(c.changes);
        });
    }

    std::vector<CommCompletion> got;
    auto first = std::async(std::launch::async, [&] {
        CommCompletion completion;
        const WaitOutcome outcome = wait->Wait(completion);
        return std::pair(outcome, completion);
    });
    if (!c.inGap) {
        ASSERT_TRUE(lines->AwaitSleeper());
        ticks.Set(1050);
        Apply(c.changes);
    }
    if (first.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        wait->Stop();
        ADD_FAILURE() << "the edge was not reported before the next one";
    }
    const auto [outcome, completion] = first.get();
    ASSERT_EQ(outcome, WaitOutcome::Completed);
    got.push_back(completion);
    while (got.size() < c.expected.size()) {
        CommCompletion next;
        ASSERT_EQ(wait->Wait(next), WaitOutcome::Completed);
        got.push_back(next);
    }
    ASSERT_EQ(got.size(), c.expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].events, c.expected[i].events) << i;
        EXPECT_EQ(got[i].modemStatus, c.expected[i].modemStatus) << i;
        EXPECT_EQ(got[i].tick, c.expected[i].tick) << i;
    }

    // Nothing more: the worker sleeps in its wait until stopped.
    auto rest = std::async(std::launch::async, [&] {
        CommCompletion completion;
        return wait->Wait(completion);
    });
    ASSERT_TRUE(lines->AwaitSleeper());
    wait->Stop();
    EXPECT_EQ(rest.get(), WaitOutcome::Stopped);
    api->CloseHandle(h);
}

constexpr std::uint32_t kCts = MS_CTS_ON;
constexpr std::uint32_t kDsr = MS_DSR_ON;

INSTANTIATE_TEST_SUITE_P(
    Cases, TtyGap,
    ::testing::Values(
        GapCase{"CtsOnInTheGap", true, true, {}, {{TIOCM_CTS, true}}, {{EV_CTS, kCts, 1050}}},
        GapCase{"DsrOffInTheGap",
                true,
                true,
                {{TIOCM_DSR, true}},
                {{TIOCM_DSR, false}},
                {{EV_DSR, 0, 1050}}},
        GapCase{"APulseInTheGapIsTwoEdges",
                true,
                true,
                {},
                {{TIOCM_CTS, true}, {TIOCM_CTS, false}},
                {{EV_CTS, kCts, 1050}, {EV_CTS, 0, 1050}}},
        GapCase{"CtsOnInTheGapWithoutCounters",
                false,
                true,
                {},
                {{TIOCM_CTS, true}},
                {{EV_CTS, kCts, 1050}}},
        GapCase{"BothLinesInTheGap",
                true,
                true,
                {{TIOCM_DSR, true}},
                {{TIOCM_CTS, true}, {TIOCM_DSR, false}},
                {{EV_CTS | EV_DSR, kCts, 1050}}},
        GapCase{
            "CtsOnAfterTheWaitBegan", true, false, {}, {{TIOCM_CTS, true}}, {{EV_CTS, kCts, 1050}}},
        GapCase{"DsrOnAfterTheWaitBeganWithoutCounters",
                false,
                false,
                {},
                {{TIOCM_DSR, true}},
                {{EV_DSR, kDsr, 1050}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The real seam tells a thread that sleeps in a call from one that runs:
// the watch relies on it to know the kernel's wait has taken its counters.
TEST(KernelTtyLines, ASleepingThreadIsToldFromARunningOne) {
    const auto kernel = KernelTtyLines();
    EXPECT_FALSE(kernel->Sleeping(::gettid())) << "the asking thread runs";

    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    std::atomic<pid_t> tid{0};
    std::thread reader([&] {
        tid.store(::gettid());
        char c;
        [[maybe_unused]] const ssize_t n = ::read(pipeFds[0], &c, 1);
    });
    bool asleep = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!asleep && std::chrono::steady_clock::now() < deadline) {
        asleep = tid.load() != 0 && kernel->Sleeping(tid.load());
        std::this_thread::yield();
    }
    EXPECT_TRUE(asleep);
    ASSERT_EQ(::write(pipeFds[1], "x", 1), 1);
    reader.join();
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
}

}  // namespace
