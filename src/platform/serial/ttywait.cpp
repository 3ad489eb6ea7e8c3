#include "platform/serial/lineedges.h"
#include "platform/serial/ttydevice.h"

#include <linux/serial.h>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <deque>
#include <optional>

namespace platform {

using namespace serialdetail;

namespace {

// Errors after which the descriptor is of no further use.
bool DeviceGone(int err) {
    return err == EIO || err == ENXIO || err == ENODEV || err == EBADF || err == EPIPE ||
           err == ECONNRESET;
}

constexpr std::uint32_t kLineEvents = EV_CTS | EV_DSR | EV_RING | EV_RLSD;

void EmptyHandler(int) {}
void InstallStopSignal() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction sa {};
        sa.sa_handler = EmptyHandler;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = 0;  // no SA_RESTART: the blocked ioctl must return EINTR
        sigaction(SerialStopSignal(), &sa, nullptr);
    });
}

int TiocmFromMask(std::uint32_t mask) {
    int bits = 0;
    if (mask & EV_CTS)
        bits |= TIOCM_CTS;
    if (mask & EV_DSR)
        bits |= TIOCM_DSR;
    if (mask & EV_RING)
        bits |= TIOCM_RNG;
    if (mask & EV_RLSD)
        bits |= TIOCM_CAR;
    return bits;
}

// What the line looked like at one moment.
struct TtySnapshot {
    std::uint32_t status = 0;
    std::optional<serial_icounter_struct> counts;
    std::uint32_t inQueue = 0;
};

class TtyWait final : public ICommWait {
  public:
    // The lines are taken here, before the worker starts, so that the port
    // can hand the same word to whoever filters its changes: a change after
    // it is reported, one before it is part of it.
    TtyWait(std::shared_ptr<Device> device, const ITickSource& ticks)
        : device_(std::move(device)), ticks_(ticks) {
        if (Snapshot(device_->Fd(), device_->mask.load(), last_) == 0) {
            armed_ = true;
            startStatus_ = last_.status;
        }
    }

    bool Valid() const { return stop_.Valid(); }

    std::optional<std::uint32_t> StartStatus() const override { return startStatus_; }

    WaitOutcome Wait(CommCompletion& completion) override {
        PendingWait pending(*device_);
        UnblockStopSignal();
        const int fd = device_->Fd();
        for (;;) {
            if (stop_.IsSet()) {
                return WaitOutcome::Stopped;
            }
            if (!backlog_.empty()) {
                completion = backlog_.front();
                backlog_.pop_front();
                return WaitOutcome::Completed;
            }
            const std::uint32_t mask = device_->mask.load();
            TtySnapshot now;
            if (const int err = Snapshot(fd, mask, now)) {
                g_lastError = WinErrorFromErrno(err);
                return DeviceGone(err) ? WaitOutcome::WaitFailed : WaitOutcome::ResultFailed;
            }
            if (armed_) {
                Collect(last_, now, mask, ticks_.GetTickCount());
                last_ = now;
                if (!backlog_.empty()) {
                    continue;
                }
            } else {
                last_ = now;
                armed_ = true;
            }

            const bool lineWait = (mask & kLineEvents) != 0 && !noLines_;
            const bool dataWait = (mask & (EV_RXCHAR | EV_BREAK | EV_ERR)) != 0;
            if (!lineWait && !dataWait) {
                // Nothing this line can report: sleep until stopped.
                stop_.SleepFor(-1);
                continue;
            }
            if (lineWait && !dataWait && !polling_) {
                const int err = MiWait(fd, TiocmFromMask(mask));
                if (err == 0 || err == EINTR) {
                    continue;
                }
                if (err == ENOTTY || err == EINVAL || err == ENOIOCTLCMD) {
                    polling_ = true;  // cp210x and others: read the lines instead
                    continue;
                }
                g_lastError = WinErrorFromErrno(err);
                return DeviceGone(err) ? WaitOutcome::WaitFailed : WaitOutcome::ResultFailed;
            }
            stop_.SleepFor(1);
        }
    }

    bool Pause(std::uint32_t ms) override {
        return stop_.SleepFor(static_cast<int>(ms > 0x7FFFFFFFu ? 0x7FFFFFFFu : ms));
    }

    void Stop() override {
        stop_.Set();
        std::lock_guard lock(threadMutex_);
        if (inIoctl_) {
            pthread_kill(waiter_, SerialStopSignal());
        }
    }

  private:
    static constexpr int ENOIOCTLCMD = 515;  // leaks from some drivers

    static void UnblockStopSignal() {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SerialStopSignal());
        pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    }

    int MiWait(int fd, int bits) {
        {
            std::lock_guard lock(threadMutex_);
            waiter_ = pthread_self();
            inIoctl_ = true;
        }
        // A stop set before inIoctl_ was visible sent no signal: look again.
        int err = 0;
        if (!stop_.IsSet()) {
            err = ::ioctl(fd, TIOCMIWAIT, bits) < 0 ? errno : 0;
        }
        std::lock_guard lock(threadMutex_);
        inIoctl_ = false;
        return err;
    }

    // Counters, lines and counters again, until both counter reads agree,
    // so that the lines belong to the counts.
    int Snapshot(int fd, std::uint32_t mask, TtySnapshot& out) {
        for (int attempt = 0; attempt < 4; ++attempt) {
            serial_icounter_struct first{};
            const bool counted = !noCounters_ && RetryIoctl(fd, TIOCGICOUNT, &first) == 0;
            if (!counted && !noCounters_) {
                noCounters_ = true;
            }
            int lines = 0;
            if (!noLines_) {
                if (const int err = RetryIoctl(fd, TIOCMGET, &lines)) {
                    if (err != ENOTTY && err != EINVAL) {
                        return err;
                    }
                    noLines_ = true;  // a pseudo-terminal: no modem lines at all
                    lines = 0;
                }
            }
            out.status = StatusFromTiocm(lines);
            if (mask & EV_RXCHAR) {
                int n = 0;
                if (const int err = RetryIoctl(fd, FIONREAD, &n)) {
                    return err;
                }
                out.inQueue = static_cast<std::uint32_t>(n < 0 ? 0 : n);
            }
            if (!counted) {
                out.counts.reset();
                return 0;
            }
            serial_icounter_struct second{};
            if (RetryIoctl(fd, TIOCGICOUNT, &second) != 0) {
                out.counts.reset();
                return 0;
            }
            out.counts = second;
            if (std::memcmp(&first, &second, sizeof first) == 0) {
                return 0;
            }
        }
        return 0;
    }

    void Collect(const TtySnapshot& before, const TtySnapshot& now, std::uint32_t mask,
                 std::uint32_t tick) {
        std::optional<LineTransitions> counted;
        if (before.counts && now.counts) {
            const serial_icounter_struct& a = *before.counts;
            const serial_icounter_struct& b = *now.counts;
            counted = LineTransitions{static_cast<std::uint32_t>(b.cts - a.cts),
                                      static_cast<std::uint32_t>(b.dsr - a.dsr),
                                      static_cast<std::uint32_t>(b.rng - a.rng),
                                      static_cast<std::uint32_t>(b.dcd - a.dcd)};
        }
        for (const CommCompletion& c : LineEdges(before.status, now.status, counted, mask, tick)) {
            backlog_.push_back(c);
        }
        std::uint32_t extra = 0;
        if ((mask & EV_RXCHAR) && now.inQueue > before.inQueue) {
            extra |= EV_RXCHAR;
        }
        if (before.counts && now.counts) {
            const serial_icounter_struct& a = *before.counts;
            const serial_icounter_struct& b = *now.counts;
            if ((mask & EV_BREAK) && b.brk != a.brk) {
                extra |= EV_BREAK;
            }
            if ((mask & EV_ERR) && (b.frame != a.frame || b.overrun != a.overrun ||
                                    b.parity != a.parity || b.buf_overrun != a.buf_overrun)) {
                extra |= EV_ERR;
            }
        }
        if (extra) {
            backlog_.push_back({extra, now.status, tick});
        }
    }

    std::shared_ptr<Device> device_;
    const ITickSource& ticks_;
    std::optional<std::uint32_t> startStatus_;  // set before the worker starts, then only read
    StopEvent stop_;
    std::mutex threadMutex_;
    pthread_t waiter_{};
    bool inIoctl_ = false;

    // Worker-thread state.
    std::deque<CommCompletion> backlog_;
    TtySnapshot last_;
    bool armed_ = false;
    bool polling_ = false;
    bool noCounters_ = false;
    bool noLines_ = false;
};

}  // namespace

int SerialStopSignal() {
    return SIGRTMIN + 6;
}

namespace serialdetail {

std::unique_ptr<ICommWait> TtyDevice::CreateWait(const std::shared_ptr<Device>& self,
                                                 const ITickSource& ticks) {
    InstallStopSignal();
    auto wait = std::make_unique<TtyWait>(self, ticks);
    if (!wait->Valid()) {
        return nullptr;
    }
    return wait;
}

}  // namespace serialdetail

}  // namespace platform
