/*
 * Runs a Unix-socket server on one background thread that reports a modem-status word to at most
 * one connected client. Listen binds the socket and creates an eventfd as the stop signal, then
 * starts Serve. Serve polls the eventfd, the listening socket and the client, drops a client that
 * hangs up and accepts a new one only while the slot is free. SetLines sends from the caller's
 * thread, and the same mutex serialises every send and every change of clientFd_. Shutdown stops
 * and joins the thread before it closes any descriptor.
 */
#include "barriersim.h"

#include <QFile>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace platform {

namespace {

// MSG_NOSIGNAL turns a send to a closed peer into an EPIPE failure instead of a SIGPIPE that would
// end the process.
void WriteAll(int fd, const QByteArray& data) {
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::send(fd, data.constData() + done, data.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;  // the program has gone; Serve notices the hang-up
        }
        done += n;
    }
}

QByteArray LinesMessage(std::uint32_t status) {
    return "LINES " + QByteArray::number(status, 16) + '\n';
}

}  // namespace

BarrierSimServer::~BarrierSimServer() {
    Shutdown();
}

QString BarrierSimServer::Listen(const QString& path) {
    // Listening again first stops any running thread, so only one Serve ever runs.
    Shutdown();
    const QByteArray native = QFile::encodeName(path);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The bound is >= so the zero-filled addr keeps a terminating NUL after the path.
    if (native.isEmpty() || static_cast<std::size_t>(native.size()) >= sizeof addr.sun_path) {
        return QStringLiteral("socket path too long: ") + path;
    }
    std::memcpy(addr.sun_path, native.constData(), native.size());
    ::unlink(native.constData());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return QString::fromLocal8Bit(std::strerror(errno));
    }
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 4) != 0) {
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
        return reason;
    }
    {
        std::lock_guard lock(mutex_);
        listenFd_ = fd;
        wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        path_ = path;
    }
    // The thread starts only after the descriptors are stored, because Serve reads them under the
    // mutex.
    thread_ = std::thread([this] { Serve(); });
    return {};
}

void BarrierSimServer::Shutdown() {
    // Without a running thread, Listen never stored any descriptors, so there is nothing to close.
    if (!thread_.joinable()) {
        return;
    }
    {
        std::lock_guard lock(mutex_);
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(wakeFd_, &one, sizeof one);
    }
    // The descriptors are closed only after the join, so Serve never polls one that is already
    // closed.
    thread_.join();
    std::lock_guard lock(mutex_);
    for (int* fd : {&clientFd_, &listenFd_, &wakeFd_}) {
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
    }
    ::unlink(QFile::encodeName(path_).constData());
}

void BarrierSimServer::SetLines(std::uint32_t status) {
    std::lock_guard lock(mutex_);
    // An unchanged word sends nothing, so the client receives only real changes.
    if (status == status_) {
        return;
    }
    status_ = status;
    SendLocked(status);
}

std::uint32_t BarrierSimServer::Lines() const {
    std::lock_guard lock(mutex_);
    return status_;
}

bool BarrierSimServer::Connected() const {
    std::lock_guard lock(mutex_);
    return clientFd_ >= 0;
}

// This only shuts the socket down; Serve then reads 0, closes it and clears clientFd_, so
// Connected stays true until then.
void BarrierSimServer::Disconnect() {
    std::lock_guard lock(mutex_);
    if (clientFd_ >= 0) {
        ::shutdown(clientFd_, SHUT_RDWR);
    }
}

void BarrierSimServer::SendLocked(std::uint32_t status) {
    if (clientFd_ >= 0) {
        WriteAll(clientFd_, LinesMessage(status));
    }
}

void BarrierSimServer::Serve() {
    for (;;) {
        pollfd p[3];
        {
            std::lock_guard lock(mutex_);
            p[0] = {wakeFd_, POLLIN, 0};
            p[1] = {listenFd_, POLLIN, 0};
            p[2] = {clientFd_, POLLIN, 0};  // a negative descriptor is skipped
        }
        if (::poll(p, 3, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        // The stop signal wins even when the other descriptors are ready too.
        if (p[0].revents) {
            return;
        }
        // The client is handled before accept, so a hang-up and a new connection in the same round
        // hand the slot straight over.
        if (p[2].revents) {
            // The program only ever hangs up; anything else is ignored.
            char buf[64];
            const ssize_t n = ::recv(p[2].fd, buf, sizeof buf, MSG_DONTWAIT);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
                std::lock_guard lock(mutex_);
                ::close(clientFd_);
                clientFd_ = -1;
            }
        }
        if (p[1].revents) {
            const int fd = ::accept4(p[1].fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                continue;
            }
            std::lock_guard lock(mutex_);
            // A second client gets "BUSY" and is closed, while the first keeps the slot.
            if (clientFd_ >= 0) {
                WriteAll(fd, "BUSY\n");
                ::close(fd);
            } else {
                clientFd_ = fd;
                SendLocked(status_);
            }
        }
    }
}

}  // namespace platform
