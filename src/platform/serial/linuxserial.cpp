/*
 * Implements the serial API on Linux. CreateFile resolves a port name through the identity map,
 * then opens either a simulated port over a socket (paths starting with kSimPrefix) or a device
 * file locked for exclusive use. It wraps the result in a Device filed under a new handle. Every
 * other call finds the device by handle, delegates to it and turns an errno result into a Windows
 * code kept in g_lastError, which GetLastError returns. The handle table is guarded by mutex_, and
 * devices are shared pointers, so a wait from CreateCommWait keeps its device alive after
 * CloseHandle.
 */
#include "platform/serial/linuxserial.h"

#include "platform/serial/serialdevice.h"
#include "platform/serial/simdevice.h"
#include "platform/serial/ttydevice.h"
#include "platform/serial/ttyinfo.h"
#include "platform/serial/ttylines.h"

#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace platform {

using namespace serialdetail;

namespace {

// Stores the code and returns false, so callers can end with return Fail(...).
bool Fail(std::uint32_t code) {
    g_lastError = code;
    return false;
}

bool FailErrno(int err) {
    return Fail(WinErrorFromErrno(err));
}

}  // namespace

// Maps an errno to the closest Windows code: 0 stays 0 and any errno not listed becomes
// kGenFailure. For example, ENOENT gives kFileNotFound and EBUSY gives kAccessDenied.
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

// The identity map is built from the same port map. Tty lines default to the kernel's.
LinuxSerialApi::LinuxSerialApi(const PortMap& map, const ITickSource& ticks)
    : map_(map), ticks_(ticks), identity_(map), ttyLines_(KernelTtyLines()) {}

// Only devices opened afterwards use the new lines, because TtyDevice takes the pointer at open.
void LinuxSerialApi::SetTtyLines(std::shared_ptr<ITtyLines> lines) {
    std::lock_guard lock(mutex_);
    ttyLines_ = std::move(lines);
}

void LinuxSerialApi::SetSystemFolders(const QString& byIdDir, const QString& sysTtyDir) {
    identity_.SetSystemFolders(byIdDir, sysTtyDir);
}

QString LinuxSerialApi::DevicePath(const QString& name) const {
    return identity_.DevicePath(name);
}

LinuxSerialApi::~LinuxSerialApi() = default;

// Returns a copy of the shared pointer, so the device outlives a concurrent CloseHandle for as
// long as this call uses it. A miss sets kInvalidHandle.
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
    // A name that resolves to nothing fails with kFileNotFound before anything is opened.
    if (path.isEmpty()) {
        g_lastError = winerr::kFileNotFound;
        return kInvalidCommHandle;
    }
    std::shared_ptr<Device> device;
    if (path.startsWith(QLatin1String(kSimPrefix))) {
        int fd = -1;
        std::uint32_t status = 0;
        // The path after the prefix names the socket. A nonzero result is an errno, and on success
        // fd and the initial status word are filled in.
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
        // A second holder of the lock gets EWOULDBLOCK, reported as EBUSY, which maps to
        // kAccessDenied like EWOULDBLOCK itself. errno is saved before close can change it, and
        // the descriptor is closed so a failed open leaks nothing.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int err = errno;
            ::close(fd);
            g_lastError = WinErrorFromErrno(err == EWOULDBLOCK ? EBUSY : err);
            return kInvalidCommHandle;
        }
        // Not every file is a terminal; the file-type check tells them apart.
        ::ioctl(fd, TIOCEXCL);
        // Only terminals get low latency and have their name-to-path pair remembered.
        if (::isatty(fd)) {
            RequestLowLatency(fd, path, identity_.SysTtyDir());
            identity_.Remember(name, path);
        }
        // Reads ttyLines_ under the lock that SetTtyLines takes. This lock ends with the block,
        // before the one below, since the mutex is not taken twice.
        std::lock_guard lock(mutex_);
        device = std::make_shared<TtyDevice>(fd, ttyLines_);
    }
    std::lock_guard lock(mutex_);
    // Handles count up and are not reused by this object.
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
    // Both sizes must lie in 1 through 0x7FFFFFFF. The values are then dropped.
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
    // Bits above 0x1FF are refused. The mask is stored in the device's atomic without mutex_.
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
    // The wait gets its own shared pointer to the device. On failure, errno left by CreateWait
    // becomes the last error.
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
    // Line errors are always reported as none. Only the input queue count is filled.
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
        // Moving the pointer out means the device is released at return, after mutex_ has been let
        // go.
        device = std::move(it->second);
        devices_.erase(it);
    }
    // The descriptor closes when the last user (a wait still alive) lets go.
    return true;
}

std::uint32_t LinuxSerialApi::GetLastError() const {
    return g_lastError;
}

// An unknown handle yields -1 and sets kInvalidHandle through Find.
int LinuxSerialApi::NativeDescriptor(CommHandle handle) const {
    const auto d = Find(handle);
    return d ? d->Fd() : -1;
}

}  // namespace platform
