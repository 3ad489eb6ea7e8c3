#pragma once

#include "results/window/webcontrols.h"

#include <QPointer>
#include <QStringList>

class AudienceWiring;
class ResultsWiring;
class TFormMain;

namespace webserver {
class WebServer;
}

// The web server in the main window: its block in the results window, the
// values it keeps in the settings (WebAn, WebPort, WebAdresse), and the
// display's content handed to it after every change.
class WebWiring {
  public:
    WebWiring(TFormMain& window, webserver::WebServer& server, AudienceWiring& audience,
              ResultsWiring& results);
    ~WebWiring();
    WebWiring(const WebWiring&) = delete;
    WebWiring& operator=(const WebWiring&) = delete;

    results::WebControls* Controls() const { return controls_; }

  private:
    // Starts or stops the server as the settings say; a failure is told
    // once and leaves it off.
    void Apply();

    TFormMain& main_;
    webserver::WebServer& server_;
    AudienceWiring& audience_;
    QPointer<results::WebControls> controls_;
};

// What phones type in to reach a server on port that listens on address
// (empty: every network of this computer).
QStringList WebAddresses(const QString& address, quint16 port);
