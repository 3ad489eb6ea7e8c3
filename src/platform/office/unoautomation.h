#pragma once

#include "platform/office/automation.h"

#include <QProcessEnvironment>
#include <QString>

#include <memory>

namespace platform {

// Where and how the office bridge runs. The defaults suit the installed
// program: the office shows its documents when it can (see
// OfficeCanShowWindows) and otherwise works headless, with a profile and a
// pipe of its own, and ends with the program. Tests point the office at a
// private profile and may force it headless.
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
    // LibreOffice user profile folder; empty: the user's own profile when
    // the office shows windows, else one of the program's own (a hidden
    // office must never take over the user's office start).
    QString profileDir;
    // Folder for documents saved under a bare file name; empty: the user's
    // documents folder.
    QString documentsDir;
    // No windows even with a display.
    bool headless = false;
    // The office started by the bridge ends when the bridge does. A headless
    // office always does; one that shows windows stays while it shows a
    // document.
    bool closeOfficeOnExit = false;
    // Seconds the bridge waits for a starting office.
    int startTimeoutSeconds = 60;
    // Seconds any one call may take, office start included.
    int callTimeoutSeconds = 90;
};

// LibreOffice through UNO: our bridge program (unobridge.py) runs under the
// system's Python and carries out each late-bound call in LibreOffice. The
// bridge is started on first use and kept for this object's lifetime; a
// bridge that died or hung is replaced on the next call. Calls may come from
// any one thread at a time (the exports run on a worker); Abort from another.
class UnoAutomation final : public IAutomation {
  public:
    explicit UnoAutomation(UnoOptions options = {});
    ~UnoAutomation() override;

    std::unique_ptr<IAutomationObject> GetActiveObject(const QString& server) override;
    std::unique_ptr<IAutomationObject> CreateObject(const QString& server) override;
    bool ShowsWindows() override;
    QString DocumentsFolder() const override;
    bool Abort() override;

    // Ends the office on the pipe (used by tests to clean up).
    void ShutdownOffice();

    // The bridge script's default place: beside the running executable, or
    // in share/pistavo of an installed program.
    static QString DefaultBridgeScript();

    // The user's documents folder (created when the bridge starts).
    static QString DefaultDocumentsFolder();

    class Channel;

  private:
    std::shared_ptr<Channel> channel_;
};

// True when an office started with env can show its documents: a display
// (X11 or Wayland) and a LibreOffice with a window system plug-in. The
// display-less packages (libreoffice-*-nogui) have none and crash when asked
// to open a window, so they are run headless. soffice as in UnoOptions.
bool OfficeCanShowWindows(const QProcessEnvironment& env, const QString& soffice);

}  // namespace platform
