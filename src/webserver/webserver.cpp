/*
 * Runs the HTTP side on a thread of its own. WebServer owns the thread and a Worker living on it,
 * and the Worker binds a ConnectionGuard listening socket to an HttpAnswers parser that answers
 * through AnswerFor over the current content. Publish stores the newest ContentMaker under the
 * mutex and queues at most one wake-up. MakePending then runs the maker on the worker thread and
 * swaps in the shared content that Current hands out. Start sets the port only after listening
 * succeeds, and Stop closes the sockets on the worker thread before the thread quits.
 */
#include "webserver/webserver.h"

#include "webserver/connectionguard.h"
#include "webserver/routes.h"

#include <QAbstractHttpServer>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QThread>

namespace webserver {

namespace {

// QAbstractHttpServer parses the requests; this only answers them.
class HttpAnswers final : public QAbstractHttpServer {
  public:
    explicit HttpAnswers(const WebServer& owner) : owner_(owner) {}

  protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override {
        // Current() copies the shared pointer under the mutex, so this content stays alive for the
        // whole answer even if MakePending replaces it meanwhile. Before the first publish it is
        // null, which gives 503.
        const Answer answer = AnswerFor(request.method() == QHttpServerRequest::Method::Get,
                                        request.url().path(), owner_.Current().get());
        QHttpServerResponder responder = makeResponder(request, socket);
        // Only the 405 answer adds an Allow header naming GET. Both branches forbid caching, so
        // polling phones fetch fresh pages each time.
        if (answer.status == 405) {
            responder.write(answer.body,
                            {{"Content-Type", answer.contentType},
                             {"Allow", "GET"},
                             {"Cache-Control", "no-store"},
                             {"X-Content-Type-Options", "nosniff"}},
                            QHttpServerResponder::StatusCode(answer.status));
        } else {
            responder.write(answer.body,
                            {{"Content-Type", answer.contentType},
                             {"Cache-Control", "no-store"},
                             {"X-Content-Type-Options", "nosniff"}},
                            QHttpServerResponder::StatusCode(answer.status));
        }
        // Every request is answered right here, so true is returned for all of them.
        return true;
    }
    void missingHandler(const QHttpServerRequest&, QTcpSocket*) override {}

  private:
    // Stays valid because WebServer's destructor calls Stop, which closes this parser on the
    // worker thread first.
    const WebServer& owner_;
};

}  // namespace

// Lives on the server's thread; owns the listening socket and the parser.
class WebServer::Worker final : public QObject {
  public:
    Worker(WebServer& owner, const Limits& limits) : owner_(owner), limits_(limits) {}

    std::optional<QString> Listen(const QString& address, quint16 port, quint16& boundPort) {
        QHostAddress host(QHostAddress::Any);
        // An empty or blank address keeps QHostAddress::Any. Any other text must parse as an IP
        // address, or the German message quotes the trimmed text.
        if (!address.trimmed().isEmpty() && !host.setAddress(address.trimmed())) {
            return QStringLiteral(
                       "„%1“ ist keine IP-Adresse. Bitte eine Adresse wie 192.168.1.10 "
                       "eingeben oder das Feld leer lassen (alle Netzwerke).")
                .arg(address.trimmed());
        }
        // The guard stays in a unique_ptr until listen succeeds, so a failed listen frees it on
        // return.
        auto guard = std::make_unique<ConnectionGuard>(limits_);
        if (!guard->listen(host, port)) {
            return ListenErrorText(guard->serverError(), address.trimmed(), port,
                                   guard->errorString());
        }
        // With port 0 the system picks the port, and serverPort reports the one actually bound.
        boundPort = guard->serverPort();
        http_ = std::make_unique<HttpAnswers>(owner_);
        guard_ = guard.release();
        // Parenting the guard to the parser means that resetting http_ deletes the listening
        // socket too, so guard_ does not own it.
        guard_->setParent(http_.get());
        http_->bind(guard_);
        return std::nullopt;
    }

    void Close() {
        // guard_ is cleared before the reset because http_.reset() deletes the object it points
        // to.
        guard_ = nullptr;
        http_.reset();  // the listening socket and every connection with it
    }

  private:
    WebServer& owner_;
    const Limits limits_;
    std::unique_ptr<HttpAnswers> http_;
    ConnectionGuard* guard_ = nullptr;
};

WebServer::WebServer(Limits limits, QObject* parent) : QObject(parent), limits_(limits) {}

WebServer::~WebServer() {
    Stop();
}

std::optional<QString> WebServer::Start(const QString& address, quint16 port) {
    Stop();
    thread_ = std::make_unique<QThread>();
    thread_->setObjectName(QStringLiteral("webserver"));
    // A raw pointer, since the thread's finished signal deletes the worker through deleteLater on
    // its own thread.
    worker_ = new Worker(*this, limits_);
    worker_->moveToThread(thread_.get());
    connect(thread_.get(), &QThread::finished, worker_, &QObject::deleteLater);
    thread_->start();

    std::optional<QString> error;
    quint16 bound = 0;
    // Blocks until Listen has run on the worker thread, which keeps the lambda's references to
    // error, bound, address and port valid.
    QMetaObject::invokeMethod(
        worker_, [&] { error = worker_->Listen(address, port, bound); },
        Qt::BlockingQueuedConnection);
    if (error) {
        // A failed listen tears the new thread down again before the reason is returned.
        Stop();
        return error;
    }
    std::lock_guard lock(mutex_);
    port_ = bound;
    // A maker published before Start had no worker to wake, so it is posted now. wakePosted_ keeps
    // at most one wake-up queued.
    if (pending_ && !wakePosted_) {
        wakePosted_ = true;
        QMetaObject::invokeMethod(
            worker_, [this] { MakePending(); }, Qt::QueuedConnection);
    }
    return std::nullopt;
}

void WebServer::Stop() {
    if (!thread_) {
        return;
    }
    // Close has to run on the worker thread, where the sockets live. Blocking keeps worker_ valid
    // until it returns.
    QMetaObject::invokeMethod(
        worker_, [this] { worker_->Close(); }, Qt::BlockingQueuedConnection);
    thread_->quit();
    thread_->wait();  // deletes the worker on its way out
    thread_.reset();
    // Clearing port_ makes Listening() false. Clearing wakePosted_ lets the next Publish after a
    // Start post a fresh wake-up.
    std::lock_guard lock(mutex_);
    worker_ = nullptr;
    wakePosted_ = false;
    port_ = 0;
}

bool WebServer::Listening() const {
    return Port() != 0;
}

quint16 WebServer::Port() const {
    std::lock_guard lock(mutex_);
    return port_;
}

void WebServer::Publish(ContentMaker maker) {
    std::lock_guard lock(mutex_);
    pending_ = std::move(maker);
    // Without a worker the maker just waits in pending_. A later maker overwrites an earlier one
    // that has not been made yet, so only the newest state is built.
    if (worker_ && !wakePosted_) {
        wakePosted_ = true;
        QMetaObject::invokeMethod(
            worker_, [this] { MakePending(); }, Qt::QueuedConnection);
    }
}

std::shared_ptr<const WebContent> WebServer::Current() const {
    std::lock_guard lock(mutex_);
    return current_;
}

// Runs on the worker thread. The maker is taken out under the lock but called outside it, so
// Publish and Current never wait for pages to be built.
void WebServer::MakePending() {
    ContentMaker maker;
    std::uint64_t version = 0;
    {
        std::lock_guard lock(mutex_);
        wakePosted_ = false;
        maker = std::move(pending_);
        pending_ = nullptr;
        // A wake-up that finds nothing pending returns without using up a version number.
        if (!maker) {
            return;
        }
        // Versions start at 1 and rise by one for each content that is made. The first made
        // content is version 1, so 0 never names served content.
        version = nextVersion_++;
    }
    auto content = std::make_shared<const WebContent>(maker(version));
    {
        std::lock_guard lock(mutex_);
        current_ = std::move(content);
    }
    // Emitted on the worker thread, after current_ already holds this version.
    emit Published(version);
}

QString ListenErrorText(int socketError, const QString& address, quint16 port,
                        const QString& systemText) {
    // For example, an empty address with port 8080 gives "Port 8080", and a given address gives
    // that address followed by ", Port 8080".
    const QString where = address.isEmpty() ? QStringLiteral("Port %1").arg(port)
                                            : QStringLiteral("%1, Port %2").arg(address).arg(port);
    // socketError is a QAbstractSocket::SocketError passed as an int. Three common causes get
    // their own advice, and any other error falls back to the system's text.
    switch (static_cast<QAbstractSocket::SocketError>(socketError)) {
        case QAbstractSocket::AddressInUseError:
            return QStringLiteral(
                       "Der Webserver kann nicht starten: %1 ist schon belegt (von einem anderen "
                       "Programm oder einem zweiten Pistavo). Bitte einen anderen Port wählen.")
                .arg(where);
        case QAbstractSocket::SocketAccessError:
            return QStringLiteral(
                       "Der Webserver darf %1 nicht benutzen: Ports unter 1024 sind dem System "
                       "vorbehalten. Bitte einen Port ab 1024 wählen, z. B. 8080.")
                .arg(where);
        case QAbstractSocket::SocketAddressNotAvailableError:
            return QStringLiteral(
                       "Der Webserver kann nicht starten: Die Adresse %1 gehört zu keinem "
                       "Netzwerkanschluss dieses Rechners. Bitte das Feld leer lassen (alle "
                       "Netzwerke) oder eine Adresse dieses Rechners eingeben.")
                .arg(address);
        default:
            return QStringLiteral("Der Webserver kann auf %1 nicht starten: %2.")
                .arg(where, systemText);
    }
}

}  // namespace webserver
