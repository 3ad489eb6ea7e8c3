#include "protocol/officeexports.h"

#include "protocol/excel.h"
#include "timing/formatting.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QWidget>

#include <optional>

using platform::AutomationFailure;
using platform::EAutomationError;

namespace {

void SetHourglass(bool busy) {
    if (busy) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
        QApplication::restoreOverrideCursor();
    }
}

// The hourglass for one export; off before any message is shown.
class Hourglass {
  public:
    Hourglass() { SetHourglass(true); }
    ~Hourglass() { Off(); }
    Hourglass(const Hourglass&) = delete;
    Hourglass& operator=(const Hourglass&) = delete;

    void Off() {
        if (on_) {
            on_ = false;
            SetHourglass(false);
        }
    }

  private:
    bool on_ = true;
};

QString ProgramName(OfficeProgram program) {
    return program == OfficeProgram::Calc ? QStringLiteral("LibreOffice Calc")
                                          : QStringLiteral("LibreOffice Writer");
}

QString PackageName(OfficeProgram program) {
    return program == OfficeProgram::Calc ? QStringLiteral("libreoffice-calc")
                                          : QStringLiteral("libreoffice-writer");
}

}  // namespace

OfficeExports::OfficeExports(platform::IAutomation& automation, const platform::ILocalClock& clock,
                             platform::IModalRunner& modal, QWidget* window)
    : automation_(automation),
      clock_(clock),
      modal_(modal),
      window_(window),
      word_(automation, clock) {
    word_.OnHourglass = [](TWordExport&, bool busy) { SetHourglass(busy); };
}

void OfficeExports::sbExcelClick(const QList<ProtocolRow>& rows) {
    Hourglass busy;
    QString saveAs;
    try {
        if (!automation_.ShowsWindows()) {
            saveAs = UnusedFileName(automation_.DocumentsFolder(),
                                    FileStamp(clock_.Now()) + QStringLiteral(".xlsx"));
        }
        ExportToExcel(automation_, rows, window_, saveAs);
    } catch (const EAutomationError& error) {
        qWarning("Spreadsheet export failed: %s", error.what());
        busy.Off();
        Tell(QMessageBox::Critical, FailureText(error, OfficeProgram::Calc, saveAs));
        return;
    }
    busy.Off();
    if (!saveAs.isEmpty()) {
        Tell(QMessageBox::Information,
             QStringLiteral("LibreOffice Calc läuft hier ohne Bildschirm und kann die Tabelle "
                            "nicht zeigen. Sie wurde gespeichert unter:\n") +
                 QDir::toNativeSeparators(saveAs));
    }
}

void OfficeExports::sbWordClick(const QList<ProtocolRow>& rows) {
    RunWord(WordMode::Show, word_.WordFileName(), rows);
}

bool OfficeExports::SaveWord(const QString& fileName, const QList<ProtocolRow>& rows) {
    return RunWord(WordMode::Save, fileName, rows);
}

bool OfficeExports::RunWord(WordMode mode, const QString& fileName,
                            const QList<ProtocolRow>& rows) {
    std::optional<EAutomationError> failure;
    word_.OnFailed = [&failure](TWordExport&, const EAutomationError& error) { failure = error; };
    const bool done = word_.ExportToWord(mode, fileName, rows);
    word_.OnFailed = nullptr;
    // A bare name lands in the documents folder (the word processor's choice).
    const QString savedAs = QDir(automation_.DocumentsFolder()).filePath(fileName);
    if (!done) {
        if (OnWordFailed) {
            OnWordFailed(*this);
        }
        const EAutomationError error =
            failure.value_or(EAutomationError(QStringLiteral("Word export failed")));
        qWarning("Word-processor export failed: %s", error.what());
        Tell(QMessageBox::Critical,
             FailureText(
                 error, OfficeProgram::Writer,
                 error.Kind() == AutomationFailure::FileMissing ? word_.TemplateDocPath : savedAs));
        return false;
    }
    if (mode == WordMode::Show && !automation_.ShowsWindows()) {
        Tell(QMessageBox::Information,
             QStringLiteral("LibreOffice Writer läuft hier ohne Bildschirm und kann das Dokument "
                            "nicht zeigen. Es wurde gespeichert unter:\n") +
                 QDir::toNativeSeparators(savedAs));
    }
    return true;
}

void OfficeExports::Tell(QMessageBox::Icon icon, const QString& text) {
    QMessageBox box(icon, appTitle_, text, QMessageBox::Ok, window_);
    modal_.Exec(box);
}

QString OfficeExports::FailureText(const EAutomationError& error, OfficeProgram program,
                                   const QString& fileName) {
    const QString name = ProgramName(program);
    const QString again = QStringLiteral("und wiederholen Sie den Export.");
    switch (error.Kind()) {
        case AutomationFailure::NoOffice:
        case AutomationFailure::NoApplication:
            return QStringLiteral(
                       "%1 ist nicht installiert.\nBitte installieren Sie es (Paket %2, "
                       "z. B. mit „sudo apt-get install %2“) ")
                       .arg(name, PackageName(program)) +
                   again;
        case AutomationFailure::NoUno:
            return QStringLiteral(
                       "Die Anbindung an LibreOffice ist nicht installiert (Paket "
                       "python3-uno).\nBitte installieren Sie sie (z. B. mit „sudo "
                       "apt-get install python3-uno“) ") +
                   again;
        case AutomationFailure::NoBridge:
            return QStringLiteral(
                "Die Office-Anbindung des Programms fehlt oder ist beschädigt "
                "(unobridge.py neben dem Programm, /usr/bin/python3).\nBitte "
                "installieren Sie das Programm neu.");
        case AutomationFailure::NotStarted:
            return QStringLiteral(
                       "%1 ließ sich nicht starten.\nBitte starten Sie %1 einmal selbst, "
                       "um die Ursache zu sehen, ")
                       .arg(name) +
                   again;
        case AutomationFailure::NoAnswer:
            return QStringLiteral(
                       "%1 hat nicht rechtzeitig geantwortet.\nBitte warten Sie, bis "
                       "%1 bereit ist, schließen Sie dort offene Dialoge ")
                       .arg(name) +
                   again;
        case AutomationFailure::Lost:
            return QStringLiteral(
                       "%1 wurde während des Exports beendet.\nBitte wiederholen Sie "
                       "den Export.")
                .arg(name);
        case AutomationFailure::FileMissing:
            return QStringLiteral(
                       "Die Vorlage „%1“ fehlt oder lässt sich nicht öffnen.\nBitte "
                       "legen Sie ein Word- oder "
                       "Writer-Dokument unter diesem Namen neben das Programm ")
                       .arg(QDir::toNativeSeparators(fileName)) +
                   again;
        case AutomationFailure::NotSaved:
            return QStringLiteral(
                       "Die Datei „%1“ konnte nicht gespeichert werden.\nBitte prüfen "
                       "Sie, ob der Ordner besteht und beschreibbar ist, ")
                       .arg(QDir::toNativeSeparators(fileName)) +
                   again;
        case AutomationFailure::Other:
            break;
    }
    return QStringLiteral("Der Export nach %1 ist fehlgeschlagen.\nBitte schließen Sie %1 ")
               .arg(name) +
           again;
}

QString OfficeExports::UnusedFileName(const QString& folder, const QString& fileName) {
    const QDir dir(folder);
    QString candidate = dir.filePath(fileName);
    const QFileInfo info(fileName);
    for (int n = 2; QFileInfo::exists(candidate); ++n) {
        candidate = dir.filePath(
            QStringLiteral("%1 (%2).%3").arg(info.completeBaseName()).arg(n).arg(info.suffix()));
    }
    return candidate;
}
