#pragma once

#include "webserver/webcontent.h"

#include <QObject>
#include <QString>

#include <memory>
#include <mutex>
#include <optional>

class QThread;

namespace webserver {

// How much the server takes from the network before it hangs up.
struct Limits {
    int maxConnections = 64;         // the oldest idle one goes for a new one
    qint64 maxRequestBytes = 65536;  // received since the last answer
    int idleMs = 30000;              // a connection that sends nothing this long goes
};

// The built-in web server for phones on the event's network. It runs on a
// thread of its own: the window thread only hands over what to show
// (Publish), which is made into pages there, so neither an edge nor the
// display clock waits for a client. It answers GET and HEAD for the pages it
// made, nothing else, and reads no file.
class WebServer final : public QObject {
    Q_OBJECT
  public:
    explicit WebServer(Limits limits = {}, QObject* parent = nullptr);
    ~WebServer() override;
    WebServer(const WebServer&) = delete;
    WebServer& operator=(const WebServer&) = delete;

    // Listens on address (empty: every interface) and port (0: one the
    // system picks). Nothing when it listens, else the reason in German.
    // A server that listens is stopped first.
    std::optional<QString> Start(const QString& address, quint16 port);
    void Stop();
    bool Listening() const;
    // The port it listens on, 0 when it does not.
    quint16 Port() const;

    // The newest state: made into pages on the server's thread, later ones
    // replacing one that waits there.
    void Publish(ContentMaker maker);
    // The content the server answers with now; empty before the first.
    std::shared_ptr<const WebContent> Current() const;

  signals:
    // The content of this version is served now (from the server's thread).
    void Published(quint64 version);

  private:
    class Worker;
    void MakePending();

    const Limits limits_;
    mutable std::mutex mutex_;
    std::shared_ptr<const WebContent> current_;
    ContentMaker pending_;
    bool wakePosted_ = false;
    std::uint64_t nextVersion_ = 1;
    quint16 port_ = 0;
    std::unique_ptr<QThread> thread_;
    Worker* worker_ = nullptr;  // lives on thread_, deleted there
};

// The German message for a port that cannot be listened on.
QString ListenErrorText(int socketError, const QString& address, quint16 port,
                        const QString& systemText);

}  // namespace webserver
