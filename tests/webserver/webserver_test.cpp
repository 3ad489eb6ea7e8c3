/*
 * Tests WebServer over real loopback sockets. Each test starts a server on a port the system
 * picks, with small limits, and publishes content. It then talks to the server through
 * QNetworkAccessManager, or writes raw bytes on a QTcpSocket so no client alters the request.
 * Publish takes a factory that builds content from a version number, and the Published signal
 * shows when the content is current. The helpers spin the event loop within kWaitMs, so a hang
 * fails the test instead of blocking it.
 */
#include "webserver/webserver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using webserver::WebContent;
using webserver::WebServer;

constexpr int kWaitMs = 10000;  // generous: only a failure waits this long

// Runs the event loop until pred holds or the wait is over.
template <typename Pred>
bool WaitUntil(Pred pred) {
    // Handles events in 20 ms slices, letting server and sockets progress in this thread; returns
    // false once kWaitMs has passed without pred holding.
    QElapsedTimer clock;
    clock.start();
    while (!pred()) {
        if (clock.elapsed() > kWaitMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

struct Reply {
    int status = 0;
    QByteArray contentType;
    QByteArray body;
};

// Embeds last in every page and the feed, so a test can tell which published state answered it.
WebContent Content(std::uint64_t version, const QByteArray& last) {
    WebContent c;
    c.version = version;
    c.page = "<html>alle " + last + "</html>";
    c.last = "<html>" + last + "</html>";
    c.classPages = {"<html>Klasse A</html>", "<html>Klasse B</html>"};
    c.feed = R"({"letztes":")" + last + R"("})";
    return c;
}

class WebServerTest : public testing::Test {
  protected:
    void SetUp() override {
        limits_.maxConnections = 16;
        limits_.maxRequestBytes = 16 * 1024;
        // Short idle time so idle sockets are closed well within kWaitMs.
        limits_.idleMs = 1000;
        server_ = std::make_unique<WebServer>(limits_);
        // Start returns no message on success; port 0 makes the system choose, and Port reports
        // the choice.
        ASSERT_EQ(server_->Start(QStringLiteral("127.0.0.1"), 0), std::nullopt);
        ASSERT_NE(server_->Port(), 0);
        // Publishes before any request, since without content every page answers 503.
        PublishAndWait("Startnummer 1");
    }

    void PublishAndWait(const QByteArray& last) {
        // The spy exists before Publish, so a Published emitted at once is not missed.
        QSignalSpy published(server_.get(), &WebServer::Published);
        // last is captured by value, so the factory stays valid whenever the server calls it.
        server_->Publish([last](std::uint64_t v) { return Content(v, last); });
        ASSERT_TRUE(WaitUntil([&] { return !published.isEmpty(); }));
    }

    Reply Send(const QByteArray& verb, const QString& path, const QByteArray& body = {}) {
        QNetworkRequest request(
            QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server_->Port()).arg(path)));
        // The reply is owned here and deleted on return; non-GET verbs go through
        // sendCustomRequest with the body.
        std::unique_ptr<QNetworkReply> reply(verb == "GET"
                                                 ? manager_.get(request)
                                                 : manager_.sendCustomRequest(request, verb, body));
        QEventLoop loop;
        QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // Bounds the wait; if it ends the loop first, the isFinished check reports the path.
        QTimer::singleShot(kWaitMs, &loop, &QEventLoop::quit);
        loop.exec();
        EXPECT_TRUE(reply->isFinished()) << path.toStdString();
        return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                reply->header(QNetworkRequest::ContentTypeHeader).toByteArray(), reply->readAll()};
    }
    Reply Get(const QString& path) { return Send("GET", path); }

    std::unique_ptr<QTcpSocket> Connect() {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QStringLiteral("127.0.0.1"), server_->Port());
        EXPECT_TRUE(socket->waitForConnected(kWaitMs));
        return socket;
    }

    // True when the server hangs up on the socket within the wait.
    static bool ClosedByServer(QTcpSocket& socket) {
        // A spy made now would miss a disconnect that already happened, so that case is checked
        // first.
        if (socket.state() == QAbstractSocket::UnconnectedState) {
            return true;
        }
        QSignalSpy gone(&socket, &QTcpSocket::disconnected);
        return gone.wait(kWaitMs) || socket.state() == QAbstractSocket::UnconnectedState;
    }

    // What the server answered on a raw socket, up to the end of the headers.
    static QByteArray Head(QTcpSocket& socket) {
        QByteArray got;
        // Reads until the blank line that ends the headers or until a read wait times out, so a
        // partial head may come back.
        while (!got.contains("\r\n\r\n") && socket.waitForReadyRead(kWaitMs)) {
            got += socket.readAll();
        }
        return got;
    }

    void ExpectStillServing() {
        const Reply r = Get(QStringLiteral("/letztes"));
        EXPECT_EQ(r.status, 200);
        EXPECT_TRUE(r.body.contains("Startnummer"));
    }

    webserver::Limits limits_;
    std::unique_ptr<WebServer> server_;
    QNetworkAccessManager manager_;
};

TEST_F(WebServerTest, ServesEveryPageWithItsType) {
    const Reply page = Get(QStringLiteral("/"));
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.contentType, "text/html; charset=utf-8");
    EXPECT_EQ(page.body, "<html>alle Startnummer 1</html>");

    const Reply second = Get(QStringLiteral("/klasse/2"));
    EXPECT_EQ(second.status, 200);
    EXPECT_EQ(second.body, "<html>Klasse B</html>");

    const Reply feed = Get(QStringLiteral("/daten.json"));
    EXPECT_EQ(feed.status, 200);
    EXPECT_EQ(feed.contentType, "application/json; charset=utf-8");
    EXPECT_EQ(QJsonDocument::fromJson(feed.body)[QStringLiteral("letztes")].toString(),
              QStringLiteral("Startnummer 1"));

    EXPECT_EQ(Get(QStringLiteral("/klasse/3")).status, 404);
}

TEST_F(WebServerTest, ANewStateReplacesTheOldAndMovesTheVersion) {
    const QByteArray before = Get(QStringLiteral("/stand")).body;
    PublishAndWait("Startnummer 2");
    const QByteArray after = Get(QStringLiteral("/stand")).body;
    EXPECT_GT(after.toULongLong(), before.toULongLong());
    EXPECT_EQ(Get(QStringLiteral("/letztes")).body, "<html>Startnummer 2</html>");
}

TEST_F(WebServerTest, TheNewestOfABurstOfStatesWins) {
    // A hundred publishes without waiting: states in between may be skipped, but the last must end
    // up current.
    for (int i = 0; i < 100; ++i) {
        server_->Publish(
            [i](std::uint64_t v) { return Content(v, "Lauf " + QByteArray::number(i)); });
    }
    ASSERT_TRUE(
        WaitUntil([&] { return server_->Current()->last == QByteArray("<html>Lauf 99</html>"); }));
    EXPECT_EQ(Get(QStringLiteral("/letztes")).body, "<html>Lauf 99</html>");
}

TEST_F(WebServerTest, WritingMethodsAreRefused) {
    for (const char* verb : {"POST", "PUT", "DELETE"}) {
        const Reply r = Send(verb, QStringLiteral("/"), "stop=1");
        EXPECT_EQ(r.status, 405) << verb;
    }
    ExpectStillServing();
}

TEST_F(WebServerTest, PathsOutsideItsPagesFindNothing) {
    // Raw, so that no client tidies the path first.
    for (const char* path : {"/../../../../etc/passwd", "/%2e%2e/%2e%2e/etc/passwd",
                             "/klasse/../../etc/passwd", "//etc/passwd"}) {
        auto socket = Connect();
        socket->write(QByteArray("GET ") + path + " HTTP/1.1\r\nHost: x\r\n\r\n");
        const QByteArray head = Head(*socket);
        EXPECT_TRUE(head.startsWith("HTTP/1.1 404")) << path << ": " << head.constData();
        // No file content may leak into the answer.
        EXPECT_FALSE(head.contains("root:"));
    }
    ExpectStillServing();
}

TEST_F(WebServerTest, AnOversizedHeaderIsCutOff) {
    auto socket = Connect();
    socket->write("GET / HTTP/1.1\r\nHost: x\r\nX-Long: ");
    const QByteArray chunk(64 * 1024, 'a');
    // 160 chunks of 64 KiB make 10 MiB, far above maxRequestBytes; writing stops once the server
    // has disconnected.
    for (int i = 0; i < 160 && socket->state() == QAbstractSocket::ConnectedState; ++i) {
        socket->write(chunk);  // 10 MB in all, unless cut before
        socket->waitForBytesWritten(100);
    }
    EXPECT_TRUE(ClosedByServer(*socket));
    ExpectStillServing();
}

TEST_F(WebServerTest, MalformedRequestsAreClosed) {
    // No valid method, an unknown version with an extra token, bytes that are no text request, and
    // a negative Content-Length: each must close the socket.
    for (const QByteArray& garbage :
         {QByteArray("HELLO\r\n\r\n"), QByteArray("GET / HTTP/9.9 extra\r\n\r\n"),
          QByteArray("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11),
          QByteArray("GET / HTTP/1.1\r\nContent-Length: -5\r\n\r\n")}) {
        auto socket = Connect();
        socket->write(garbage);
        EXPECT_TRUE(ClosedByServer(*socket)) << garbage.toHex().constData();
    }
    ExpectStillServing();
}

TEST_F(WebServerTest, IdleConnectionsNeitherPileUpNorLockOutAPhone) {
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    // 200 connections are far more than maxConnections, yet a new request is still served, so
    // older ones were pushed out. All 200 must end closed, pushed out or timed out as idle.
    for (int i = 0; i < 200; ++i) {
        idle.push_back(Connect());
    }
    // A phone still gets its page while they hang around.
    ExpectStillServing();
    // Beyond the limit they were pushed out; the rest goes when idle.
    int closed = 0;
    for (auto& socket : idle) {
        closed += ClosedByServer(*socket) ? 1 : 0;
    }
    EXPECT_EQ(closed, 200);
    ExpectStillServing();
}

TEST(WebServerStart, APortTakenGivesAGermanMessage) {
    // Holds a port so the server's Start on it fails; the message must name the port, and
    // Listening stays false.
    QTcpServer other;
    ASSERT_TRUE(other.listen(QHostAddress::LocalHost, 0));
    WebServer server;
    const auto error = server.Start(QStringLiteral("127.0.0.1"), other.serverPort());
    ASSERT_TRUE(error.has_value());
    EXPECT_TRUE(error->contains(QStringLiteral("schon belegt"))) << error->toStdString();
    EXPECT_TRUE(error->contains(QString::number(other.serverPort())));
    EXPECT_FALSE(server.Listening());

    // Another port works from the same object.
    EXPECT_EQ(server.Start(QStringLiteral("127.0.0.1"), 0), std::nullopt);
    EXPECT_TRUE(server.Listening());
}

TEST(WebServerStart, AnAddressThatIsNoneIsNamed) {
    WebServer server;
    // An octet above 255 and text that is no address both get the "keine IP-Adresse" message.
    for (const QString& address :
         {QStringLiteral("192.168.1.300"), QStringLiteral("localhost; rm")}) {
        const auto error = server.Start(address, 0);
        ASSERT_TRUE(error.has_value());
        EXPECT_TRUE(error->contains(QStringLiteral("keine IP-Adresse"))) << error->toStdString();
    }
}

TEST(WebServerStart, StopFreesThePort) {
    WebServer server;
    ASSERT_EQ(server.Start(QStringLiteral("127.0.0.1"), 0), std::nullopt);
    const quint16 port = server.Port();
    server.Stop();
    EXPECT_FALSE(server.Listening());
    QTcpServer again;
    // Binding the same port succeeds only because Stop released it.
    EXPECT_TRUE(again.listen(QHostAddress::LocalHost, port));
}

}  // namespace
