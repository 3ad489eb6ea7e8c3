/*
 * Keeps the web server in step with the settings WebAn, WebPort and WebAdresse. The constructor
 * shows the stored values in a WebControls block handed to the results window, then applies them;
 * each change from the block is stored in main_.Settings and reapplied. Apply always stops the
 * server and detaches the audience display first, then restarts on the trimmed address and, on
 * success, forwards every display content to the server. WebAddresses builds the URLs listed for
 * phones.
 */
#include "app/webwiring.h"

#include "app/audiencewiring.h"
#include "app/formmain.h"
#include "app/resultswiring.h"
#include "audience/phonepages.h"
#include "results/window/webcontrols.h"
#include "webserver/webserver.h"

#include <QHostAddress>
#include <QNetworkInterface>

WebWiring::WebWiring(TFormMain& window, webserver::WebServer& server, AudienceWiring& audience,
                     ResultsWiring& results)
    : main_(window), server_(server), audience_(audience) {
    controls_ = new results::WebControls;
    controls_->ShowValues(main_.Settings.WebAn, main_.Settings.WebPort, main_.Settings.WebAdresse);
    controls_->OnChanged = [this](results::WebControls&, bool on, int port,
                                  const QString& address) {
        // Compared before the settings are overwritten; a change that alters neither switch, port
        // nor address leaves the running server alone.
        const bool moved = port != main_.Settings.WebPort || address != main_.Settings.WebAdresse;
        if (on == main_.Settings.WebAn && !moved) {
            return;
        }
        main_.Settings.WebAn = on;
        main_.Settings.WebPort = port;
        main_.Settings.WebAdresse = address;
        Apply();
    };
    results.AddOutputControls(controls_);
    Apply();
}

WebWiring::~WebWiring() {
    audience_.Display().SetContentFollower(nullptr);
    server_.Stop();
}

void WebWiring::Apply() {
    // Stopping first lets a new port or address bind afresh; detaching stops content going to a
    // stopped server.
    server_.Stop();
    audience_.Display().SetContentFollower(nullptr);
    if (!main_.Settings.WebAn) {
        // controls_ is a QPointer and reads null once the results window has destroyed the block.
        if (controls_) {
            controls_->ShowStopped({});
        }
        return;
    }
    const QString address = main_.Settings.WebAdresse.trimmed();
    if (const auto error = server_.Start(address, static_cast<quint16>(main_.Settings.WebPort))) {
        // Off again, so the switch shows what is true.
        main_.Settings.WebAn = false;
        if (controls_) {
            controls_->ShowValues(false, main_.Settings.WebPort, main_.Settings.WebAdresse);
            controls_->ShowStopped(*error);
        }
        main_.Notify(QStringLiteral("web"), *error);
        return;
    }
    if (controls_) {
        // The URLs use the port the server reports, not the stored setting.
        controls_->ShowListening(WebAddresses(address, server_.Port()));
    }
    // Only the values go over; the pages are made on the server's thread.
    audience_.Display().SetContentFollower([this](const audience::PageContent& content) {
        // The content is captured by value; Publish supplies the version passed to the page maker.
        server_.Publish([content](std::uint64_t version) {
            audience::PhonePages pages = audience::MakePhonePages(content, version);
            return webserver::WebContent{version, std::move(pages.page), std::move(pages.last),
                                         std::move(pages.classPages), std::move(pages.feed)};
        });
    });
}

QStringList WebAddresses(const QString& address, quint16 port) {
    const auto url = [port](const QHostAddress& host) {
        const QString text = host.protocol() == QAbstractSocket::IPv6Protocol
                                 ? QStringLiteral("[%1]").arg(host.toString())
                                 : host.toString();
        return QStringLiteral("http://%1:%2/").arg(text).arg(port);
    };
    QHostAddress chosen;
    if (!address.isEmpty() && chosen.setAddress(address) && chosen != QHostAddress::Any &&
        chosen != QHostAddress::AnyIPv4 && chosen != QHostAddress::AnyIPv6) {
        return {url(chosen)};
    }
    QStringList urls;
    for (const QHostAddress& host : QNetworkInterface::allAddresses()) {
        // Only non-loopback IPv4 addresses are offered.
        if (host.protocol() == QAbstractSocket::IPv4Protocol && !host.isLoopback()) {
            urls << url(host);
        }
    }
    if (urls.isEmpty()) {
        // With none found, the local host URL is the only entry, so the list is never empty.
        urls << url(QHostAddress(QHostAddress::LocalHost));
    }
    return urls;
}
