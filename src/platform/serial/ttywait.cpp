#include "platform/serial/lineedges.h"
#include "platform/serial/threadpriority.h"
#include "platform/serial/ttydevice.h"

#include <linux/serial.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <deque>
#include <optional>
#include <system_error>
#include <thread>

namespace platform {

using namespace serialdetail;

namespace {

// Errors after which the descriptor is of no further use.
bool DeviceGone(int err) {
    return err == EIO || err == ENXIO || err == ENODEV || err == EBADF || err == EPIPE ||
           err == ECONNRESET;
}

constexpr std::uint32_t kLineEvents = EV_CTS | EV_DSR | EV_RING | EV_RLSD;

// How long the gap watch waits between looks while the waiter is not yet
// asleep in its wait: it starts short and grows up to the last.
constexpr auto kWatchStepFirst = std::chrono::microseconds(20);
constexpr auto kWatchStepMax = std::chrono::milliseconds(1);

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

// Whether a line of mask changed between the two looks: by its counter
// where both have them, else by its bit.
bool LinesMoved(const TtySnapshot& a, const TtySnapshot& b, std::uint32_t mask) {
    if (a.counts && b.counts) {
        const serial_icounter_struct& x = *a.counts;
        const serial_icounter_struct& y = *b.counts;
        if (((mask & EV_CTS) && x.cts != y.cts) || ((mask & EV_DSR) && x.dsr != y.dsr) ||
            ((mask & EV_RING) && x.rng != y.rng) || ((mask & EV_RLSD) && x.dcd != y.dcd)) {
            return true;
        }
    }
    std::uint32_t bits = 0;
    if (mask & EV_CTS)
        bits |= MS_CTS_ON;
    if (mask & EV_DSR)
        bits |= MS_DSR_ON;
    if (mask & EV_RING)
        bits |= MS_RING_ON;
    if (mask & EV_RLSD)
        bits |= MS_RLSD_ON;
    return ((a.status ^ b.status) & bits) != 0;
}

// TIOCMIWAIT takes the port's counters when it is entered and wakes only
// for changes after that, so an edge between the worker's last look and
// the moment the kernel takes them would be seen only at the next edge.
// A watch thread closes that gap: once the worker sleeps in the wait (and
// the kernel has taken its counters), it looks at the counters and lines
// itself, and when they moved since the worker's look it ends the wait,
// so that the worker finds the edge at once and stamps it then.
class TtyWait final : public ICommWait {
  public:
    // The lines are taken here, before the worker starts, so that the port
    // can hand the same word to whoever filters its changes: a change after
    // it is reported, one before it is part of it.
    TtyWait(std::shared_ptr<Device> device, std::shared_ptr<ITtyLines> lines,
            const ITickSource& ticks)
        : device_(std::move(device)), lines_(std::move(lines)), ticks_(ticks) {
        if (Snapshot(device_->Fd(), device_->mask.load(), last_) == 0) {
            armed_ = true;
            startStatus_ = last_.status;
        }
    }

    ~TtyWait() override {
        {
            std::lock_guard lock(threadMutex_);
            quit_ = true;
            watchChanged_.notify_all();
        }
        if (watch_.joinable()) {
            watch_.join();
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
                const int err = MiWait(fd, mask);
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
            lines_->Wake(waiter_);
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

    int MiWait(int fd, std::uint32_t mask) {
        StartWatch();
        {
            std::lock_guard lock(threadMutex_);
            waiter_ = pthread_self();
            waiterTid_ = ::gettid();
            inIoctl_ = true;
            ++arming_;
            watchFrom_ = last_;
            watchMask_ = mask;
            watchCounters_ = !noCounters_;
            watchChanged_.notify_all();
        }
        // A stop set before inIoctl_ was visible sent no signal: look again.
        int err = 0;
        if (!stop_.IsSet()) {
            err = lines_->WaitChange(fd, TiocmFromMask(mask));
        }
        std::lock_guard lock(threadMutex_);
        inIoctl_ = false;
        return err;
    }

    // The watch runs from the first wait on; without it (no thread to be
    // had) the wait works as before, with the gap.
    void StartWatch() {
        if (watchStarted_) {
            return;
        }
        watchStarted_ = true;
        try {
            watch_ = std::thread([this] { Watch(); });
        } catch (const std::system_error&) {
        }
    }

    void Watch() {
        // As quick to look as the worker is to wait, where the system grants it.
        TryRealtimePriority();
        std::unique_lock lock(threadMutex_);
        std::uint64_t looked = 0;
        for (;;) {
            watchChanged_.wait(lock, [&] { return quit_ || (inIoctl_ && arming_ != looked); });
            if (quit_) {
                return;
            }
            const std::uint64_t arming = looked = arming_;
            const pid_t tid = waiterTid_;
            const TtySnapshot from = watchFrom_;
            const std::uint32_t mask = watchMask_;
            const bool counters = watchCounters_;
            const auto sameWait = [&] { return !quit_ && inIoctl_ && arming_ == arming; };
            // Until the worker sleeps in the wait the kernel may not have taken
            // its counters yet, and a look now could miss an edge after it.
            auto step = std::chrono::duration_cast<std::chrono::nanoseconds>(kWatchStepFirst);
            bool asleep = false;
            while (sameWait()) {
                lock.unlock();
                asleep = lines_->Sleeping(tid);
                lock.lock();
                if (asleep || !sameWait()) {
                    break;
                }
                watchChanged_.wait_for(lock, step);
                step = std::min<std::chrono::nanoseconds>(step * 2, kWatchStepMax);
            }
            if (!asleep || !sameWait()) {
                continue;  // the worker left the wait and looks again itself
            }
            lock.unlock();
            TtySnapshot now;
            const bool read = Look(device_->Fd(), counters, now);
            lock.lock();
            if (read && LinesMoved(from, now, mask) && sameWait()) {
                lines_->Wake(waiter_);
            }
        }
    }

    // The lines and, where asked, the counters, for the watch; changes
    // nothing of the worker's.
    bool Look(int fd, bool counters, TtySnapshot& out) {
        int bits = 0;
        if (lines_->Lines(fd, bits) != 0) {
            return false;
        }
        out.status = StatusFromTiocm(bits);
        if (counters) {
            serial_icounter_struct c{};
            if (lines_->Counters(fd, c) == 0) {
                out.counts = c;
            }
        }
        return true;
    }

    // Counters, lines and counters again, until both counter reads agree,
    // so that the lines belong to the counts.
    int Snapshot(int fd, std::uint32_t mask, TtySnapshot& out) {
        for (int attempt = 0; attempt < 4; ++attempt) {
            serial_icounter_struct first{};
            const bool counted = !noCounters_ && lines_->Counters(fd, first) == 0;
            if (!counted && !noCounters_) {
                noCounters_ = true;
            }
            int lines = 0;
            if (!noLines_) {
                if (const int err = lines_->Lines(fd, lines)) {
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
                if (const int err = lines_->InQueue(fd, n)) {
                    return err;
                }
                out.inQueue = static_cast<std::uint32_t>(n < 0 ? 0 : n);
            }
            if (!counted) {
                out.counts.reset();
                return 0;
            }
            serial_icounter_struct second{};
            if (lines_->Counters(fd, second) != 0) {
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
    std::shared_ptr<ITtyLines> lines_;
    const ITickSource& ticks_;
    std::optional<std::uint32_t> startStatus_;  // set before the worker starts, then only read
    StopEvent stop_;

    // Shared by the worker, Stop and the watch.
    std::mutex threadMutex_;
    std::condition_variable watchChanged_;
    pthread_t waiter_{};
    pid_t waiterTid_ = 0;
    bool inIoctl_ = false;
    std::uint64_t arming_ = 0;  // counts the waits entered
    TtySnapshot watchFrom_;     // the worker's last look before the wait
    std::uint32_t watchMask_ = 0;
    bool watchCounters_ = false;
    bool quit_ = false;
    std::thread watch_;
    bool watchStarted_ = false;  // worker thread only

    // Worker-thread state.
    std::deque<CommCompletion> backlog_;
    TtySnapshot last_;
    bool armed_ = false;
    bool polling_ = false;
    bool noCounters_ = false;
    bool noLines_ = false;
};

}  // namespace

namespace serialdetail {

std::unique_ptr<ICommWait> TtyDevice::CreateWait(const std::shared_ptr<Device>& self,
                                                 const ITickSource& ticks) {
    auto wait = std::make_unique<TtyWait>(self, lines_, ticks);
    if (!wait->Valid()) {
        return nullptr;
    }
    return wait;
}

}  // namespace serialdetail

}  // namespace platform
