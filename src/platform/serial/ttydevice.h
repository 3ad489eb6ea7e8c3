/*
 * Owns one open tty descriptor and serves each Device call by handing it on: settings and purges
 * go to the termios bridge, modem status and queue size to the shared ITtyLines object, and waits
 * to a TtyWait built by CreateWait.
 */
#pragma once

// The tty behind a handle: its settings through termios, its lines and
// queue through the modem-control ioctls (ITtyLines, which a test can
// replace with an emulation). The wait for line changes is in ttywait.cpp.

#include "platform/serial/serialdevice.h"
#include "platform/serial/termiosbridge.h"
#include "platform/serial/ttylines.h"

#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::serialdetail {

class TtyDevice final : public Device {
  public:
    // Takes ownership of fd; the destructor releases its flock lock and closes it.
    TtyDevice(int fd, std::shared_ptr<ITtyLines> lines) : fd_(fd), lines_(std::move(lines)) {}
    ~TtyDevice() override {
        ::flock(fd_, LOCK_UN);
        ::close(fd_);
    }

    // Judged from fstat's mode: a failing fstat gives Unknown, a regular file counts as Disk, and
    // FIFOs and sockets both count as Pipe.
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
        if (const int err = lines_->Lines(fd_, lines)) {
            return err;
        }
        // StatusFromTiocm turns the TIOCM bits into the modem status word.
        status = StatusFromTiocm(lines);
        return 0;
    }
    int InQueue(std::uint32_t& count) override {
        int n = 0;
        if (const int err = lines_->InQueue(fd_, n)) {
            return err;
        }
        // A negative count from the driver is reported as zero.
        count = static_cast<std::uint32_t>(n < 0 ? 0 : n);
        return 0;
    }
    // Either receive flag flushes input and either transmit flag flushes output, so TXCLEAR with
    // RXABORT gives TCIOFLUSH; flags with neither direction make no call.
    int Purge(std::uint32_t flags) override {
        return termios::Flush(fd_, flags & (PURGE_RXCLEAR | PURGE_RXABORT),
                              flags & (PURGE_TXCLEAR | PURGE_TXABORT));
    }
    // Returns null when the new wait's stop event is not valid.
    std::unique_ptr<ICommWait> CreateWait(const std::shared_ptr<Device>& self,
                                          const ITickSource& ticks) override;
    int Fd() const override { return fd_; }

  private:
    int fd_;
    std::shared_ptr<ITtyLines> lines_;
};

}  // namespace platform::serialdetail
