/*
 * Runs exports of the protocol to the spreadsheet or word processor on a worker thread while the
 * window stays usable, one export at a time. Start sets a busy cursor and shows a progress dialog
 * inside the window, then runs the job on worker_; the job reports steps and its Outcome through
 * queued calls on receiver_, so ShowProgress and Finished run on the GUI thread. Cancel sets
 * cancelled_, which the job polls, and asks the automation to abort the office. Finished joins the
 * worker, turns a cancelled run into a Cancelled failure, reports any failure through Tell and
 * then calls the export's own finish callback; endMutex_ keeps Cancel from aborting once the job
 * has ended.
 */
#include "protocol/officeexports.h"

#include "protocol/excel.h"
#include "protocol/officetext.h"
#include "timing/formatting.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QMetaObject>
#include <QProgressDialog>
#include <QPushButton>
#include <QWidget>

#include <optional>

using platform::AutomationFailure;
using platform::EAutomationError;

namespace {

QString ProgramName(OfficeProgram program) {
    return program == OfficeProgram::Calc ? QStringLiteral("LibreOffice Calc")
                                          : QStringLiteral("LibreOffice Writer");
}

// Package name quoted in the apt-get hint of FailureText.
QString PackageName(OfficeProgram program) {
    return program == OfficeProgram::Calc ? QStringLiteral("libreoffice-calc")
                                          : QStringLiteral("libreoffice-writer");
}

}  // namespace

// Keeps references to the automation, clock and modal runner, which must outlive this object.
OfficeExports::OfficeExports(platform::IAutomation& automation, const platform::ILocalClock& clock,
                             platform::IModalRunner& modal, QWidget* window)
    : automation_(automation), clock_(clock), modal_(modal), window_(window) {}

// A running export is cancelled and waited for, since the worker's lambdas use this object.
OfficeExports::~OfficeExports() {
    if (worker_.joinable()) {
        Cancel();
        worker_.join();
    }
    // Reports still queued for the receiver go with it.
    receiver_.reset();
    // Finished, which restores the cursor, never runs for an export whose receiver is gone, so the
    // cursor is restored here.
    if (busy_) {
        QApplication::restoreOverrideCursor();
    }
}

void OfficeExports::sbExcelClick(const QList<ProtocolRow>& rows) {
    // A name from the current time; used only when the office cannot show its window.
    const QString name = FileStamp(clock_.Now()) + QStringLiteral(".xlsx");
    Start(
        OfficeProgram::Calc,
        [this, rows, name](const ExportProgress& progress) {
            Outcome outcome;
            try {
                // Without a visible office the sheet is saved instead, under a name not yet taken
                // in the documents folder; otherwise savedAs stays empty.
                if (!automation_.ShowsWindows()) {
                    outcome.savedAs = UnusedFileName(automation_.DocumentsFolder(), name);
                    outcome.file = outcome.savedAs;
                }
                // The count of cells cut to the spreadsheet limit.
                outcome.shortened =
                    ExportToExcel(automation_, rows, nullptr, outcome.savedAs, progress);
            } catch (const EAutomationError& error) {
                outcome.failure = error;
            }
            return outcome;
        },
        [this](const Outcome& outcome) {
            if (outcome.failure) {
                return;  // told by Finished
            }
            // Joins the saved-as notice and the shortening warning into one message, with a
            // warning icon whenever any cell was cut.
            QString text;
            if (!outcome.savedAs.isEmpty()) {
                text = QStringLiteral(
                           "LibreOffice Calc läuft hier ohne Bildschirm und kann die Tabelle "
                           "nicht zeigen. Sie wurde gespeichert unter:\n") +
                       QDir::toNativeSeparators(outcome.savedAs);
            }
            if (outcome.shortened > 0) {
                text += (text.isEmpty() ? QString() : QStringLiteral("\n\n")) +
                        ShortenedText(outcome.shortened);
            }
            if (!text.isEmpty()) {
                Tell(outcome.shortened > 0 ? QMessageBox::Warning : QMessageBox::Information, text);
            }
        });
}

void OfficeExports::sbWordClick(const QList<ProtocolRow>& rows) {
    // Show mode with a time-stamped name and no completion callback.
    RunWord(WordMode::Show, FileStamp(clock_.Now()) + QStringLiteral(".doc"), rows, {});
}

void OfficeExports::SaveWord(const QString& fileName, const QList<ProtocolRow>& rows,
                             std::function<void(bool saved)> done) {
    // done receives false when the export cannot start, otherwise the result once the export
    // finishes.
    RunWord(WordMode::Save, fileName, rows, std::move(done));
}

void OfficeExports::RunWord(WordMode mode, const QString& fileName, const QList<ProtocolRow>& rows,
                            std::function<void(bool)> done) {
    // The template is looked up on the GUI thread before the job starts and is captured by value.
    const QString templ = FindTemplateDoc(templateDocPaths_);
    const bool started = Start(
        OfficeProgram::Writer,
        [this, mode, fileName, rows, templ](const ExportProgress& progress) {
            Outcome outcome;
            TWordExport word(automation_, clock_);
            word.TemplateDocPath = templ;
            // Export failures come through this callback rather than as exceptions, and are kept
            // for Finished.
            word.OnFailed = [&outcome](TWordExport&, const EAutomationError& error) {
                outcome.failure = error;
            };
            // A bare name lands in the documents folder (the word processor's
            // choice).
            outcome.file = QDir(automation_.DocumentsFolder()).filePath(fileName);
            // savedAs is set only when a Show export succeeded but no office window can show it.
            if (word.ExportToWord(mode, fileName, rows, progress) && mode == WordMode::Show &&
                !automation_.ShowsWindows()) {
                outcome.savedAs = outcome.file;
            }
            // A missing template is reported with the template's path rather than the document's.
            if (outcome.failure && outcome.failure->Kind() == AutomationFailure::FileMissing) {
                outcome.file = templ;
            }
            return outcome;
        },
        [this, done, fileName, templ](const Outcome& outcome) {
            // Finished has already shown the message; OnWordFailed is left out for a cancel.
            if (outcome.failure) {
                if (outcome.failure->Kind() != AutomationFailure::Cancelled && OnWordFailed) {
                    OnWordFailed(*this);
                }
            } else if (!outcome.savedAs.isEmpty()) {
                Tell(QMessageBox::Information,
                     QStringLiteral("LibreOffice Writer läuft hier ohne Bildschirm und kann das "
                                    "Dokument nicht zeigen. Es wurde gespeichert unter:\n") +
                         QDir::toNativeSeparators(outcome.savedAs));
            }
            if (done) {
                // True only without failure, so a cancel also gives false.
                done(!outcome.failure);
            }
        });
    // Start refused because another export is running; the caller still learns the result.
    if (!started && done) {
        done(false);
    }
}

bool OfficeExports::Start(OfficeProgram program, Job job,
                          std::function<void(const Outcome&)> finish) {
    // The message names program_, the program of the export still running, not the one just asked
    // for.
    if (busy_) {
        Tell(QMessageBox::Information,
             QStringLiteral("Ein Export an %1 läuft noch.\nBitte warten Sie sein Ende ab oder "
                            "brechen Sie ihn ab.")
                 .arg(ProgramName(program_)));
        return false;
    }
    if (worker_.joinable()) {
        worker_.join();  // ended already: its report has been handled
    }
    // State for the new run, reset while no worker thread is running.
    busy_ = true;
    program_ = program;
    finish_ = std::move(finish);
    cancelled_ = false;
    ended_ = false;
    officeEnded_ = false;
    // The window stays usable: the arrow keeps its place beside the hourglass.
    QApplication::setOverrideCursor(Qt::BusyCursor);

    // Inside the window rather than a window of its own: the keyboard stays
    // with the window, whose function keys time the runs, whatever the
    // window manager does with a new window.
    progress_ = std::make_unique<QProgressDialog>(window_);
    // Qt::Widget turns the dialog into a child drawn inside the window instead of a top-level
    // window.
    if (window_) {
        progress_->setWindowFlags(Qt::Widget);
    }
    progress_->setObjectName(QStringLiteral("OfficeProgress"));
    progress_->setWindowTitle(appTitle_);
    progress_->setWindowModality(Qt::NonModal);
    progress_->setLabelText(
        QStringLiteral("Das Protokoll wird an %1 übergeben …").arg(ProgramName(program)));
    progress_->setCancelButtonText(QStringLiteral("Abbrechen"));
    // No auto close or reset, so the dialog stays until Finished destroys it; a minimum duration
    // of 0 shows it at once.
    progress_->setAutoClose(false);
    progress_->setAutoReset(false);
    progress_->setMinimumDuration(0);
    progress_->setRange(0, 0);  // until the office says how far it got
    // The dialog is the context object, so this connection ends with the dialog.
    QObject::connect(progress_.get(), &QProgressDialog::canceled, progress_.get(),
                     [this] { Cancel(); });
    // The cancel button takes no focus, so keys keep going to the window.
    if (auto* cancel = progress_->findChild<QPushButton*>()) {
        cancel->setFocusPolicy(Qt::NoFocus);
    }
    if (window_) {
        progress_->setAutoFillBackground(true);
        progress_->adjustSize();
        // Bottom right, over the protocol's last rows.
        const QSize space = window_->size() - progress_->size();
        // Eight pixels in from the window's bottom right corner, clamped to the top left when the
        // window is smaller than the dialog.
        progress_->move(std::max(0, space.width() - 8), std::max(0, space.height() - 8));
        progress_->raise();
    }
    progress_->show();

    // A fresh receiver for each run: queued calls land on their own run's receiver, and destroying
    // it drops those still pending.
    receiver_ = std::make_unique<QObject>();
    QObject* receiver = receiver_.get();
    worker_ = std::thread([this, receiver, job = std::move(job)] {
        ExportProgress progress;
        // Polled by the job so that it can stop between steps.
        progress.cancelled = [this] { return cancelled_.load(); };
        // Runs on the worker; the update is queued to the receiver's thread, the GUI thread.
        progress.step = [this, receiver](int done, int total) {
            QMetaObject::invokeMethod(
                receiver, [this, done, total] { ShowProgress(done, total); }, Qt::QueuedConnection);
        };
        Outcome outcome = job(progress);
        {
            // Under endMutex_, so a later Cancel sees ended_ and does not abort an office the job
            // is already done with.
            const std::lock_guard lock(endMutex_);
            ended_ = true;
        }
        // The outcome is moved into the queued call, which runs Finished on the GUI thread.
        QMetaObject::invokeMethod(
            receiver, [this, outcome = std::move(outcome)] { Finished(outcome); },
            Qt::QueuedConnection);
    });
    return true;
}

void OfficeExports::Cancel() {
    // Ignored when no export runs, after the job has ended, or for a second cancel.
    const std::lock_guard lock(endMutex_);
    if (!busy_ || ended_ || cancelled_) {
        return;
    }
    cancelled_ = true;
    // Ends the office while the worker may still wait for it; the worker's
    // call then fails and the export ends.
    officeEnded_ = automation_.Abort();
    if (progress_) {
        progress_->setLabelText(QStringLiteral("Der Export wird abgebrochen …"));
    }
}

void OfficeExports::ShowProgress(int done, int total) {
    // After a cancel, reports no longer touch the dialog, so its cancelling label stays.
    if (progress_ && !cancelled_) {
        // The first report leaves the busy mode of range (0, 0).
        progress_->setRange(0, total);
        progress_->setValue(done);
    }
}

void OfficeExports::Finished(Outcome outcome) {
    // The worker posts this call as its last step, so the join waits only for the thread to exit.
    if (worker_.joinable()) {
        worker_.join();
    }
    progress_.reset();
    QApplication::restoreOverrideCursor();
    // A cancelled run counts as cancelled whether the job succeeded or failed otherwise; the
    // office counts as ended if Abort ended it or the job's error says so.
    if (cancelled_) {
        const bool ended = officeEnded_ || (outcome.failure && outcome.failure->OfficeEnded());
        outcome.failure =
            EAutomationError(QStringLiteral("Export cancelled"), AutomationFailure::Cancelled)
                .SetOfficeEnded(ended);
    }
    // Cleared before finish runs, so finish may start another export.
    busy_ = false;
    // Taken out first, so a new export started by finish sets finish_ without this one being lost.
    const auto finish = std::move(finish_);
    finish_ = nullptr;
    if (outcome.failure) {
        const EAutomationError& error = *outcome.failure;
        qWarning("%s export failed: %s",
                 program_ == OfficeProgram::Calc ? "Spreadsheet" : "Word-processor", error.what());
        // A cancel is shown as information, every other failure as critical.
        Tell(error.Kind() == AutomationFailure::Cancelled ? QMessageBox::Information
                                                          : QMessageBox::Critical,
             FailureText(error, program_, outcome.file));
    }
    if (finish) {
        finish(outcome);
    }
}

void OfficeExports::Tell(QMessageBox::Icon icon, const QString& text) {
    // OnMessage may take the message over; when it returns true no box is shown.
    if (OnMessage && OnMessage(*this, text)) {
        return;
    }
    QMessageBox box(icon, appTitle_, text, QMessageBox::Ok, window_);
    modal_.Exec(box);
}

// Builds the German message for each failure kind; most end with the request to repeat the export,
// and fileName names the template or target file for the kinds that concern one.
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
            // The office was stopped after not answering, so there is nothing left for the user to
            // close.
            if (error.OfficeEnded()) {
                return QStringLiteral(
                           "%1 hat nicht rechtzeitig geantwortet und wurde beendet.\nBitte "
                           "wiederholen Sie den Export.")
                    .arg(name);
            }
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
                       "Writer-Dokument unter diesem Namen ab ")
                       .arg(QDir::toNativeSeparators(fileName)) +
                   again;
        case AutomationFailure::NotSaved:
            return QStringLiteral(
                       "Die Datei „%1“ konnte nicht gespeichert werden.\nBitte prüfen "
                       "Sie, ob der Ordner besteht und beschreibbar ist, ")
                       .arg(QDir::toNativeSeparators(fileName)) +
                   again;
        case AutomationFailure::Cancelled:
            // The suffix is added only when the office started for this export was ended.
            return QStringLiteral(
                       "Der Export nach %1 wurde abgebrochen%2.\nBitte wiederholen "
                       "Sie den Export, wenn Sie ihn noch brauchen.")
                .arg(name, error.OfficeEnded()
                               ? QStringLiteral("; das dafür gestartete LibreOffice wurde beendet")
                               : QString());
        // Falls through to the general message below.
        case AutomationFailure::Other:
            break;
    }
    return QStringLiteral("Der Export nach %1 ist fehlgeschlagen.\nBitte schließen Sie %1 ")
               .arg(name) +
           again;
}

QString OfficeExports::ShortenedText(int cells) {
    // German digit grouping, so a limit of 12345 would read 12.345.
    const QString limit = QLocale(QLocale::German).toString(kSpreadsheetCellLimit);
    // Singular wording for exactly one cell.
    if (cells == 1) {
        return QStringLiteral(
                   "Eine Zelle war länger als die %1 Zeichen, die eine Tabellenzelle fasst, "
                   "und wurde in der Tabelle gekürzt. Das Protokoll selbst ist vollständig.")
            .arg(limit);
    }
    return QStringLiteral(
               "%1 Zellen waren länger als die %2 Zeichen, die eine Tabellenzelle fasst, und "
               "wurden in der Tabelle gekürzt. Das Protokoll selbst ist vollständig.")
        .arg(cells)
        .arg(limit);
}

// Returns folder/fileName if free, else the first free one of "base (2).suffix", "base (3).suffix"
// and so on. Example: with x.xlsx taken it gives x (2).xlsx, and with that taken too, x (3).xlsx.
QString OfficeExports::UnusedFileName(const QString& folder, const QString& fileName) {
    const QDir dir(folder);
    QString candidate = dir.filePath(fileName);
    // Base and suffix come from the given name; completeBaseName keeps all but the last suffix, so
    // a.b.xlsx gives a.b (2).xlsx.
    const QFileInfo info(fileName);
    // A link counts as taken even when it leads nowhere: the office would
    // write through it to wherever it points.
    const auto taken = [](const QString& path) {
        return QFileInfo::exists(path) || QFileInfo(path).isSymLink();
    };
    for (int n = 2; taken(candidate); ++n) {
        candidate = dir.filePath(
            QStringLiteral("%1 (%2).%3").arg(info.completeBaseName()).arg(n).arg(info.suffix()));
    }
    return candidate;
}
