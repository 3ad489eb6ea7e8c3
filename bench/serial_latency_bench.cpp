// Latency of a light-barrier edge: from the moment a line changes to the
// tick that the run takes for it (the tick the port's worker stamps on the
// edge, which the barrier hands to START, LAP and STOP), and on to the
// handler on the message thread. Edges come from the barrier simulator,
// through the Linux serial backend, the port component's worker and its
// hand-over queue, as in the program. An edge's time is taken just before
// the simulator writes the change to its socket, which it does at once (the
// moment the program could first see it); edges come 2 to 3 ms apart, so
// that one stamped late does not delay the ones behind it. The driver only
// sleeps in between: polling for the stamp at real-time priority would take
// the core from the message thread whose handler latency is measured.
//
//   serial_latency_bench [EDGES]      (default 10000 per situation)
//
// Three situations of the message thread: idle; repainting a protocol of
// 100,000 rows without pause; stalled for 50 ms every 60 ms.
#include "benchtable.h"
#include "platform/serial/barriersim.h"
#include "platform/serial/linuxserial.h"
#include "platform/serial/portmap.h"
#include "platform/serial/threadpriority.h"
#include "protocol/protocolpanel.h"
#include "serial/comport.h"

#include "platform/base/localclock.h"
#include "platform/desktop/clipboard.h"
#include "platform/desktop/modal.h"
#include "platform/desktop/shell.h"
#include "protocol/protocolfiles.h"

#include <QApplication>
#include <QEventLoop>
#include <QPrinter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace {

std::int64_t NowNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Hands out a sequence number as the "tick" and notes when each was taken,
// so that every edge's stamp can be timed to the nanosecond.
class StampingTicks final : public platform::ITickSource {
  public:
    explicit StampingTicks(std::size_t capacity) : stamps_(capacity) {}
    std::uint32_t GetTickCount() const override {
        const std::uint32_t n = next_.fetch_add(1);
        if (n < stamps_.size()) {
            stamps_[n].store(NowNs());
        }
        return n;
    }
    std::int64_t StampNs(std::uint32_t n) const {
        return n < stamps_.size() ? stamps_[n].load() : 0;
    }

  private:
    mutable std::atomic<std::uint32_t> next_{0};
    mutable std::vector<std::atomic<std::int64_t>> stamps_;
};

struct Figures {
    double median = 0, p99 = 0, max = 0;
};

Figures Summarise(std::vector<double> us) {
    Figures f;
    if (us.empty()) {
        return f;
    }
    std::sort(us.begin(), us.end());
    f.median = us[us.size() / 2];
    f.p99 = us[std::min(us.size() - 1, us.size() * 99 / 100)];
    f.max = us.back();
    return f;
}

struct Outcome {
    const char* situation = "";
    int edges = 0;
    int dispatched = 0;
    int wrongOrder = 0;
    int stampedLate = 0;  // more than 1 ms after the edge
    int queued = 0;       // not sent at once by the simulator (its socket was full)
    Figures stamp, dispatch;
};

void PrintRow(const Outcome& o) {
    std::printf("%-28s %6d %6d %5d | %8.1f %8.1f %9.1f | %8.1f %8.1f %9.1f | %5d\n", o.situation,
                o.edges, o.dispatched, o.wrongOrder, o.stamp.median, o.stamp.p99, o.stamp.max,
                o.dispatch.median, o.dispatch.p99, o.dispatch.max, o.stampedLate);
}

// The same figures as rows of the table that bench/run-benchmarks gathers.
void PrintTableRow(const Outcome& o, const char* target) {
    const auto us = [](double v) { return bench::Fixed(v, 1); };
    bench::Row(
        "light-barrier edge, " + std::string(o.situation),
        "edge to tick, median / p99 / max (" + std::to_string(o.edges) + " edges, " +
            std::to_string(o.dispatched) + " seen, " + std::to_string(o.wrongOrder) +
            " out of order)",
        us(o.stamp.median) + " / " + us(o.stamp.p99) + " / " + us(o.stamp.max) + " us",
        "edge to handler " + us(o.dispatch.median) + " / " + us(o.dispatch.p99) + " / " +
            us(o.dispatch.max) + " us",
        std::to_string(o.stampedLate) + " stamped > 1 ms, " + std::to_string(o.queued) + " queued",
        target);
}

// The floor under an edge's latency on this machine: a thread of the same
// priority as the port's worker, blocked in poll() on a socket, woken by a
// byte written with the same gaps as the edges. It stamps the moment it runs
// again; nothing of the program is on that path.
Figures WakeUpFloor(int edges) {
    int fds[2] = {-1, -1};
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) {
        return {};
    }
    std::vector<std::atomic<std::int64_t>> sent(static_cast<std::size_t>(edges));
    std::vector<double> us;
    us.reserve(static_cast<std::size_t>(edges));
    std::thread waiter([&] {
        platform::TryRealtimePriority();
        for (int i = 0; i < edges; ++i) {
            pollfd p{fds[1], POLLIN, 0};
            if (poll(&p, 1, 10000) != 1) {
                return;
            }
            const std::int64_t now = NowNs();
            char byte = 0;
            if (read(fds[1], &byte, 1) != 1) {
                return;
            }
            us.push_back(double(now - sent[static_cast<std::size_t>(i)].load()) / 1e3);
        }
    });
    std::thread driver([&] {
        platform::TryRealtimePriority();
        std::mt19937 random(42);
        std::uniform_int_distribution<int> gapUs(2000, 3000);
        for (int i = 0; i < edges; ++i) {
            std::this_thread::sleep_for(std::chrono::microseconds(gapUs(random)));
            sent[static_cast<std::size_t>(i)].store(NowNs());
            const char byte = 1;
            if (write(fds[0], &byte, 1) != 1) {
                return;
            }
        }
    });
    driver.join();
    waiter.join();
    close(fds[0]);
    close(fds[1]);
    return Summarise(std::move(us));
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    const int edges = argc > 1 ? std::max(100, std::atoi(argv[1])) : 10000;

    QTemporaryDir dir;
    const QString socket = dir.filePath(QStringLiteral("bench.sock"));
    // The simulator stands in for the hardware: its serving thread (which
    // inherits the priority of the thread that starts it) and the edge
    // driver run at real-time priority where granted, so that the figures
    // are those of the program's path, not of the simulator waiting for a
    // core.
    platform::BarrierSimServer sim;
    QString listenError;
    bool simRealtime = false;
    std::thread([&] {
        simRealtime = platform::TryRealtimePriority();
        listenError = sim.Listen(socket);
    }).join();
    if (!listenError.isEmpty()) {
        std::fprintf(stderr, "cannot listen: %s\n", qPrintable(listenError));
        return 1;
    }
    platform::PortMap map([&](int) { return QStringLiteral("sim:") + socket; }, dir.path(),
                          dir.path());
    StampingTicks ticks(std::size_t(edges) * 4 + 16);
    platform::LinuxSerialApi api(map, ticks);
    TComPort port(api);
    SetMainFormValues(port);
    port.SetPort(1);

    // The window's protocol, 100,000 rows, for the busy situation.
    platform::FakeModalRunner modal;
    platform::FakeClipboard clipboard;
    platform::FakeShell shell;
    platform::FakeLocalClock clock;
    ProtocolFileDialogs dialogs(modal, QStringLiteral("pistavo"), dir.path());
    QPrinter printer;
    ProtocolPanel panel({modal, clipboard, shell, clock, dialogs, printer},
                        [](const QString&) { return true; });
    panel.resize(440, 600);
    panel.show();
    for (int i = 0; i < 100000; ++i) {
        panel.AddProtocolRow(QString::number(i % 50 * 10), QStringLiteral("003,10"),
                             QStringLiteral("58,1"));
    }
    QApplication::processEvents();

    std::vector<std::atomic<std::int64_t>> edgeNs(static_cast<std::size_t>(edges));
    std::vector<double> stampUs, dispatchUs;
    int dispatched = 0, wrongOrder = 0, stampedLate = 0;
    std::uint32_t expectLines = 0;
    const auto status = [&](TComPort& sender) {
        const std::int64_t now = NowNs();
        if (dispatched >= edges) {
            return;
        }
        const std::int64_t at = edgeNs[static_cast<std::size_t>(dispatched)].load();
        const std::int64_t stamped = ticks.StampNs(sender.EventTick().value_or(~0u));
        expectLines ^= platform::MS_CTS_ON;
        if (sender.ModemStatus() != expectLines) {
            ++wrongOrder;
        }
        stampUs.push_back(double(stamped - at) / 1e3);
        dispatchUs.push_back(double(now - at) / 1e3);
        if (stamped - at > 1000000) {
            ++stampedLate;
        }
        ++dispatched;
    };
    port.OnCTS = status;
    port.Open();
    while (!sim.Connected()) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }

    std::printf("real-time priority for the worker and the simulator: %s\n",
                simRealtime ? "granted" : "refused (normal priority)");
    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    std::printf("%d edges per situation, %u cores, load average %.1f\n\n", edges,
                std::thread::hardware_concurrency(), load[0]);
    std::printf("%-28s %6s %6s %5s | %-28s | %-28s | %5s\n", "", "edges", "seen", "order",
                "edge -> tick (us) med/p99/max", "edge -> handler (us)", ">1ms");

    const auto runSituation = [&](const char* name, const std::function<void()>& busyWork,
                                  int busyIntervalMs, const char* target) {
        stampUs.clear();
        dispatchUs.clear();
        dispatched = 0;
        wrongOrder = 0;
        stampedLate = 0;
        QTimer busy;
        busy.setInterval(busyIntervalMs);
        if (busyWork) {
            QObject::connect(&busy, &QTimer::timeout, busyWork);
            busy.start();
        }
        std::atomic<int> queued{0};
        std::thread driver([&] {
            platform::TryRealtimePriority();
            std::mt19937 random(42);
            std::uniform_int_distribution<int> gapUs(2000, 3000);
            for (int i = 0; i < edges; ++i) {
                edgeNs[static_cast<std::size_t>(i)].store(NowNs());
                sim.SetLines(sim.Lines() ^ platform::MS_CTS_ON);
                if (sim.Backlog() > 0) {
                    ++queued;
                }
                std::this_thread::sleep_for(std::chrono::microseconds(gapUs(random)));
            }
        });
        const std::int64_t deadline = NowNs() + std::int64_t(edges) * 20000000 + 10000000000;
        while (dispatched < edges && NowNs() < deadline) {
            QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
        }
        driver.join();
        busy.stop();
        Outcome o;
        o.situation = name;
        o.edges = edges;
        o.dispatched = dispatched;
        o.wrongOrder = wrongOrder;
        o.stampedLate = stampedLate;
        o.queued = queued.load();
        o.stamp = Summarise(stampUs);
        o.dispatch = Summarise(dispatchUs);
        PrintRow(o);
        PrintTableRow(o, target);
    };

    const Figures floor = WakeUpFloor(edges);
    std::printf("%-28s %6d %6s %5s | %8.1f %8.1f %9.1f |\n", "floor: a woken thread", edges, "", "",
                floor.median, floor.p99, floor.max);
    const auto us = [](double v) { return bench::Fixed(v, 1); };
    bench::Row("light-barrier edge, floor",
               "a thread woken through a socket with the same gaps, median / p99 / max (" +
                   std::to_string(edges) + " wake-ups)",
               us(floor.median) + " / " + us(floor.p99) + " / " + us(floor.max) + " us",
               "nothing of the program on the path", "", "");
    runSituation("idle window", {}, 0, "p99 < 100 us");

    ProtocolGrid& grid = panel.Grid();
    int row = 0;
    double repaintMs = 0;
    int repaints = 0;
    runSituation(
        "repainting 100,000 rows",
        [&] {
            const std::int64_t start = NowNs();
            row = (row + 997) % 99000;
            grid.verticalScrollBar()->setValue(row);
            grid.viewport()->repaint();
            repaintMs += double(NowNs() - start) / 1e6;
            ++repaints;
        },
        0, "p99 < 1 ms");

    runSituation(
        "stalled 50 ms every 60 ms",
        [] { std::this_thread::sleep_for(std::chrono::milliseconds(50)); }, 10, "max < 1 ms");

    std::printf("\nrepaints during the busy run: %d, %.2f ms each\n", repaints,
                repaints ? repaintMs / repaints : 0.0);
    port.Close();
    return 0;
}
