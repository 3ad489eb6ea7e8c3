#pragma once

#include "platform/base/tickcount.h"
#include "platform/serial/portidentity.h"
#include "platform/serial/portmap.h"
#include "platform/serial/serialapi.h"

#include <map>
#include <memory>
#include <mutex>

namespace platform {

class ITtyLines;

// The serial API on Linux. COM names go through the port map to a tty
// device (termios and modem-control ioctls) or to a simulator endpoint
// ("sim:" and a Unix socket served by tools/barrier-sim).
//
// A tty is opened exclusively twice over: TIOCEXCL keeps other programs
// out, and an advisory flock also keeps out root, for whom TIOCEXCL does
// not count. The line-event wait sleeps in TIOCMIWAIT; the stop event
// wakes it with a signal (installed without SA_RESTART) because closing
// the descriptor would not. Drivers without TIOCMIWAIT are read every
// millisecond instead. Which lines changed, and how often, comes from the
// TIOCGICOUNT counters, compared on every round, so that edges that came
// while the worker was busy elsewhere are reported too, one by one; once
// the worker sleeps in TIOCMIWAIT a watch thread compares them again, so
// an edge just before the kernel took them is not left for the next one.
// A USB adapter is asked for low latency when opened (ttyinfo.h), and a
// COM number keeps the adapter it was first opened with (its by-id name),
// so that a re-plugged adapter is found again under a new node.
class LinuxSerialApi final : public ISerialApi {
  public:
    LinuxSerialApi(const PortMap& map, const ITickSource& ticks);
    ~LinuxSerialApi() override;

    CommHandle CreateFile(const QString& name) override;
    FileType GetFileType(CommHandle handle) override;
    bool SetCommState(CommHandle handle, const DCB& dcb) override;
    bool GetCommTimeouts(CommHandle handle, CommTimeouts& timeouts) override;
    bool SetCommTimeouts(CommHandle handle, const CommTimeouts& timeouts) override;
    bool SetupComm(CommHandle handle, std::uint32_t inQueue, std::uint32_t outQueue) override;
    bool SetCommMask(CommHandle handle, std::uint32_t mask) override;
    std::unique_ptr<ICommWait> CreateCommWait(CommHandle handle) override;
    bool ClearCommError(CommHandle handle, std::uint32_t& errors, ComStat& stat) override;
    bool GetCommModemStatus(CommHandle handle, std::uint32_t& status) override;
    bool PurgeComm(CommHandle handle, std::uint32_t flags) override;
    bool CloseHandle(CommHandle handle) override;
    std::uint32_t GetLastError() const override;
    QString DevicePath(const QString& name) const override;

    // The folders of the system's device names and of sysfs (tests use
    // made-up ones).
    void SetSystemFolders(const QString& byIdDir, const QString& sysTtyDir);

    // The descriptor behind a handle (-1 for none), for checks of the line.
    int NativeDescriptor(CommHandle handle) const;

    // The modem-line calls of the ttys opened from now on (tests use an
    // emulation of the kernel's).
    void SetTtyLines(std::shared_ptr<ITtyLines> lines);

    class Device;

  private:
    std::shared_ptr<Device> Find(CommHandle handle) const;

    const PortMap& map_;
    const ITickSource& ticks_;
    mutable std::mutex mutex_;
    std::map<CommHandle, std::shared_ptr<Device>> devices_;
    CommHandle next_ = 1;
    PortIdentity identity_;
    std::shared_ptr<ITtyLines> ttyLines_;
};

// The signal that ends a blocked TIOCMIWAIT.
int SerialStopSignal();

}  // namespace platform
