#pragma once

#include "platform/base/listeners.h"
#include "platform/base/localclock.h"
#include "platform/desktop/clipboard.h"
#include "platform/desktop/modal.h"
#include "platform/desktop/shell.h"
#include "protocol/protocolfiledialogs.h"
#include "protocol/protocolgrid.h"
#include "protocol/protocolhistory.h"

#include <QAction>
#include <QMenu>
#include <QString>
#include <QToolButton>
#include <QWidget>

#include <functional>

class QPrinter;

// The printer the printer setup configures. The window makes its printer
// only when printing or the printer setup first needs it, since making one
// loads the system's print services; a test simply hands its own printer.
class PrinterSource {
  public:
    PrinterSource(QPrinter& printer)  // implicit: any printer is a source
        : get_([&printer]() -> QPrinter& { return printer; }) {}
    explicit PrinterSource(std::function<QPrinter&()> get) : get_(std::move(get)) {}

    QPrinter& operator()() const { return get_(); }

  private:
    std::function<QPrinter&()> get_;
};

// Services the protocol works through; all owned by the main window.
struct ProtocolServices {
    platform::IModalRunner& modal;
    platform::IClipboard& clipboard;
    platform::IShell& shell;
    const platform::ILocalClock& clock;
    ProtocolFileDialogs& dialogs;
    PrinterSource printer;
};

// The right-hand part of the main window (`PanelProtokoll`): the caption bar
// with the seven protocol buttons and the grid `GridProtokoll` with its popup menu.
class ProtocolPanel final : public QWidget {
    Q_OBJECT
  public:
    using AskYesNoFn = std::function<bool(const QString& question)>;

    ProtocolPanel(ProtocolServices services, AskYesNoFn askYesNo, QWidget* parent = nullptr);

    // Named after the program file: the page's title and file name, and the
    // word-processor template whose presence enables sbWord.
    void SetApplicationTitle(const QString& title) { appTitle_ = title; }
    const QString& ApplicationTitle() const { return appTitle_; }
    void SetPageFileName(const QString& fileName) { pageFileName_ = fileName; }
    const QString& PageFileName() const { return pageFileName_; }
    // Where the page goes: the folder of the last saved protocol, else this
    // one (the user's documents); the program's own folder may be read-only.
    void SetPageFolder(const QString& folder) { pageFolder_ = folder; }
    QString PageFilePath() const;
    void SetTemplateDocPath(const QString& path) { SetTemplateDocPaths({path}); }
    // The places the template is looked for, the first found counting.
    void SetTemplateDocPaths(const QStringList& paths);
    const QString& TemplateDocPath() const { return templateDocPath_; }

    const ProtocolStore& Store() const { return model_.Store(); }
    int RowCount() const { return Store().RowCount(); }  // header included
    ProtocolGrid& Grid() { return *grid_; }

    // Appends a protocol row (an all-empty last row is filled) and updates
    // the commands.
    void AddProtocolRow(const QString& c0, const QString& c1, const QString& c2);

    // Enables the commands from the row count (sbWord also needs the
    // template document), then lets the window lay out its part.
    void UpdateProtocolCommands();

    // Column layout on a resize; the end-of-run layout with the finished
    // run's first row on top and the run selected.
    void FormResize();
    void LayoutFinishedRun(int topRow);

    void sbCLSClick();
    void mDeleteRowClick();
    void mCopyAllClick();
    void sbSaveClick();
    void sbLoadClick();
    // Replaces the protocol with the file's rows; a file that cannot be
    // read is reported and leaves the protocol as it was.
    bool LoadProtocolFile(const QString& fileName);
    // sender's "tag": 0 writes the page and opens it, 1 writes and prints it.
    void sbPrintClick(QObject& sender);
    bool WriteProtocolPage(const QString& fileName);
    // Writes the page and shows it as it will print, in Qt's preview dialog
    // (which can print it too); offered on the print button's menu.
    void PrintPreviewClick();

    // Ctrl+Z and the popup item "Rückgängig": the rows of the last deletion
    // or clear go back to their place; several steps deep.
    void UndoClick();
    bool CanUndo() const { return !undo_.Empty(); }

    // Rewrites data rows in place (a run's participant row booked on another
    // driver). Each goes to the journal as the new row put in before the old
    // one, then the old one removed, so a crash in between leaves both rows,
    // never neither. Not an undo step of the protocol: the results window
    // undoes what it rewrote. False, changing nothing, for a row outside.
    bool RewriteRows(const std::vector<std::pair<int, ProtocolRow>>& rows);

    // Rows of an earlier session brought back in front of any rows this
    // session has already added; they count as not saved.
    void RestoreRows(std::vector<ProtocolRow> rows);

    // Rows that no file holds: every change but a save or a load leaves
    // them; a protocol without text has none.
    bool HasUnsavedRows() const { return saved_.Unsaved() && !Store().IsBlank(); }
    // Unsaved rows, or unsaved data kept beside the protocol (OnUnsavedBeside):
    // what the questions before loading and closing count.
    bool HasUnsavedChanges() const {
        return HasUnsavedRows() || (OnUnsavedBeside && OnUnsavedBeside(*this));
    }
    // The protocol as it stands was written to a file (also by a handler).
    void MarkSaved();

    // Removes what saves killed half-way left in the folder the save dialog
    // starts in (see RemoveInterruptedProtocolSaves); once at start-up.
    void RemoveInterruptedSaves();

    void SetDeleteRowEnabled(bool enabled);
    // A failed word-processor export disables sbWord until the next update.
    void SetWordEnabled(bool enabled);

    // Handlers the window binds.
    std::function<void(ProtocolPanel& sender)> OnCommandsUpdated;  // left-hand layout
    std::function<void(ProtocolPanel& sender)> OnRowsDeleted;      // focus to bSTART if enabled
    std::function<void(ProtocolPanel& sender)> OnLoaded;           // delete command now enabled
    std::function<void(ProtocolPanel& sender, const QString& fileName)> OnSaveWord;
    std::function<void(ProtocolPanel& sender)> OnExcelClick;
    std::function<void(ProtocolPanel& sender)> OnWordClick;
    // Every change of the rows, in order, as it is made, to every listener
    // (the journal, the results window, the display and the page).
    [[nodiscard]] platform::Subscription SubscribeProtocolChange(
        std::function<void(ProtocolPanel& sender, const ProtocolChange& change)> listener) {
        return protocolChanged_.Subscribe(std::move(listener));
    }
    // The protocol was written to fileName as text, or read from it: data
    // kept beside the protocol file go with it.
    std::function<void(ProtocolPanel& sender, const QString& fileName)> OnSavedFile;
    std::function<void(ProtocolPanel& sender, const QString& fileName)> OnLoadedFile;
    // True when data kept beside the protocol have changes no file holds.
    std::function<bool(const ProtocolPanel& sender)> OnUnsavedBeside;
    // A question whose safe answer is "Nein", asked with "Nein" as the
    // default button; without it the plain question is asked.
    std::function<bool(ProtocolPanel& sender, const QString& question)> OnAskDefaultNo;
    // The page could not be written or shown: true when the handler told the
    // operator itself (while a run is timed a box would take the keys that
    // stop it); otherwise the error box shows it.
    std::function<bool(ProtocolPanel& sender, const QString& text)> OnPageFailure;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void RetireRows(ProtocolStore::PackedRows rows);
    void FreeRetiredRows();
    QToolButton* AddButton(const char* name, const QString& hint, const QString& icon);
    void RefreshCommands(bool lookForTemplate);
    void ShowError(const QString& text);
    void ShowPageFailure(const QString& text);
    void Changed(const ProtocolChange& change);
    bool AskDefaultNo(const QString& question);
    void UpdateUndo();

    ProtocolServices services_;
    AskYesNoFn askYesNo_;
    QString appTitle_;
    QString pageFileName_;
    QString pageFolder_;
    QString savedFolder_;  // of the last protocol saved, for the page
    QStringList templateDocPaths_;
    QString templateDocPath_;  // found at the last look, else the first place
    bool templateKnown_ = false;
    bool templateExists_ = false;  // at the last look
    bool hadContent_ = false;

    ProtocolModel model_;
    ProtocolGrid* grid_ = nullptr;
    QToolButton* sbLoad_ = nullptr;
    QToolButton* sbSave_ = nullptr;
    QToolButton* sbPrint_ = nullptr;
    QToolButton* sbCLS_ = nullptr;
    QToolButton* sbExcel_ = nullptr;
    QToolButton* sbWord_ = nullptr;
    QToolButton* sbHTML_ = nullptr;
    QMenu* gridPopupMenu_ = nullptr;
    QMenu* printMenu_ = nullptr;
    QAction* deleteRow_ = nullptr;
    QAction* copyAll_ = nullptr;
    QAction* undoItem_ = nullptr;
    ProtocolUndo undo_;
    ProtocolSavedState saved_;
    // The rows a load replaced, until the grid has painted the new ones.
    ProtocolStore::PackedRows retired_;
    bool retiredPending_ = false;
    platform::Listeners<ProtocolPanel&, const ProtocolChange&> protocolChanged_;
};
