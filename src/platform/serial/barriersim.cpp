#include "platform/serial/barriersim.h"

#include <QFile>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>

namespace platform {

namespace {

QByteArray LinesMessage(std::uint32_t status) {
    return "LINES " + QByteArray::number(status, 16) + '\n';
}

bool SocketAddress(const QByteArray& native, sockaddr_un& addr) {
    addr = sockaddr_un{};
    addr.sun_family = AF_UNIX;
    if (native.isEmpty() || static_cast<std::size_t>(native.size()) >= sizeof addr.sun_path) {
        return false;
    }
    std::memcpy(addr.sun_path, native.constData(), native.size());
    return true;
}

// An empty string when path may be used: absent, or a socket that nobody
// answers on (left behind by a simulator that was killed).
QString CheckExisting(const QByteArray& native, const sockaddr_un& addr) {
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0) {
        return errno == ENOENT ? QString() : QString::fromLocal8Bit(std::strerror(errno));
    }
    if (!S_ISSOCK(st.st_mode)) {
        return QStringLiteral("a file that is no socket exists there; not replaced");
    }
    const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0) {
        return QString::fromLocal8Bit(std::strerror(errno));
    }
    const bool live = ::connect(probe, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
    const int err = errno;
    ::close(probe);
    if (live) {
        return QStringLiteral("another simulator is serving this socket");
    }
    if (err != ECONNREFUSED) {
        return QString::fromLocal8Bit(std::strerror(err));
    }
    ::unlink(native.constData());  // stale
    return {};
}

}  // namespace

BarrierSimServer::~BarrierSimServer() {
    Shutdown();
}

QString BarrierSimServer::Listen(const QString& path) {
    Shutdown();
    const QByteArray native = QFile::encodeName(path);
    sockaddr_un addr{};
    if (!SocketAddress(native, addr)) {
        return QStringLiteral("socket path too long: ") + path;
    }
    if (const QString reason = CheckExisting(native, addr); !reason.isEmpty()) {
        return reason;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return QString::fromLocal8Bit(std::strerror(errno));
    }
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 4) != 0) {
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
        return reason;
    }
    // Without it Shutdown could never wake the serving thread.
    const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) {
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
        ::unlink(native.constData());
        return reason;
    }
    {
        std::lock_guard lock(mutex_);
        listenFd_ = fd;
        wakeFd_ = wake;
        stopping_ = false;
        changesSent_ = 0;
        path_ = path;
    }
    thread_ = std::thread([this] { Serve(); });
    return {};
}

void BarrierSimServer::Shutdown() {
    if (!thread_.joinable()) {
        return;
    }
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        Wake();
    }
    thread_.join();
    std::lock_guard lock(mutex_);
    for (int* fd : {&clientFd_, &listenFd_, &wakeFd_}) {
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
    }
    outgoing_.clear();
    ::unlink(QFile::encodeName(path_).constData());
}

void BarrierSimServer::Wake() {
    if (wakeFd_ < 0) {
        return;
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wakeFd_, &one, sizeof one);
}

void BarrierSimServer::SetLines(std::uint32_t status) {
    std::lock_guard lock(mutex_);
    if (status == status_) {
        return;
    }
    status_ = status;
    if (clientFd_ < 0) {
        return;
    }
    if (outgoing_.isEmpty() && !serving_) {
        // Sent at once while the socket has room, so that the program sees
        // the line change when it is made, as it would on a real line; what
        // does not fit goes to the serving thread, which never blocks us.
        const QByteArray message = LinesMessage(status);
        const ssize_t n =
            ::send(clientFd_, message.constData(), message.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n == message.size()) {
            ++changesSent_;
            return;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            Wake();  // gone: the serving thread sees the hang-up and drops it
            return;
        }
        outgoing_ = message.mid(std::max<ssize_t>(n, 0));
        ++changesSent_;
        Wake();
        return;
    }
    QueueLocked(status);
    Wake();  // the serving thread sends, without the lock
}

std::uint32_t BarrierSimServer::Lines() const {
    std::lock_guard lock(mutex_);
    return status_;
}

bool BarrierSimServer::Connected() const {
    std::lock_guard lock(mutex_);
    return clientFd_ >= 0;
}

std::uint64_t BarrierSimServer::ChangesSent() const {
    std::lock_guard lock(mutex_);
    return changesSent_;
}

qsizetype BarrierSimServer::Backlog() const {
    std::lock_guard lock(mutex_);
    return outgoing_.size();
}

void BarrierSimServer::Disconnect() {
    std::lock_guard lock(mutex_);
    if (clientFd_ >= 0) {
        ::shutdown(clientFd_, SHUT_RDWR);
    }
}

void BarrierSimServer::QueueLocked(std::uint32_t status) {
    if (outgoing_.size() > kMaxBacklog) {
        // The program has stopped reading: let it go rather than pile up.
        ::shutdown(clientFd_, SHUT_RDWR);
        return;
    }
    outgoing_ += LinesMessage(status);
    ++changesSent_;
}

void BarrierSimServer::DropClientLocked() {
    ::close(clientFd_);
    clientFd_ = -1;
    outgoing_.clear();
    serving_ = false;
}

void BarrierSimServer::Serve() {
    QByteArray sending;  // taken from outgoing_, written without the lock
    qsizetype sent = 0;
    for (;;) {
        pollfd p[3];
        int client = -1;
        {
            std::lock_guard lock(mutex_);
            if (stopping_) {
                // The last changes still go out if the program has room
                // for them: a script's final "off" must not be lost.
                if (clientFd_ >= 0) {
                    const QByteArray rest = sending.mid(sent) + outgoing_;
                    [[maybe_unused]] const ssize_t n = ::send(
                        clientFd_, rest.constData(), rest.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
                }
                return;
            }
            if (sent == sending.size() && !outgoing_.isEmpty()) {
                sending.swap(outgoing_);
                outgoing_.clear();
                sent = 0;
            }
            // While bytes are on their way here, a change must queue behind them.
            serving_ = sent < sending.size();
            client = clientFd_;
            p[0] = {wakeFd_, POLLIN, 0};
            p[1] = {listenFd_, POLLIN, 0};
            // A negative descriptor is skipped.
            p[2] = {client, short(POLLIN | (sent < sending.size() ? POLLOUT : 0)), 0};
        }
        if (::poll(p, 3, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if (p[0].revents) {
            std::uint64_t count = 0;
            [[maybe_unused]] const ssize_t n = ::read(p[0].fd, &count, sizeof count);
        }
        bool hangUp = false;
        if (client >= 0 && (p[2].revents & POLLOUT)) {
            const ssize_t n = ::send(client, sending.constData() + sent, sending.size() - sent,
                                     MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                sent += n;
            } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                hangUp = true;
            }
        }
        if (client >= 0 && (p[2].revents & (POLLIN | POLLHUP | POLLERR))) {
            // The program only ever hangs up; anything else is ignored.
            char buf[64];
            const ssize_t n = ::recv(client, buf, sizeof buf, MSG_DONTWAIT);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
                hangUp = true;
            }
        }
        if (hangUp) {
            std::lock_guard lock(mutex_);
            if (clientFd_ == client) {
                DropClientLocked();
            }
            sending.clear();
            sent = 0;
        }
        if (p[1].revents) {
            const int fd = ::accept4(p[1].fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd < 0) {
                continue;
            }
            std::unique_lock lock(mutex_);
            if (clientFd_ >= 0) {
                lock.unlock();
                [[maybe_unused]] const ssize_t n =
                    ::send(fd, "BUSY\n", 5, MSG_NOSIGNAL | MSG_DONTWAIT);
                ::close(fd);
            } else {
                clientFd_ = fd;
                outgoing_ = LinesMessage(status_);  // the lines as they are now
                sending.clear();
                sent = 0;
            }
        }
    }
}

}  // namespace platform
