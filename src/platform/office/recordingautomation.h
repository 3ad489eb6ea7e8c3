#pragma once

#include "platform/office/automation.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace platform {

enum class AutomationCallKind { GetActive, Create, Method, PropertyPut, Release };

// One recorded call. object names the object the call was made on by the
// chain of calls that produced it ("" for the server's own object,
// "Workbooks" for what its "Workbooks" call returned, "Selection.Columns"...).
struct AutomationCall {
    QString server;
    QString object;
    QString name;
    AutomationCallKind kind = AutomationCallKind::Method;
    AutomationArgs args;
};

// Test backend: records every call instead of reaching an office suite.
// Every method call yields a fresh object, so chains of calls work. Set up
// before calls begin; the calls may come from a worker thread.
class RecordingAutomation final : public IAutomation {
  public:
    RecordingAutomation();
    ~RecordingAutomation() override;

    std::unique_ptr<IAutomationObject> GetActiveObject(const QString& server) override;
    std::unique_ptr<IAutomationObject> CreateObject(const QString& server) override;
    bool ShowsWindows() override { return showsWindows; }
    QString DocumentsFolder() const override { return documentsFolder; }
    // Ends the "office": the hanging call fails as cancelled. Always true.
    bool Abort() override;

    bool showsWindows = true;
    QString documentsFolder = QStringLiteral("/home/op/Dokumente");
    // Servers that have a running instance to attach to.
    QSet<QString> running;
    // Servers that cannot be started.
    QSet<QString> unavailable;
    // Index (0-based, in calls()) of the call that throws; -1: none fails.
    // The failing call is recorded before it throws, with failKind.
    int failAt = -1;
    AutomationFailure failKind = AutomationFailure::Other;
    // Index (0-based, in calls()) of the call that hangs, as in an office
    // that was stopped, until Abort; it then fails as cancelled. -1: none.
    int hangAt = -1;
    // What a server in unavailable fails with.
    AutomationFailure unavailableKind = AutomationFailure::NoOffice;
    // Releases are recorded only when asked, to keep call lists short.
    bool recordReleases = false;

    const std::vector<AutomationCall>& calls() const;
    // One line per call, e.g. "Excel.Application Cells=(1, 2, \"Zeit\")",
    // "Excel.Application/Workbooks add()", "Word.Basic (create)".
    QStringList Lines() const;
    // References handed out and not yet released.
    int LiveObjects() const;
    // True while the call at hangAt waits for Abort.
    bool Hanging() const;
    // How often Abort was called.
    int Aborts() const;
    void Clear();

    // Internal: shared with the objects, which may outlive this backend.
    struct State;

  private:
    std::shared_ptr<State> state_;
};

QString AutomationCallText(const AutomationCall& call);

}  // namespace platform
