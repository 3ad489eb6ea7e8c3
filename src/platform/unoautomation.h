#pragma once

#include "platform/automation.h"

#include <QString>

#include <memory>

namespace platform {

// Where and how the office bridge runs. The defaults suit the installed
// program; tests point the office at a private profile and run it headless.
struct UnoOptions {
    // The system's Python with the 'uno' module (Debian package python3-uno).
    QString python = QStringLiteral("/usr/bin/python3");
    // The bridge program; empty: "unobridge.py" in the program's data folder.
    QString bridgeScript;
    // LibreOffice's start program, looked up in PATH when it has no folder.
    QString soffice = QStringLiteral("soffice");
    // Local pipe the office listens on; an office already listening on it is
    // attached to, so exports of one session share one office.
    QString pipeName = QStringLiteral("pistavo_office");
    // LibreOffice user profile folder; empty: the user's own profile.
    QString profileDir;
    // Folder for documents saved under a bare file name; empty: the user's
    // documents folder.
    QString documentsDir;
    bool headless = false;
    // The office started by the bridge ends when the bridge does (tests).
    bool closeOfficeOnExit = false;
    // Seconds the bridge waits for a starting office.
    int startTimeoutSeconds = 60;
    // Seconds any one call may take, office start included.
    int callTimeoutSeconds = 90;
};

// LibreOffice through UNO: our bridge program (unobridge.py) runs under the
// system's Python and carries out each late-bound call in LibreOffice. The
// bridge is started on first use and kept for this object's lifetime; a
// bridge that died or hung is replaced on the next call.
class UnoAutomation final : public IAutomation {
  public:
    explicit UnoAutomation(UnoOptions options = {});
    ~UnoAutomation() override;

    std::unique_ptr<IAutomationObject> GetActiveObject(const QString& server) override;
    std::unique_ptr<IAutomationObject> CreateObject(const QString& server) override;

    // Ends the office on the pipe (used by tests to clean up).
    void ShutdownOffice();

    // The bridge script's default place: beside the running executable, or
    // in share/pistavo of an installed program.
    static QString DefaultBridgeScript();

    class Channel;

  private:
    std::shared_ptr<Channel> channel_;
};

}  // namespace platform
