#pragma once

#include <QString>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

namespace platform {

// The endpoint of a simulated serial port: a Unix socket that one program
// at a time connects to (a port is opened exclusively; a second one is told
// "BUSY"). Each connection starts with the current lines and then receives
// every change, one line "LINES <hex modem-status word>" each. Used by
// tools/barrier-sim and by end-to-end tests.
class BarrierSimServer {
  public:
    BarrierSimServer() = default;
    ~BarrierSimServer();
    BarrierSimServer(const BarrierSimServer&) = delete;
    BarrierSimServer& operator=(const BarrierSimServer&) = delete;

    // Listens on path (an old socket file there is replaced). Returns an
    // empty string or the reason for failing.
    QString Listen(const QString& path);
    void Shutdown();

    // Sets the modem-status word (MS_CTS_ON 0x10, MS_DSR_ON 0x20, ...) and
    // tells the connected program if it changed.
    void SetLines(std::uint32_t status);
    std::uint32_t Lines() const;
    bool Connected() const;

    // Drops the connected program, as an unplugged adapter would.
    void Disconnect();

  private:
    void Serve();
    void SendLocked(std::uint32_t status);  // mutex held

    mutable std::mutex mutex_;
    int listenFd_ = -1;
    int clientFd_ = -1;
    int wakeFd_ = -1;
    std::uint32_t status_ = 0;
    QString path_;
    std::thread thread_;
};

}  // namespace platform
