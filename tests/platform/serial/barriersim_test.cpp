#include "platform/serial/barriersim.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

using namespace platform;

namespace {

int ConnectTo(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, native.constData(), native.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool WaitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 1000 && !done(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

TEST(BarrierSim, ReplacesOnlyItsOwnStaleSocket) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("notes.txt"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep me");
    }
    BarrierSimServer sim;
    EXPECT_NE(sim.Listen(file), QString());
    EXPECT_TRUE(QFile::exists(file));

    const QString socket = dir.filePath(QStringLiteral("s.sock"));
    ASSERT_EQ(sim.Listen(socket), QString());
    BarrierSimServer second;
    EXPECT_NE(second.Listen(socket), QString()) << "a live simulator keeps its socket";
    EXPECT_GE(ConnectTo(socket), 0);

    // A socket file nobody serves any more (a killed simulator).
    const QString stale = dir.filePath(QStringLiteral("stale.sock"));
    {
        const QByteArray native = QFile::encodeName(stale);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path, native.constData(), native.size());
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        ::close(fd);
    }
    EXPECT_EQ(second.Listen(stale), QString());
}

// A program that stops reading neither blocks the simulator nor makes it
// pile up without end: it is dropped and may connect again.
TEST(BarrierSim, AReaderThatStopsReadingIsDroppedNotWaitedFor) {
    QTemporaryDir dir;
    const QString socket = dir.filePath(QStringLiteral("s.sock"));
    BarrierSimServer sim;
    ASSERT_EQ(sim.Listen(socket), QString());
    const int reader = ConnectTo(socket);
    ASSERT_GE(reader, 0);
    ASSERT_TRUE(WaitFor([&] { return sim.Connected(); }));
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 400000; ++i) {
        sim.SetLines(i & 1 ? 0x10 : 0);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_TRUE(WaitFor([&] { return !sim.Connected(); }));
    ::close(reader);

    const int again = ConnectTo(socket);
    ASSERT_GE(again, 0);
    ASSERT_TRUE(WaitFor([&] { return sim.Connected(); }));
    pollfd p{again, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 5000), 1);
    char buf[32] = {};
    ASSERT_GT(::read(again, buf, sizeof buf - 1), 0);
    EXPECT_STREQ(buf, "LINES 10\n") << "the lines as they are now";
    ::close(again);
}

// Out of descriptors after the socket: without its wake event the serving
// thread could never be told to stop, so the listen fails and leaves no
// socket behind.
TEST(BarrierSim, AListenThatCannotMakeItsWakeEventFailsCleanly) {
    QTemporaryDir dir;
    const QString socket = dir.filePath(QStringLiteral("s.sock"));
    // The two lowest free descriptors: the socket takes the first, the wake
    // event would need the second, which the limit forbids.
    const int first = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int second = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(first, 0);
    ASSERT_GT(second, first);
    ::close(first);
    ::close(second);
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
    rlimit low = old;
    low.rlim_cur = static_cast<rlim_t>(second);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    BarrierSimServer sim;
    const QString reason = sim.Listen(socket);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &old), 0);

    EXPECT_NE(reason, QString());
    if (reason.isEmpty()) {
        // Listening without a wake event: only a connection ends the
        // serving thread's poll, so keep knocking until Shutdown returns.
        std::atomic<bool> done{false};
        std::thread knock([&] {
            while (!done) {
                const int fd = ConnectTo(socket);
                if (fd >= 0) {
                    ::close(fd);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
        sim.Shutdown();
        done = true;
        knock.join();
    }
    EXPECT_FALSE(QFile::exists(socket));
    EXPECT_EQ(sim.Listen(socket), QString());
}

}  // namespace
