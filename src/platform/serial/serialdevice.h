#pragma once

// What the line's backends share: the open device behind a handle, the
// error of the calling thread, the stop event that ends a wait and the
// modem-line ioctls. Only the serial API's own files include this.

#include "platform/serial/linuxserial.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <mutex>

namespace platform {

// One open device behind a handle.
class LinuxSerialApi::Device {
  public:
    virtual ~Device() = default;
    virtual FileType Type() = 0;
    virtual int Apply(const DCB& dcb, const CommTimeouts& timeouts) = 0;
    virtual int ModemStatus(std::uint32_t& status) = 0;
    virtual int InQueue(std::uint32_t& count) = 0;
    virtual int Purge(std::uint32_t flags) = 0;
    virtual std::unique_ptr<ICommWait> CreateWait(const std::shared_ptr<Device>& self,
                                                  const ITickSource& ticks) = 0;
    virtual int Fd() const = 0;

    int SetState(const DCB& dcb) {
        std::lock_guard lock(mutex);
        if (waiting > 0) {
            return EBUSY;
        }
        if (const int err = Apply(dcb, timeouts)) {
            return err;
        }
        this->dcb = dcb;
        haveDcb = true;
        return 0;
    }
    int SetTimeouts(const CommTimeouts& t) {
        std::lock_guard lock(mutex);
        if (haveDcb) {
            if (waiting > 0) {
                return EBUSY;
            }
            if (const int err = Apply(dcb, t)) {
                return err;
            }
        }
        timeouts = t;
        return 0;
    }

    std::mutex mutex;
    // Waits in progress: the line must not be reconfigured under a
    // TIOCMIWAIT (8250 drivers then stop the modem-status interrupt).
    int waiting = 0;
    DCB dcb;
    bool haveDcb = false;
    CommTimeouts timeouts;
    std::atomic<std::uint32_t> mask{0};
};

namespace serialdetail {

inline thread_local std::uint32_t g_lastError = 0;

inline int RetryIoctl(int fd, unsigned long request, void* arg) {
    int r;
    do {
        r = ::ioctl(fd, request, arg);
    } while (r < 0 && errno == EINTR);
    return r < 0 ? errno : 0;
}

// The stop event: an eventfd that stays readable once set.
class StopEvent {
  public:
    StopEvent() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~StopEvent() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    StopEvent(const StopEvent&) = delete;
    StopEvent& operator=(const StopEvent&) = delete;

    bool Valid() const { return fd_ >= 0; }
    int Fd() const { return fd_; }
    bool IsSet() const { return set_.load(); }
    void Set() {
        set_.store(true);
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(fd_, &one, sizeof one);
    }
    // Sleeps up to ms (-1: no limit) or until set; true when set.
    bool SleepFor(int ms) const {
        pollfd p{fd_, POLLIN, 0};
        while (!IsSet()) {
            const int r = ::poll(&p, 1, ms);
            if (r == 0) {
                return false;
            }
            if (r < 0 && errno != EINTR) {
                return IsSet();
            }
        }
        return true;
    }

  private:
    int fd_ = -1;
    std::atomic<bool> set_{false};
};

using Device = LinuxSerialApi::Device;

inline std::uint32_t StatusFromTiocm(int lines) {
    std::uint32_t s = 0;
    if (lines & TIOCM_CTS)
        s |= MS_CTS_ON;
    if (lines & TIOCM_DSR)
        s |= MS_DSR_ON;
    if (lines & TIOCM_RNG)
        s |= MS_RING_ON;
    if (lines & TIOCM_CAR)
        s |= MS_RLSD_ON;
    return s;
}

// Marks a wait as pending on its device for as long as it lives.
class PendingWait {
  public:
    explicit PendingWait(Device& d) : d_(d) {
        std::lock_guard lock(d_.mutex);
        ++d_.waiting;
    }
    ~PendingWait() {
        std::lock_guard lock(d_.mutex);
        --d_.waiting;
    }
    PendingWait(const PendingWait&) = delete;
    PendingWait& operator=(const PendingWait&) = delete;

  private:
    Device& d_;
};

}  // namespace serialdetail

}  // namespace platform
