/*
 * A QTcpServer that attaches limits to each accepted socket before handing it on through
 * addPendingConnection. It keeps a list of its connections, each with the bytes received since its
 * last write and the moment data last arrived. When the count reaches maxConnections, the least
 * recently heard connection is cut. A connection is also cut after idleMs without data, or when
 * its bytes exceed maxRequestBytes. Entries whose socket is gone or unconnected are pruned before
 * counting.
 */
#include "webserver/connectionguard.h"

#include <QTimer>

#include <algorithm>

namespace webserver {

ConnectionGuard::ConnectionGuard(const Limits& limits, QObject* parent)
    : QTcpServer(parent), limits_(limits) {
    // lastHeardMs values are milliseconds since this clock was started in the constructor.
    clock_.start();
}

int ConnectionGuard::OpenConnections() {
    Prune();
    return static_cast<int>(connections_.size());
}

ConnectionGuard::Connection* ConnectionGuard::Find(QTcpSocket* socket) {
    const auto it = std::find_if(connections_.begin(), connections_.end(),
                                 [socket](const Connection& c) { return c.socket == socket; });
    return it == connections_.end() ? nullptr : &*it;
}

void ConnectionGuard::Prune() {
    std::erase_if(connections_, [](const Connection& c) {
        return !c.socket || c.socket->state() == QAbstractSocket::UnconnectedState;
    });
}

void ConnectionGuard::Cut(QTcpSocket* socket) {
    socket->abort();
    socket->deleteLater();
}

void ConnectionGuard::incomingConnection(qintptr descriptor) {
    Prune();
    // max(1, …) keeps room for the new socket even when the limit is 0 or negative. With a limit
    // of 3 and 3 open, the entry with the smallest lastHeardMs goes.
    while (static_cast<int>(connections_.size()) >= std::max(1, limits_.maxConnections)) {
        const auto quietest = std::min_element(
            connections_.begin(), connections_.end(),
            [](const Connection& a, const Connection& b) { return a.lastHeardMs < b.lastHeardMs; });
        // The pointer is copied before erase, because erase invalidates the iterator.
        QPointer<QTcpSocket> socket = quietest->socket;
        connections_.erase(quietest);
        if (socket) {
            Cut(socket);
        }
    }

    auto* socket = new QTcpSocket(this);
    // If the descriptor cannot be adopted, the socket is deleted and never listed.
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    connections_.push_back({socket, 0, clock_.elapsed()});

    // The idle timer is the timer's own connection: it still fires when the
    // HTTP library has let go of a socket it could not read.
    auto* idle = new QTimer(socket);
    idle->setSingleShot(true);
    idle->setInterval(limits_.idleMs);
    connect(idle, &QTimer::timeout, socket, [this, socket] { Cut(socket); });
    idle->start();

    // Connected before the library's own handlers, so this sees every byte
    // before it is parsed.
    connect(socket, &QTcpSocket::readyRead, socket, [this, socket, idle] {
        Connection* c = Find(socket);
        if (!c) {
            return;
        }
        c->received += socket->bytesAvailable();
        c->lastHeardMs = clock_.elapsed();
        idle->start();
        if (c->received > limits_.maxRequestBytes) {
            Cut(socket);
        }
    });
    connect(socket, &QTcpSocket::bytesWritten, socket, [this, socket] {
        if (Connection* c = Find(socket)) {
            // A written reply resets the count, so the byte limit applies to each request rather
            // than to the whole connection.
            c->received = 0;
        }
    });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    addPendingConnection(socket);
}

}  // namespace webserver
