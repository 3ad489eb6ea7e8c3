// The web server through the real main window (offscreen, fake services,
// the real server on a loopback port): switched on in the results window,
// it serves the live page and the feed, a STOP reaches phones without a
// reload, and a port that is taken is told in German and leaves it off.
#include "app/webwiring.h"
#include "app/noticebar.h"
#include "app/resultswiring.h"
#include "app/windowfixture.h"
#include "webserver/webserver.h"

#include <QCheckBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSpinBox>
#include <QTcpServer>

#include <gtest/gtest.h>

namespace {

// Upper bound for every wait on the server or on a reply, in milliseconds. It is generous so that
// a slow loopback or event loop does not fail a test.
constexpr int kWaitMs = 10000;

// A port nobody listens on now.
quint16 FreePort() {
    // Listening on port 0 lets the system pick an unused port. The probe is destroyed on return,
    // which frees that port again for the server to bind.
    QTcpServer probe;
    EXPECT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    return probe.serverPort();
}

// The fixture gives the real web server to the window's services, so the window switches an actual
// listening socket on and off. The manager then fetches from it over HTTP like a phone would.
class WebWindowTest : public WindowTest {
  protected:
    void SetUp() override {
        // This is set before Build() so that the window built there gets this server among its
        // services.
        services.web = &server;
        Build();
    }
    // Members of the base fixture are destroyed after this class's members. Without this reset,
    // the window would outlive the server and manager it was given.
    void TearDown() override { form.reset(); }

    results::WebControls& Controls() { return *form->Web()->Controls(); }

    // Address and port are entered before the box is ticked, because ticking it is what starts the
    // server. The tests check Listening() right after this call.
    void SwitchOn(quint16 port) {
        Controls().edWebAddress->setText(QStringLiteral("127.0.0.1"));
        Controls().seWebPort->setValue(port);
        Controls().cbWeb->setChecked(true);
    }

    // Spins the event loop with qWaitFor until the reply has finished, then returns its whole
    // body. The unique_ptr deletes the reply on return. If the wait times out, the expectation
    // fails and whatever has arrived so far is returned.
    QByteArray Get(const QString& path) {
        std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(
            QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server.Port()).arg(path)))));
        EXPECT_TRUE(QTest::qWaitFor([&] { return reply->isFinished(); }, kWaitMs));
        return reply->readAll();
    }

    // Stores one participant under the given start number, then puts that number and name into the
    // entry fields so the next run is booked to them.
    void Participant(int number, const QString& name, const QString& className) {
        form->Results().Events().SetParticipants({{number, {name, className, {}, {}}}});
        form->Participant->seStartN()->setValue(number);
        form->Participant->editStartN()->setEditText(name);
    }

    webserver::WebServer server;
    QNetworkAccessManager manager;
};

TEST_F(WebWindowTest, OffUntilSwitchedOnThenServesAndShowsItsAddress) {
    EXPECT_FALSE(server.Listening());
    EXPECT_FALSE(Controls().cbWeb->isChecked());

    // The port is read from FreePort() so the test does not collide with anything already on the
    // machine.
    const quint16 port = FreePort();
    SwitchOn(port);
    ASSERT_TRUE(server.Listening());
    EXPECT_EQ(server.Port(), port);
    // The label shows the URL built from the chosen address and port, with a trailing slash.
    EXPECT_EQ(Controls().lbWebAddress->text(), QStringLiteral("http://127.0.0.1:%1/").arg(port));
    EXPECT_TRUE(form->Settings.WebAn);
    EXPECT_EQ(form->Settings.WebPort, port);
    EXPECT_EQ(form->Settings.WebAdresse, "127.0.0.1");

    // The page is only requested once the server holds current data.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.Current() != nullptr; }, kWaitMs));
    const QByteArray page = Get(QStringLiteral("/"));
    EXPECT_TRUE(page.contains("<META charset=utf-8>"));
    EXPECT_TRUE(page.contains("fetch('/stand'"));

    // Unticking stops the server at once and clears the stored setting.
    Controls().cbWeb->setChecked(false);
    EXPECT_FALSE(server.Listening());
    EXPECT_FALSE(form->Settings.WebAn);
}

TEST_F(WebWindowTest, AStopReachesTheFeedAndThePage) {
    // With Laps at 0, the single F9 below ends the run.
    form->Settings.Laps = 0;
    SwitchOn(FreePort());
    ASSERT_TRUE(server.Listening());
    Participant(7, QStringLiteral("Müller"), QStringLiteral("A"));

    // F5 starts the run. The fake clock is then moved 45120 ticks, and ClockTimer() is called by
    // hand because no real timer drives it here. The result then reads "45,12".
    Key(Qt::Key_F5);
    ticks.Advance(45120);
    form->ClockTimer();
    // The run on the track shows before it ends.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Each poll fetches the feed afresh until the running start number 7 shows up.
            const QJsonObject feed =
                QJsonDocument::fromJson(Get(QStringLiteral("/daten.json"))).object();
            return feed[QStringLiteral("aufDerStrecke")][QStringLiteral("startnummer")].toInt() ==
                   7;
        },
        kWaitMs));
    // The version counter from before the stop, kept as text and compared numerically below.
    const QByteArray before = Get(QStringLiteral("/stand"));

    Key(Qt::Key_F9);
    QJsonObject last;
    // Polls until the feed carries a last result; `last` keeps the final fetch for the checks
    // below.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const QJsonObject feed =
                QJsonDocument::fromJson(Get(QStringLiteral("/daten.json"))).object();
            last = feed[QStringLiteral("letztesErgebnis")].toObject();
            return !last.isEmpty();
        },
        kWaitMs));
    EXPECT_EQ(last[QStringLiteral("startnummer")].toInt(), 7);
    EXPECT_EQ(last[QStringLiteral("name")].toString(), QStringLiteral("Müller"));
    EXPECT_EQ(last[QStringLiteral("ergebnis")].toString(), QStringLiteral("45,12"));
    // The only participant with a result takes place 1.
    EXPECT_EQ(last[QStringLiteral("platz")].toInt(), 1);
    // The version moved on, so a phone's page swaps in the new body.
    EXPECT_GT(Get(QStringLiteral("/stand")).toULongLong(), before.toULongLong());
    const QString page = QString::fromUtf8(Get(QStringLiteral("/letztes")));
    EXPECT_TRUE(page.contains(QStringLiteral("Müller"))) << page.toStdString();
    EXPECT_TRUE(page.contains(QStringLiteral("45,12")));
    // The class page at index 1 must list the runner as well.
    const QString classPage = QString::fromUtf8(Get(QStringLiteral("/klasse/1")));
    EXPECT_TRUE(classPage.contains(QStringLiteral("Müller")));
}

TEST_F(WebWindowTest, APortTakenIsToldInGermanAndLeavesItOff) {
    QTcpServer other;
    // Holding a listener on a port makes the server's own listen on it fail.
    ASSERT_TRUE(other.listen(QHostAddress::LocalHost, 0));
    SwitchOn(other.serverPort());
    EXPECT_FALSE(server.Listening());
    // The window unticks the box itself after the failed start.
    EXPECT_FALSE(Controls().cbWeb->isChecked());
    EXPECT_FALSE(form->Settings.WebAn);
    EXPECT_TRUE(Controls().lbWebAddress->text().contains(QStringLiteral("schon belegt")));
    // The same message goes to the notice bar. Streaming the lines into the failure message shows
    // what was there instead.
    EXPECT_TRUE(form->Notices->Lines().join(' ').contains(QStringLiteral("schon belegt")))
        << form->Notices->Lines().join(' ').toStdString();
    // The timer goes on: a run still starts.
    Key(Qt::Key_F5);
    // The failed web server does not hold up the timer: F5 still moves the run out of Ready.
    EXPECT_NE(form->Run().State(), RunState::Ready);
}

// A given address yields exactly one URL. An empty address may yield several, so each is checked
// only for its scheme and port suffix.
TEST(WebAddressesTest, AChosenAddressIsTheOnlyOne) {
    EXPECT_EQ(WebAddresses(QStringLiteral("192.168.4.1"), 8080),
              QStringList{QStringLiteral("http://192.168.4.1:8080/")});
    for (const QString& url : WebAddresses(QString(), 8080)) {
        EXPECT_TRUE(url.startsWith(QStringLiteral("http://"))) << url.toStdString();
        EXPECT_TRUE(url.endsWith(QStringLiteral(":8080/"))) << url.toStdString();
    }
}

}  // namespace
