#pragma once

#include "platform/base/localclock.h"
#include "platform/desktop/modal.h"
#include "platform/office/automation.h"
#include "protocol/exportprogress.h"
#include "protocol/protocolrow.h"
#include "protocol/wordexport.h"

#include <QList>
#include <QMessageBox>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

class QWidget;

// The office programs the exports hand the protocol to.
enum class OfficeProgram { Calc, Writer };

class QObject;
class QProgressDialog;

// The office exports as the toolbar and the save dialog run them: the calls
// of TExcel and TWordExport, and around them what the operator needs. The
// calls run on a worker, so that an office that is slow or hangs never
// freezes the window during a race: a progress dialog with "Abbrechen"
// shows meanwhile, and cancelling ends the office the export started. An
// office without windows (no display, or the display-less LibreOffice)
// cannot show what it made, so the workbook or document is saved into the
// documents folder and a message says where; every failure is told in German
// with what to do.
class OfficeExports {
  public:
    // window: parent of the message boxes, shown through modal, and of the
    // progress dialog.
    OfficeExports(platform::IAutomation& automation, const platform::ILocalClock& clock,
                  platform::IModalRunner& modal, QWidget* window);
    // Cancels a running export and waits for its end.
    ~OfficeExports();
    OfficeExports(const OfficeExports&) = delete;
    OfficeExports& operator=(const OfficeExports&) = delete;

    void SetApplicationTitle(const QString& title) { appTitle_ = title; }
    void SetTemplateDocPath(const QString& path) { templateDocPaths_ = {path}; }
    // The places the template is looked for at each export, the first found
    // counting.
    void SetTemplateDocPaths(const QStringList& paths) { templateDocPaths_ = paths; }

    // "Datei in MS Excel": a new workbook with the protocol.
    void sbExcelClick(const QList<ProtocolRow>& rows);
    // "Datei in MS Word": the protocol in the template, saved by time stamp.
    void sbWordClick(const QList<ProtocolRow>& rows);
    // The save dialog's "MS Word (*.doc)": the protocol saved as fileName;
    // done hears, once the export has ended, whether the document was saved.
    void SaveWord(const QString& fileName, const QList<ProtocolRow>& rows,
                  std::function<void(bool saved)> done = {});

    // True from the start of an export until its end has been reported.
    bool Busy() const { return busy_; }
    // The operator's "Abbrechen": the running export stops, and the office it
    // started is ended (a hung one cannot be stopped otherwise).
    void Cancel();

    // A failed word-processor export (sbWord is disabled until the next
    // update of the protocol commands).
    std::function<void(OfficeExports& sender)> OnWordFailed;
    // A message about an export (its end often comes while the operator has
    // gone on): true when the handler told the operator itself, as it does
    // while a run is timed, where a box would take the keys that stop it;
    // otherwise the message comes up as a box.
    std::function<bool(OfficeExports& sender, const QString& text)> OnMessage;

    // The German message for error; fileName is the file the export opened
    // or saved when the error concerns it.
    static QString FailureText(const platform::EAutomationError& error, OfficeProgram program,
                               const QString& fileName);

    // The German note that shortened cells of the spreadsheet were cut.
    static QString ShortenedText(int cells);

    // fileName in folder, or with " (2)", " (3)", ... before the extension
    // when that exists already: an earlier export is never overwritten.
    static QString UnusedFileName(const QString& folder, const QString& fileName);

  private:
    // What an export on the worker comes back with.
    struct Outcome {
        std::optional<platform::EAutomationError> failure;
        QString file;       // the file saved, or the template for FileMissing
        QString savedAs;    // where a hidden office saved it; empty: shown
        int shortened = 0;  // spreadsheet cells cut to the cell limit
    };
    using Job = std::function<Outcome(const ExportProgress& progress)>;

    void RunWord(WordMode mode, const QString& fileName, const QList<ProtocolRow>& rows,
                 std::function<void(bool saved)> done);
    // Starts job on the worker; finish runs on the window's thread after it.
    bool Start(OfficeProgram program, Job job, std::function<void(const Outcome&)> finish);
    void Finished(Outcome outcome);
    void ShowProgress(int done, int total);
    void Tell(QMessageBox::Icon icon, const QString& text);

    platform::IAutomation& automation_;
    const platform::ILocalClock& clock_;
    platform::IModalRunner& modal_;
    QWidget* window_ = nullptr;
    QString appTitle_;
    QStringList templateDocPaths_;

    // The running export, on the window's thread.
    bool busy_ = false;
    OfficeProgram program_ = OfficeProgram::Calc;
    std::function<void(const Outcome&)> finish_;
    std::unique_ptr<QProgressDialog> progress_;
    std::unique_ptr<QObject> receiver_;  // the worker's reports arrive through it
    std::thread worker_;
    // Shared with the worker.
    std::atomic<bool> cancelled_ = false;
    std::mutex endMutex_;  // a cancel against the export's last call
    bool ended_ = false;   // the worker made its last office call
    bool officeEnded_ = false;
};
