#pragma once

#include <QByteArray>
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
//
// A change is sent at once by SetLines while the socket has room, without
// ever waiting; what does not fit is queued and sent by the serving thread,
// so a program that stops reading cannot block the caller of SetLines. If
// it falls more than kMaxBacklog bytes behind, it is dropped like an
// unplugged adapter (it reconnects and reads the current lines).
class BarrierSimServer {
  public:
    static constexpr qsizetype kMaxBacklog = 1 << 20;

    BarrierSimServer() = default;
    ~BarrierSimServer();
    BarrierSimServer(const BarrierSimServer&) = delete;
    BarrierSimServer& operator=(const BarrierSimServer&) = delete;

    // Listens on path. An existing file there is replaced only when it is a
    // stale socket that nobody serves; a live one or any other file is left
    // alone. Returns an empty string or the reason for failing.
    QString Listen(const QString& path);
    void Shutdown();

    // Sets the modem-status word (MS_CTS_ON 0x10, MS_DSR_ON 0x20, ...) and
    // tells the connected program if it changed.
    void SetLines(std::uint32_t status);
    std::uint32_t Lines() const;
    bool Connected() const;
    // Changes queued for programs since Listen (each a line change they see).
    std::uint64_t ChangesSent() const;
    // Bytes queued that the program has not read yet (a sender that must not
    // lose changes waits while this is high).
    qsizetype Backlog() const;

    // Drops the connected program, as an unplugged adapter would.
    void Disconnect();

  private:
    void Serve();
    void Wake();                             // mutex held
    void QueueLocked(std::uint32_t status);  // mutex held
    void DropClientLocked();                 // mutex held

    mutable std::mutex mutex_;
    int listenFd_ = -1;
    int clientFd_ = -1;
    int wakeFd_ = -1;
    bool stopping_ = false;
    std::uint32_t status_ = 0;
    QByteArray outgoing_;   // queued for the client, sent by Serve
    bool serving_ = false;  // Serve holds bytes not yet sent; changes queue behind them
    std::uint64_t changesSent_ = 0;
    QString path_;
    std::thread thread_;
};

}  // namespace platform
