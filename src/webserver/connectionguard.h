#pragma once

#include "webserver/webserver.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <vector>

namespace webserver {

// The listening socket that keeps the server's connections in bounds before
// the HTTP library sees them: at most maxConnections at once (a new one
// pushes out the one quiet for longest, so a crowd of idle connections
// cannot lock phones out), a connection that sends more than
// maxRequestBytes without getting an answer, or nothing for idleMs, is cut.
class ConnectionGuard final : public QTcpServer {
    Q_OBJECT
  public:
    explicit ConnectionGuard(const Limits& limits, QObject* parent = nullptr);

    // Connections open now.
    int OpenConnections();

  protected:
    void incomingConnection(qintptr descriptor) override;

  private:
    struct Connection {
        QPointer<QTcpSocket> socket;
        qint64 received = 0;  // since the last answer
        qint64 lastHeardMs = 0;
    };
    Connection* Find(QTcpSocket* socket);
    void Prune();
    void Cut(QTcpSocket* socket);

    const Limits limits_;
    QElapsedTimer clock_;
    std::vector<Connection> connections_;
};

}  // namespace webserver
