#pragma once

#include "platform/base/localclock.h"
#include "platform/desktop/modal.h"
#include "platform/office/automation.h"
#include "protocol/protocolrow.h"
#include "protocol/wordexport.h"

#include <QList>
#include <QMessageBox>
#include <QString>

#include <functional>

class QWidget;

// The office programs the exports hand the protocol to.
enum class OfficeProgram { Calc, Writer };

// The office exports as the toolbar and the save dialog run them: the calls
// of TExcel and TWordExport, and around them what the operator needs. The
// hourglass shows while the office works; an office without windows (no
// display, or the display-less LibreOffice) cannot show what it made, so the
// workbook or document is saved into the documents folder and a message says
// where; every failure is told in German with what to do.
class OfficeExports {
  public:
    // window: parent of the message boxes, shown through modal.
    OfficeExports(platform::IAutomation& automation, const platform::ILocalClock& clock,
                  platform::IModalRunner& modal, QWidget* window);

    void SetApplicationTitle(const QString& title) { appTitle_ = title; }
    void SetTemplateDocPath(const QString& path) { word_.TemplateDocPath = path; }

    // "Datei in MS Excel": a new workbook with the protocol.
    void sbExcelClick(const QList<ProtocolRow>& rows);
    // "Datei in MS Word": the protocol in the template, saved by time stamp.
    void sbWordClick(const QList<ProtocolRow>& rows);
    // The save dialog's "MS Word (*.doc)": the protocol saved as fileName.
    // True when the document was saved.
    bool SaveWord(const QString& fileName, const QList<ProtocolRow>& rows);

    // A failed word-processor export (sbWord is disabled until the next
    // update of the protocol commands).
    std::function<void(OfficeExports& sender)> OnWordFailed;

    // The German message for error; fileName is the file the export opened
    // or saved when the error concerns it.
    static QString FailureText(const platform::EAutomationError& error, OfficeProgram program,
                               const QString& fileName);

    // fileName in folder, or with " (2)", " (3)", ... before the extension
    // when that exists already: an earlier export is never overwritten.
    static QString UnusedFileName(const QString& folder, const QString& fileName);

  private:
    bool RunWord(WordMode mode, const QString& fileName, const QList<ProtocolRow>& rows);
    void Tell(QMessageBox::Icon icon, const QString& text);

    platform::IAutomation& automation_;
    const platform::ILocalClock& clock_;
    platform::IModalRunner& modal_;
    QWidget* window_ = nullptr;
    QString appTitle_;
    TWordExport word_;
};
