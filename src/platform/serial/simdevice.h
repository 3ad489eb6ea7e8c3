#pragma once

// A simulator endpoint behind a handle: a Unix socket served by
// tools/barrier-sim that sends the lines as "LINES <hex>".

#include "platform/serial/lineedges.h"
#include "platform/serial/serialdevice.h"

#include <QByteArray>
#include <QString>

#include <unistd.h>
#include <cerrno>
#include <deque>
#include <mutex>
#include <optional>

namespace platform::serialdetail {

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

// Connects to a simulator; the first line says whether the port is free.
int ConnectSim(const QString& path, int& fdOut, std::uint32_t& status);

}  // namespace platform::serialdetail
