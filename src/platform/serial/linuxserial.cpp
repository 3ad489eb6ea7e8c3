#include "platform/serial/linuxserial.h"

#include "platform/serial/lineedges.h"
#include "platform/serial/termiosbridge.h"
#include "platform/serial/ttyinfo.h"

#include <QFile>

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <deque>

namespace platform {

namespace {

thread_local std::uint32_t g_lastError = 0;

bool Fail(std::uint32_t code) {
    g_lastError = code;
    return false;
}

bool FailErrno(int err) {
    return Fail(WinErrorFromErrno(err));
}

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

int RetryIoctl(int fd, unsigned long request, void* arg) {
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

}  // namespace

int SerialStopSignal() {
    return SIGRTMIN + 6;
}

std::uint32_t WinErrorFromErrno(int err) {
    switch (err) {
        case 0:
            return 0;
        case ENOENT:
        case ENXIO:
        case ENODEV:
        case ECONNREFUSED:
            return winerr::kFileNotFound;
        case ENOTDIR:
            return winerr::kPathNotFound;
        case EMFILE:
        case ENFILE:
            return winerr::kTooManyOpenFiles;
        case EACCES:
        case EPERM:
        case EBUSY:
        case EWOULDBLOCK:
        case EISDIR:
        case EROFS:
            return winerr::kAccessDenied;
        case EBADF:
            return winerr::kInvalidHandle;
        case ENOMEM:
            return winerr::kNotEnoughMemory;
        case EINVAL:
        case ERANGE:
            return winerr::kInvalidParameter;
        case ENOTTY:
        case ENOSYS:
        case EOPNOTSUPP:
            return winerr::kInvalidFunction;
        case ENAMETOOLONG:
            return winerr::kFilenameTooLong;
        case ELOOP:
            return winerr::kInvalidName;
        case EINTR:
        case ECANCELED:
            return winerr::kOperationAborted;
        case EIO:
            return winerr::kIoDevice;
        case EPIPE:
        case ECONNRESET:
            return winerr::kDeviceNotConnected;
        case ETIMEDOUT:
            return winerr::kTimeout;
        default:
            return winerr::kGenFailure;
    }
}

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

namespace {

using Device = LinuxSerialApi::Device;

std::uint32_t StatusFromTiocm(int lines) {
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

// ---- tty ----------------------------------------------------------------

class TtyDevice final : public Device {
  public:
    explicit TtyDevice(int fd) : fd_(fd) {}
    ~TtyDevice() override {
        ::flock(fd_, LOCK_UN);
        ::close(fd_);
    }

    FileType Type() override {
        struct stat st {};
        if (::fstat(fd_, &st) != 0) {
            return FileType::Unknown;
        }
        if (S_ISCHR(st.st_mode))
            return FileType::Char;
        if (S_ISREG(st.st_mode))
            return FileType::Disk;
        if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))
            return FileType::Pipe;
        return FileType::Unknown;
    }
    int Apply(const DCB& dcb, const CommTimeouts& t) override {
        return termios::Apply(fd_, dcb, t);
    }
    int ModemStatus(std::uint32_t& status) override {
        int lines = 0;
        if (const int err = RetryIoctl(fd_, TIOCMGET, &lines)) {
            return err;
        }
        status = StatusFromTiocm(lines);
        return 0;
    }
    int InQueue(std::uint32_t& count) override {
        int n = 0;
        if (const int err = RetryIoctl(fd_, FIONREAD, &n)) {
            return err;
        }
        count = static_cast<std::uint32_t>(n < 0 ? 0 : n);
        return 0;
    }
    int Purge(std::uint32_t flags) override {
        return termios::Flush(fd_, flags & (PURGE_RXCLEAR | PURGE_RXABORT),
                              flags & (PURGE_TXCLEAR | PURGE_TXABORT));
    }
    std::unique_ptr<ICommWait> CreateWait(const std::shared_ptr<Device>& self,
                                          const ITickSource& ticks) override;
    int Fd() const override { return fd_; }

  private:
    int fd_;
};

// What the line looked like at one moment.
struct TtySnapshot {
    std::uint32_t status = 0;
    std::optional<serial_icounter_struct> counts;
    std::uint32_t inQueue = 0;
};

class TtyWait final : public ICommWait {
  public:
    TtyWait(std::shared_ptr<Device> device, const ITickSource& ticks)
        : device_(std::move(device)), ticks_(ticks) {}

    bool Valid() const { return stop_.Valid(); }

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

std::unique_ptr<ICommWait> TtyDevice::CreateWait(const std::shared_ptr<Device>& self,
                                                 const ITickSource& ticks) {
    InstallStopSignal();
    auto wait = std::make_unique<TtyWait>(self, ticks);
    if (!wait->Valid()) {
        return nullptr;
    }
    return wait;
}

// ---- simulator endpoint -------------------------------------------------

// Reads "LINES <hex>" lines from the simulator into modem-status words.
class SimDevice final : public Device {
  public:
    SimDevice(int fd, std::uint32_t status) : fd_(fd), status_(status) {}
    ~SimDevice() override { ::close(fd_); }

    FileType Type() override { return FileType::Char; }
    int Apply(const DCB& dcb, const CommTimeouts&) override {
        if (dcb.BaudRate == 0 || dcb.ByteSize < 5 || dcb.ByteSize > 8 || dcb.Parity > SPACEPARITY ||
            dcb.StopBits > TWOSTOPBITS || (dcb.StopBits == ONE5STOPBITS && dcb.ByteSize != 5)) {
            return EINVAL;
        }
        return 0;
    }
    int ModemStatus(std::uint32_t& status) override {
        std::lock_guard lock(statusMutex_);
        if (gone_) {
            return EIO;
        }
        status = status_;
        return 0;
    }
    int InQueue(std::uint32_t& count) override {
        count = 0;
        return 0;
    }
    int Purge(std::uint32_t) override { return 0; }
    std::unique_ptr<ICommWait> CreateWait(const std::shared_ptr<Device>& self,
                                          const ITickSource& ticks) override;
    int Fd() const override { return fd_; }

    // Takes what the simulator sent; false when it has gone.
    bool Receive(std::uint32_t mask, std::uint32_t tick, std::deque<CommCompletion>& out) {
        char buf[256];
        const ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            return true;
        }
        if (n <= 0) {
            std::lock_guard lock(statusMutex_);
            gone_ = true;
            return false;
        }
        pending_.append(buf, n);
        qsizetype end;
        while ((end = pending_.indexOf('\n')) >= 0) {
            const QByteArray line = pending_.left(end).trimmed();
            pending_.remove(0, end + 1);
            if (!line.startsWith("LINES ")) {
                continue;
            }
            bool ok = false;
            const std::uint32_t next = line.mid(6).trimmed().toUInt(&ok, 16);
            if (!ok) {
                continue;
            }
            std::uint32_t before;
            {
                std::lock_guard lock(statusMutex_);
                before = status_;
                status_ = next;
            }
            for (const CommCompletion& c : LineEdges(before, next, std::nullopt, mask, tick)) {
                out.push_back(c);
            }
        }
        return true;
    }

  private:
    int fd_;
    std::mutex statusMutex_;
    std::uint32_t status_;
    bool gone_ = false;
    QByteArray pending_;  // worker thread only
};

class SimWait final : public ICommWait {
  public:
    SimWait(std::shared_ptr<Device> device, const ITickSource& ticks)
        : device_(std::move(device)), ticks_(ticks) {}
    bool Valid() const { return stop_.Valid(); }

    WaitOutcome Wait(CommCompletion& completion) override {
        PendingWait pending(*device_);
        auto& sim = static_cast<SimDevice&>(*device_);
        for (;;) {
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
            if (p[0].revents) {
                continue;
            }
            if (p[1].revents) {
                if (!sim.Receive(device_->mask.load(), ticks_.GetTickCount(), backlog_)) {
                    g_lastError = winerr::kDeviceNotConnected;
                    return WaitOutcome::WaitFailed;
                }
            }
        }
    }
    bool Pause(std::uint32_t ms) override {
        return stop_.SleepFor(static_cast<int>(ms > 0x7FFFFFFFu ? 0x7FFFFFFFu : ms));
    }
    void Stop() override { stop_.Set(); }

  private:
    std::shared_ptr<Device> device_;
    const ITickSource& ticks_;
    StopEvent stop_;
    std::deque<CommCompletion> backlog_;
};

std::unique_ptr<ICommWait> SimDevice::CreateWait(const std::shared_ptr<Device>& self,
                                                 const ITickSource& ticks) {
    auto wait = std::make_unique<SimWait>(self, ticks);
    if (!wait->Valid()) {
        return nullptr;
    }
    return wait;
}

// Connects to a simulator; the first line says whether the port is free.
int ConnectSim(const QString& path, int& fdOut, std::uint32_t& status) {
    const QByteArray native = QFile::encodeName(path);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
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

}  // namespace

LinuxSerialApi::LinuxSerialApi(const PortMap& map, const ITickSource& ticks)
    : map_(map), ticks_(ticks), identity_(map) {}

void LinuxSerialApi::SetSystemFolders(const QString& byIdDir, const QString& sysTtyDir) {
    identity_.SetSystemFolders(byIdDir, sysTtyDir);
}

QString LinuxSerialApi::DevicePath(const QString& name) const {
    return identity_.DevicePath(name);
}

LinuxSerialApi::~LinuxSerialApi() = default;

std::shared_ptr<LinuxSerialApi::Device> LinuxSerialApi::Find(CommHandle handle) const {
    std::lock_guard lock(mutex_);
    const auto it = devices_.find(handle);
    if (it == devices_.end()) {
        g_lastError = winerr::kInvalidHandle;
        return nullptr;
    }
    return it->second;
}

CommHandle LinuxSerialApi::CreateFile(const QString& name) {
    const QString path = identity_.Resolve(name);
    if (path.isEmpty()) {
        g_lastError = winerr::kFileNotFound;
        return kInvalidCommHandle;
    }
    std::shared_ptr<Device> device;
    if (path.startsWith(QLatin1String(kSimPrefix))) {
        int fd = -1;
        std::uint32_t status = 0;
        if (const int err = ConnectSim(path.mid(int(std::strlen(kSimPrefix))), fd, status)) {
            g_lastError = WinErrorFromErrno(err);
            return kInvalidCommHandle;
        }
        device = std::make_shared<SimDevice>(fd, status);
    } else {
        const QByteArray native = QFile::encodeName(path);
        // Non-blocking, so that the open does not wait for a carrier.
        const int fd = ::open(native.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            g_lastError = WinErrorFromErrno(errno);
            return kInvalidCommHandle;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int err = errno;
            ::close(fd);
            g_lastError = WinErrorFromErrno(err == EWOULDBLOCK ? EBUSY : err);
            return kInvalidCommHandle;
        }
        // Not every file is a terminal; the file-type check tells them apart.
        ::ioctl(fd, TIOCEXCL);
        if (::isatty(fd)) {
            RequestLowLatency(fd, path, identity_.SysTtyDir());
            identity_.Remember(name, path);
        }
        device = std::make_shared<TtyDevice>(fd);
    }
    std::lock_guard lock(mutex_);
    const CommHandle handle = next_++;
    devices_.emplace(handle, std::move(device));
    return handle;
}

FileType LinuxSerialApi::GetFileType(CommHandle handle) {
    const auto d = Find(handle);
    return d ? d->Type() : FileType::Unknown;
}

bool LinuxSerialApi::SetCommState(CommHandle handle, const DCB& dcb) {
    const auto d = Find(handle);
    if (!d) {
        return false;
    }
    if (const int err = d->SetState(dcb)) {
        return FailErrno(err);
    }
    return true;
}

bool LinuxSerialApi::GetCommTimeouts(CommHandle handle, CommTimeouts& timeouts) {
    const auto d = Find(handle);
    if (!d) {
        return false;
    }
    std::lock_guard lock(d->mutex);
    timeouts = d->timeouts;
    return true;
}

bool LinuxSerialApi::SetCommTimeouts(CommHandle handle, const CommTimeouts& timeouts) {
    const auto d = Find(handle);
    if (!d) {
        return false;
    }
    if (const int err = d->SetTimeouts(timeouts)) {
        return FailErrno(err);
    }
    return true;
}

bool LinuxSerialApi::SetupComm(CommHandle handle, std::uint32_t inQueue, std::uint32_t outQueue) {
    // The kernel's queues have fixed sizes; only nonsense is refused.
    const auto d = Find(handle);
    if (!d) {
        return false;
    }
    if (inQueue == 0 || outQueue == 0 || inQueue > 0x7FFFFFFFu || outQueue > 0x7FFFFFFFu) {
        return Fail(winerr::kInvalidParameter);
    }
    return true;
}

bool LinuxSerialApi::SetCommMask(CommHandle handle, std::uint32_t mask) {
    const auto d = Find(handle);
    if (!d) {
        return false;
    }
    if (mask & ~0x1FFu) {
        return Fail(winerr::kInvalidParameter);
    }
    d->mask.store(mask);
    return true;
}

std::unique_ptr<ICommWait> LinuxSerialApi::CreateCommWait(CommHandle handle) {
    const auto d = Find(handle);
    if (!d) {
        return nullptr;
    }
    auto wait = d->CreateWait(d, ticks_);
    if (!wait) {
        g_lastError = WinErrorFromErrno(errno);
    }
    return wait;
}

bool LinuxSerialApi::ClearCommError(CommHandle handle, std::uint32_t& errors, ComStat& stat) {
    const auto d = Find(handle);
    if (!d) {
        return false;
    }
    errors = 0;
    stat = ComStat{};
    if (const int err = d->InQueue(stat.cbInQue)) {
        return FailErrno(err);
    }
    return true;
}

bool LinuxSerialApi::GetCommModemStatus(CommHandle handle, std::uint32_t& status) {
    const auto d = Find(handle);
    if (!d) {
        return false;
    }
    if (const int err = d->ModemStatus(status)) {
        return FailErrno(err);
    }
    return true;
}

bool LinuxSerialApi::PurgeComm(CommHandle handle, std::uint32_t flags) {
    const auto d = Find(handle);
    if (!d) {
        return false;
    }
    if (const int err = d->Purge(flags)) {
        return FailErrno(err);
    }
    return true;
}

bool LinuxSerialApi::CloseHandle(CommHandle handle) {
    std::shared_ptr<Device> device;
    {
        std::lock_guard lock(mutex_);
        const auto it = devices_.find(handle);
        if (it == devices_.end()) {
            return Fail(winerr::kInvalidHandle);
        }
        device = std::move(it->second);
        devices_.erase(it);
    }
    // The descriptor closes when the last user (a wait still alive) lets go.
    return true;
}

std::uint32_t LinuxSerialApi::GetLastError() const {
    return g_lastError;
}

int LinuxSerialApi::NativeDescriptor(CommHandle handle) const {
    const auto d = Find(handle);
    return d ? d->Fd() : -1;
}

}  // namespace platform
