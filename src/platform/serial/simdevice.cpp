/*
 * Serves a simulator endpoint. ConnectSim opens the Unix socket and reads its greeting for the
 * starting line status. SimWait polls the stop eventfd and the socket together. It lets
 * SimDevice::Receive parse what arrived into a backlog, using the device's current mask and a
 * tick, and hands completions out one per Wait. While a Wait runs, its PendingWait makes SetState
 * and SetTimeouts return EBUSY.
 */
#include "platform/serial/simdevice.h"

#include <QFile>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <deque>

namespace platform::serialdetail {

namespace {

class SimWait final : public ICommWait {
  public:
    SimWait(std::shared_ptr<Device> device, const ITickSource& ticks)
        : device_(std::move(device)), ticks_(ticks) {}
    bool Valid() const { return stop_.Valid(); }

    WaitOutcome Wait(CommCompletion& completion) override {
        PendingWait pending(*device_);
        auto& sim = static_cast<SimDevice&>(*device_);
        for (;;) {
            // This is checked before the backlog, so a set stop wins over completions still
            // queued.
            if (stop_.IsSet()) {
                return WaitOutcome::Stopped;
            }
            if (!backlog_.empty()) {
                completion = backlog_.front();
                backlog_.pop_front();
                return WaitOutcome::Completed;
            }
            pollfd p[2] = {{stop_.Fd(), POLLIN, 0}, {sim.Fd(), POLLIN, 0}};
            const int r = ::poll(p, 2, -1);
            if (r < 0) {
                if (errno == EINTR) {
                    continue;
                }
                g_lastError = WinErrorFromErrno(errno);
                return WaitOutcome::WaitFailed;
            }
            // A readable stop fd loops back to the IsSet check, which Set made true before
            // writing.
            if (p[0].revents) {
                continue;
            }
            if (p[1].revents) {
                // The tick is taken once per read, so all edges parsed from one read share it. End
                // of stream or a read error counts as the device being unplugged.
                if (!sim.Receive(device_->mask.load(), ticks_.GetTickCount(), backlog_)) {
                    g_lastError = winerr::kDeviceNotConnected;
                    return WaitOutcome::WaitFailed;
                }
            }
        }
    }
    bool Pause(std::uint32_t ms) override {
        // poll takes an int. Clamping keeps 0xFFFFFFFF from turning into -1, which would sleep
        // without limit.
        return stop_.SleepFor(static_cast<int>(ms > 0x7FFFFFFFu ? 0x7FFFFFFFu : ms));
    }
    void Stop() override { stop_.Set(); }

  private:
    std::shared_ptr<Device> device_;
    const ITickSource& ticks_;
    StopEvent stop_;
    std::deque<CommCompletion> backlog_;
};

}  // namespace

std::unique_ptr<ICommWait> SimDevice::CreateWait(const std::shared_ptr<Device>& self,
                                                 const ITickSource& ticks) {
    auto wait = std::make_unique<SimWait>(self, ticks);
    if (!wait->Valid()) {
        return nullptr;
    }
    return wait;
}

int ConnectSim(const QString& path, int& fdOut, std::uint32_t& status) {
    const QByteArray native = QFile::encodeName(path);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The path must leave room for the terminating zero that the zeroed addr supplies. An empty or
    // too long path gives ENOENT.
    if (native.isEmpty() || static_cast<std::size_t>(native.size()) >= sizeof addr.sun_path) {
        return ENOENT;
    }
    std::memcpy(addr.sun_path, native.constData(), native.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return errno;
    }
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        const int err = errno;
        ::close(fd);
        return err;
    }
    QByteArray first;
    while (!first.contains('\n')) {
        pollfd p{fd, POLLIN, 0};
        // Each wait for more greeting bytes lasts up to 2 seconds. A timeout gives ETIMEDOUT, and
        // end of stream or a read error gives EIO.
        const int r = ::poll(&p, 1, 2000);
        char c[64];
        const ssize_t n = r > 0 ? ::read(fd, c, sizeof c) : -1;
        if (r < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            ::close(fd);
            return r == 0 ? ETIMEDOUT : EIO;
        }
        first.append(c, n);
    }
    const QByteArray line = first.left(first.indexOf('\n')).trimmed();
    bool ok = false;
    if (line.startsWith("LINES ")) {
        status = line.mid(6).trimmed().toUInt(&ok, 16);
    }
    if (!ok) {
        ::close(fd);
        return line == "BUSY" ? EBUSY : EIO;
    }
    fdOut = fd;
    return 0;
}

}  // namespace platform::serialdetail
