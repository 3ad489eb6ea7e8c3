/*
 * Implements the protocol panel: a toolbar, a grid over the row model, and a context menu for
 * deleting rows, copying everything and undo. Every edit goes to model_ first and then through
 * Changed(), which updates the saved-state tracker and notifies protocol listeners.
 * RefreshCommands then enables or disables the buttons according to whether there is content.
 * Loading a file replaces the data rows; the old rows are freed after the grid paints, or after a
 * timer, on a pool thread when there are many. Page output writes the HTML file next to the last
 * save and then opens, prints or previews it. Many steps end in optional On… callbacks that the
 * owner sets.
 */
#include "protocol/protocolpanel.h"

#include "platform/base/atomicfile.h"
#include "platform/desktop/designfonts.h"
#include "protocol/protocolfiles.h"
#include "protocol/protocolpage.h"
#include "protocol/protocolprint.h"
#include "protocol/wordexport.h"
#include "timing/formatting.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTextDocument>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <utility>

// Registers the ":/protocol/" icons that AddButton loads. Q_INIT_RESOURCE cannot be used inside a
// namespace, hence this free function.
static void InitProtocolResources() {
    Q_INIT_RESOURCE(protocol);
}

namespace {

const QString kErrorWrite = QStringLiteral("Die Datei kann nicht geschrieben werden:");
const QString kErrorOpen = QStringLiteral("Die Datei kann nicht geöffnet werden:");
const QString kErrorPage = QStringLiteral("Der Schreibfehler der Datei: ");
const QString kPageAt = QStringLiteral("\n\nDie Protokollseite liegt unter:\n");
const QString kNoBrowser =
    QStringLiteral("Auf diesem Rechner ist kein Programm zum Anzeigen von Webseiten eingerichtet.");

}  // namespace

// The buttons, menus and grid must exist before the connections below are made. Every command
// except loading starts disabled.
ProtocolPanel::ProtocolPanel(ProtocolServices services, AskYesNoFn askYesNo, QWidget* parent)
    : QWidget(parent), services_(services), askYesNo_(std::move(askYesNo)) {
    InitProtocolResources();
    setObjectName(QStringLiteral("PanelProtokoll"));

    // Names follow the program file. For "/opt/x/zeit" the title is "zeit", the page is
    // "zeit.html" and the template is "/opt/x/zeit.doc".
    const QFileInfo program(QCoreApplication::applicationFilePath());
    appTitle_ = program.completeBaseName();
    pageFileName_ = appTitle_ + QStringLiteral(".html");
    SetTemplateDocPath(QDir(program.absolutePath()).filePath(appTitle_ + QStringLiteral(".doc")));

    auto* bar = new QFrame(this);
    bar->setObjectName(QStringLiteral("PanelProtokollBar"));
    bar->setFrameShape(QFrame::StyledPanel);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(2, 2, 2, 2);
    barLayout->setSpacing(1);

    sbLoad_ = AddButton("sbLoad", QStringLiteral("Protokoll öffnen"), QStringLiteral("load"));
    sbSave_ =
        AddButton("sbSave", QStringLiteral("Protokoll speichern unter"), QStringLiteral("save"));
    sbPrint_ = AddButton("sbPrint", QStringLiteral("Protokoll drucken"), QStringLiteral("print"));
    sbCLS_ = AddButton("sbCLS", QStringLiteral("Protokoll  löschen"), QStringLiteral("clear"));
    sbExcel_ = AddButton("sbExcel", QStringLiteral("Datei in MS Excel"), QStringLiteral("excel"));
    sbWord_ = AddButton("sbWord", QStringLiteral("Datei in MS Word"), QStringLiteral("word"));
    sbHTML_ = AddButton("sbHTML", QStringLiteral("Als Webseite"), QStringLiteral("html"));
    // The tag tells sbPrintClick which action to take: 0 opens the page in the browser and 1
    // prints it.
    sbHTML_->setProperty("tag", 0);
    sbPrint_->setProperty("tag", 1);

    auto* caption = new QLabel(QStringLiteral("         PROTOKOLL"), bar);
    caption->setObjectName(QStringLiteral("LabelProtokoll"));
    caption->setAlignment(Qt::AlignCenter);
    QFont bold = caption->font();
    bold.setBold(true);
    caption->setFont(bold);

    // Four file commands sit left of the stretching caption and the three export commands sit to
    // its right.
    for (QToolButton* b : {sbLoad_, sbSave_, sbPrint_, sbCLS_}) {
        barLayout->addWidget(b);
    }
    barLayout->addWidget(caption, 1);
    for (QToolButton* b : {sbExcel_, sbWord_, sbHTML_}) {
        barLayout->addWidget(b);
    }

    // The grid reads the panel's own model. The viewport's paint events are watched so that rows
    // retired by a load can be freed once the new ones are drawn.
    grid_ = new ProtocolGrid(model_, this);
    grid_->OnResize = [this](ProtocolGrid&) { FormResize(); };
    grid_->viewport()->installEventFilter(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(grid_, 1);

    gridPopupMenu_ = new QMenu(this);
    gridPopupMenu_->setObjectName(QStringLiteral("GridPopupMenu"));
    deleteRow_ = gridPopupMenu_->addAction(QStringLiteral("Markierte Zeile entfernen"));
    deleteRow_->setObjectName(QStringLiteral("mDeleteRow"));
    deleteRow_->setEnabled(false);
    copyAll_ = gridPopupMenu_->addAction(QStringLiteral("Alles kopieren"));
    copyAll_->setObjectName(QStringLiteral("mCopyAll"));
    undoItem_ = gridPopupMenu_->addAction(QStringLiteral("Rückgängig"));
    undoItem_->setObjectName(QStringLiteral("mUndo"));
    undoItem_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    // The key works anywhere in the window, not only while the menu is open.
    undoItem_->setShortcutContext(Qt::WindowShortcut);
    undoItem_->setEnabled(false);
    // Adding the action to the panel makes its shortcut live while the popup menu is closed.
    addAction(undoItem_);
    grid_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        gridPopupMenu_->popup(grid_->viewport()->mapToGlobal(pos));
    });

    connect(deleteRow_, &QAction::triggered, this, [this] { mDeleteRowClick(); });
    connect(copyAll_, &QAction::triggered, this, [this] { mCopyAllClick(); });
    connect(undoItem_, &QAction::triggered, this, [this] { UndoClick(); });
    connect(sbLoad_, &QToolButton::clicked, this, [this] { sbLoadClick(); });
    connect(sbSave_, &QToolButton::clicked, this, [this] { sbSaveClick(); });
    connect(sbPrint_, &QToolButton::clicked, this, [this] { sbPrintClick(*sbPrint_); });
    // The preview sits on the print button's menu (held down or right-clicked);
    // a click still prints at once.
    printMenu_ = new QMenu(this);
    printMenu_->setObjectName(QStringLiteral("PrintMenu"));
    printMenu_->addAction(QStringLiteral("Drucken"), this, [this] { sbPrintClick(*sbPrint_); });
    printMenu_->addAction(QStringLiteral("Druckvorschau …"), this, [this] { PrintPreviewClick(); })
        ->setObjectName(QStringLiteral("PrintPreview"));
    sbPrint_->setMenu(printMenu_);
    sbPrint_->setPopupMode(QToolButton::DelayedPopup);
    sbPrint_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(sbPrint_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { printMenu_->popup(sbPrint_->mapToGlobal(pos)); });
    connect(sbHTML_, &QToolButton::clicked, this, [this] { sbPrintClick(*sbHTML_); });
    connect(sbCLS_, &QToolButton::clicked, this, [this] { sbCLSClick(); });
    connect(sbExcel_, &QToolButton::clicked, this, [this] {
        if (OnExcelClick)
            OnExcelClick(*this);
    });
    connect(sbWord_, &QToolButton::clicked, this, [this] {
        if (OnWordClick)
            OnWordClick(*this);
    });

    // Load stays enabled; the others wait for RefreshCommands to find content.
    for (QToolButton* b : {sbSave_, sbPrint_, sbCLS_, sbExcel_, sbWord_, sbHTML_}) {
        b->setEnabled(false);
    }
}

// Clearing templateKnown_ makes the next refresh check on disk whether the template exists.
void ProtocolPanel::SetTemplateDocPaths(const QStringList& paths) {
    templateDocPaths_ = paths;
    templateDocPath_ = FindTemplateDoc(paths);
    templateKnown_ = false;
}

// Each button is a 25×25 flat tool button with a 16×16 icon from the resource path built from
// icon. It takes no focus, so clicks leave the keyboard focus where it was.
QToolButton* ProtocolPanel::AddButton(const char* name, const QString& hint, const QString& icon) {
    auto* button = new QToolButton(this);
    button->setObjectName(QLatin1String(name));
    button->setToolTip(hint);
    button->setIcon(
        platform::PngIcon({QStringLiteral(":/protocol/") + icon + QStringLiteral(".png")}));
    button->setIconSize(QSize(16, 16));
    button->setAutoRaise(true);
    button->setFixedSize(25, 25);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

// The box is parented to the top-level window and run through the services' modal runner rather
// than exec() directly.
void ProtocolPanel::ShowError(const QString& text) {
    QMessageBox box(QMessageBox::Critical, appTitle_, text, QMessageBox::Ok, window());
    services_.modal.Exec(box);
}

// Every change to the rows must pass through here, so that the saved state and the listeners (such
// as a journal) see the same sequence.
void ProtocolPanel::Changed(const ProtocolChange& change) {
    saved_.Note(change);
    protocolChanged_.Notify(*this, change);
}

// An owner's callback takes precedence. Without one the plain yes/no question is used, and with
// neither the answer is no.
bool ProtocolPanel::AskDefaultNo(const QString& question) {
    if (OnAskDefaultNo)
        return OnAskDefaultNo(*this, question);
    return askYesNo_ && askYesNo_(question);
}

void ProtocolPanel::UpdateUndo() {
    undoItem_->setEnabled(!undo_.Empty());
}

// Passes false, so a burst of appended rows does not force a template look-up on every row.
void ProtocolPanel::AddProtocolRow(const QString& c0, const QString& c1, const QString& c2) {
    const ProtocolRow row{c0, c1, c2};
    model_.Append(row);
    Changed(ProtocolChange::Appended(row));
    RefreshCommands(false);
}

void ProtocolPanel::UpdateProtocolCommands() {
    RefreshCommands(true);
}

// Buttons follow content. The Word button also needs an existing template, and its tooltip then
// names where one should be placed.
void ProtocolPanel::RefreshCommands(bool lookForTemplate) {
    const bool content = Store().HasContent();
    for (QToolButton* b : {sbCLS_, sbSave_, sbPrint_, sbExcel_, sbHTML_}) {
        b->setEnabled(content);
    }
    // Appending rows does not ask the file system each time: the template
    // is looked for on every other refresh and when the protocol first gets
    // content, so a race of thousands of rows costs no file look-ups.
    if (lookForTemplate || !templateKnown_ || content != hadContent_) {
        templateDocPath_ = FindTemplateDoc(templateDocPaths_);
        templateExists_ = !templateDocPath_.isEmpty() && QFileInfo::exists(templateDocPath_);
        templateKnown_ = true;
        // A disabled button says why, and where to put a template.
        sbWord_->setToolTip(templateExists_ ? QStringLiteral("Datei in MS Word")
                                            : NoTemplateHint(templateDocPaths_));
    }
    hadContent_ = content;
    sbWord_->setEnabled(content && templateExists_);
    if (OnCommandsUpdated)
        OnCommandsUpdated(*this);
}

void ProtocolPanel::FormResize() {
    grid_->SetColumnLayout(27);
}

// After a run finishes, the grid shows from topRow and selects every row from there to the last.
void ProtocolPanel::LayoutFinishedRun(int topRow) {
    grid_->SetColumnLayout(2 * ProtocolStore::kColumns);
    grid_->SetTopRow(topRow);
    grid_->SelectRows(topRow, RowCount() - 1);
}

// RowCount includes the header row, so RowCount() == 2 with an empty row 1 means the protocol is
// already blank. Otherwise all data rows go onto the undo stack as one step at row 1.
void ProtocolPanel::sbCLSClick() {
    if (!askYesNo_ || !askYesNo_(QStringLiteral("Zeitenprotokoll  löschen ?"))) {
        return;
    }
    const auto& rows = Store().Rows();
    // Clearing what is already clear leaves nothing to bring back.
    if (!(RowCount() == 2 && ProtocolStore::IsEmptyRow(rows[1]))) {
        undo_.Push(1, std::vector<ProtocolRow>(rows.begin() + 1, rows.end()));
    }
    model_.Clear();
    Changed(ProtocolChange::Cleared());
    UpdateUndo();
    FormResize();
    UpdateProtocolCommands();
}

// DeleteRangeEnd may move bottom. The rows are copied and onlyEmptyRow is computed before
// DeleteRows, because the store changes under rows afterwards. OnRowsDeleted and the refresh run
// even when nothing was selected.
void ProtocolPanel::mDeleteRowClick() {
    if (!askYesNo_ || !askYesNo_(QStringLiteral("Zeile löschen ?"))) {
        return;
    }
    int top = 0;
    int bottom = 0;
    if (grid_->SelectedRange(top, bottom)) {
        bottom = Store().DeleteRangeEnd(top, bottom);
        const auto& rows = Store().Rows();
        const bool onlyEmptyRow = RowCount() == 2 && ProtocolStore::IsEmptyRow(rows[1]);
        std::vector<ProtocolRow> taken;
        if (top >= 1 && bottom >= top && bottom < RowCount()) {
            taken.assign(rows.begin() + top, rows.begin() + bottom + 1);
        }
        if (model_.DeleteRows(top, bottom)) {
            Changed(ProtocolChange::Deleted(top, bottom));
            if (!onlyEmptyRow) {
                undo_.Push(top, std::move(taken));
            }
            UpdateUndo();
        }
    }
    if (OnRowsDeleted)
        OnRowsDeleted(*this);
    // Deleting the last rows must disable the commands it leaves without content.
    UpdateProtocolCommands();
}

// The step is popped and the menu item updated before the null check, so an empty stack only
// disables undo.
void ProtocolPanel::UndoClick() {
    auto step = undo_.Pop();
    UpdateUndo();
    if (!step) {
        return;
    }
    // Where the rows land: a protocol that is only its empty row takes them
    // in its place.
    const bool blankOnly = RowCount() == 2 && ProtocolStore::IsEmptyRow(Store().Row(1));
    // Computed before the insert changes RowCount. With at = 5 and RowCount() = 3, the rows show
    // from row 3.
    const int first = blankOnly ? 1 : std::min(step->at, RowCount());
    const int count = static_cast<int>(step->rows.size());
    // Built before step->rows is moved into the model, since the change needs its own copy of the
    // rows.
    ProtocolChange change = ProtocolChange::Inserted(step->at, step->rows);
    if (!model_.InsertRows(step->at, std::move(step->rows))) {
        return;
    }
    Changed(change);
    FormResize();
    UpdateProtocolCommands();
    grid_->SelectRows(first, first + count - 1);
    grid_->scrollTo(model_.index(first - 1, 0));
}

// Every index is checked before anything changes, so an out-of-range row leaves the protocol
// untouched.
bool ProtocolPanel::RewriteRows(const std::vector<std::pair<int, ProtocolRow>>& rows) {
    for (const auto& [row, cells] : rows) {
        if (row < 1 || row >= RowCount()) {
            return false;
        }
    }
    for (const auto& [row, cells] : rows) {
        if (Store().Row(row) == cells) {
            continue;
        }
        // A differing row is replaced by inserting the new cells in its place and deleting the old
        // row now pushed to row + 1. Both steps are reported, so listeners replay exactly what the
        // model did.
        if (!model_.InsertRows(row, {cells})) {
            return false;
        }
        Changed(ProtocolChange::Inserted(row, {cells}));
        if (model_.DeleteRows(row + 1, row + 1)) {
            Changed(ProtocolChange::Deleted(row + 1, row + 1));
        }
    }
    return true;
}

// The rows go in front of any existing data rows, starting at row 1.
void ProtocolPanel::RestoreRows(std::vector<ProtocolRow> rows) {
    if (rows.empty()) {
        return;
    }
    ProtocolChange change = ProtocolChange::Inserted(1, rows);
    model_.InsertRows(1, std::move(rows));
    Changed(change);
    FormResize();
    UpdateProtocolCommands();
    SetDeleteRowEnabled(true);
    if (OnLoaded)
        OnLoaded(*this);
}

void ProtocolPanel::MarkSaved() {
    Changed(ProtocolChange::SavedMark());
}

void ProtocolPanel::mCopyAllClick() {
    services_.clipboard.SetText(ProtocolClipboardText(Store()));
}

// The suggested name is a stamp of the current time. Word output is left to the owner; the two
// text formats are written here.
void ProtocolPanel::sbSaveClick() {
    const auto choice = services_.dialogs.ExecSave(FileStamp(services_.clock.Now()));
    if (!choice) {
        return;
    }
    switch (choice->type) {
        case ProtocolFileDialogs::SaveType::Word:
            if (OnSaveWord)
                OnSaveWord(*this, choice->fileName);
            return;
        case ProtocolFileDialogs::SaveType::Semicolon:
        case ProtocolFileDialogs::SaveType::Tab: {
            const ProtocolFormat format = choice->type == ProtocolFileDialogs::SaveType::Semicolon
                                              ? ProtocolFormat::Semicolon
                                              : ProtocolFormat::Tab;
            QString reason;  // German, from the system's error
            if (!WriteProtocolFile(choice->fileName, Store(), format, &reason)) {
                ShowError(kErrorWrite + QLatin1Char('\n') + choice->fileName + QLatin1Char('\n') +
                          reason);
                return;
            }
            // Remembering the folder makes later page files land beside the saved protocol (see
            // PageFilePath).
            savedFolder_ = QFileInfo(choice->fileName).absolutePath();
            MarkSaved();
            if (OnSavedFile)
                OnSavedFile(*this, choice->fileName);
            return;
        }
    }
}

// Asks only when there are unsaved changes. LoadProtocolFile reports its own errors, so a failure
// just ends here.
void ProtocolPanel::sbLoadClick() {
    const auto fileName = services_.dialogs.ExecOpen();
    if (!fileName) {
        return;
    }
    if (HasUnsavedChanges() &&
        !AskDefaultNo(QStringLiteral("Das Protokoll ist nicht gespeichert. Trotzdem laden?"))) {
        return;
    }
    if (!LoadProtocolFile(*fileName)) {
        return;
    }
    if (OnLoadedFile)
        OnLoadedFile(*this, *fileName);
    FormResize();
    UpdateProtocolCommands();
    SetDeleteRowEnabled(true);
    if (OnLoaded)
        OnLoaded(*this);
}

// On success the old rows are retired rather than freed here, the undo stack is cleared, and one
// change describes the load.
bool ProtocolPanel::LoadProtocolFile(const QString& fileName) {
    QString reason;  // German: a pipe, a device, a huge file, or the system's error
    auto rows = ReadPackedProtocolFile(fileName, &reason);
    if (!rows) {
        ShowError(kErrorOpen + QLatin1Char('\n') + fileName + QLatin1Char('\n') + reason);
        return false;
    }
    const bool none = rows->empty();
    RetireRows(model_.ReplaceDataRows(std::move(*rows)));
    // The change names the rows the file gave: none, or a copy of the store,
    // whose rows share the store's memory, so no text is copied and the
    // journal's worker encodes them while the window goes on. Only a
    // listener reads them; the saved state needs the kind alone.
    ProtocolChange change = ProtocolChange::Replaced({});
    // A copy of the store is built only when a listener exists and the file had rows. Otherwise an
    // empty Replaced change is enough for the saved state.
    if (!protocolChanged_.Empty() && !none) {
        change = ProtocolChange::Loaded(std::make_shared<const ProtocolStore>(Store()));
    }
    // Positions of earlier deletions mean nothing in another protocol.
    undo_.Clear();
    UpdateUndo();
    Changed(change);
    return true;
}

// Rows retired earlier are freed first, so at most one retired set is held. The timer and the
// paint hook both call FreeRetiredRows, and retiredPending_ makes whichever comes second do
// nothing.
void ProtocolPanel::RetireRows(ProtocolStore::PackedRows rows) {
    FreeRetiredRows();
    retired_ = std::move(rows);
    retiredPending_ = true;
    // A grid that is not shown never paints: then they go a little later.
    QTimer::singleShot(1000, this, [this] { FreeRetiredRows(); });
}

void ProtocolPanel::FreeRetiredRows() {
    if (!retiredPending_) {
        return;
    }
    retiredPending_ = false;
    auto rows = std::exchange(retired_, ProtocolStore::PackedRows());
    // Freeing a large protocol and giving its pages back takes about a
    // millisecond per 100,000 rows: a pool thread does it while the window
    // goes on. The text is counted atomically, so a cell the grid or the
    // journal still holds stays valid. A few rows go at once.
    constexpr std::size_t kFreeApart = 10000;
    // Fewer than 10000 rows are freed here on the GUI thread.
    if (rows.size() < kFreeApart) {
        ProtocolStore::FreeRows(std::move(rows));
        return;
    }
    // The rows are held through a shared_ptr because the pool's task must be a copyable callable
    // and the move-only rows alone would not be.
    auto held = std::make_shared<ProtocolStore::PackedRows>(std::move(rows));
    QThreadPool::globalInstance()->start(
        [held] { ProtocolStore::FreeRows(std::exchange(*held, ProtocolStore::PackedRows())); });
}

bool ProtocolPanel::eventFilter(QObject* watched, QEvent* event) {
    // The rows a load replaced go once the grid has painted the new ones:
    // freeing a large protocol takes a while, and the operator should see
    // the loaded rows first.
    if (retiredPending_ && event->type() == QEvent::Paint && watched == grid_->viewport()) {
        // Queued, so the freeing runs after the current paint has finished rather than during it.
        QMetaObject::invokeMethod(
            this, [this] { FreeRetiredRows(); }, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

// The folder of the last save takes precedence over pageFolder_. After saving "/home/u/a/x.txt"
// the page becomes "/home/u/a/zeit.html".
QString ProtocolPanel::PageFilePath() const {
    const QString folder = !savedFolder_.isEmpty() ? savedFolder_ : pageFolder_;
    return QFileInfo(QDir(folder).filePath(pageFileName_)).absoluteFilePath();
}

// The page is rewritten on every click. A tag of 0 opens it, 1 prints it, and a missing or other
// tag only writes it.
void ProtocolPanel::sbPrintClick(QObject& sender) {
    bool ok = false;
    const int tag = sender.property("tag").toInt(&ok);
    const QString page = PageFilePath();
    // After a failed write, a page left over from an earlier click would
    // show or print an old protocol.
    if (!WriteProtocolPage(page) || !ok) {
        return;
    }
    if (tag == 0) {
        // The opener may fail after this panel is gone.
        services_.shell.Open(page, [panel = QPointer<ProtocolPanel>(this)](const QString& target) {
            if (panel) {
                panel->ShowPageFailure(kNoBrowser + kPageAt + target);
            }
        });
    } else if (tag == 1) {
        const PrintResult result = PrintPageFile(page, services_.printer());
        if (result != PrintResult::Printed) {
            ShowError(PrintFailureText(result, services_.printer()) + kPageAt + page);
        }
    }
}

// The preview renders the file just written, read back as iso-8859-1, so it shows exactly what a
// print of the page would use.
void ProtocolPanel::PrintPreviewClick() {
    const QString page = PageFilePath();
    if (!WriteProtocolPage(page)) {
        return;
    }
    QFile file(page);
    if (!file.open(QIODevice::ReadOnly)) {
        ShowError(PrintFailureText(PrintResult::PageUnreadable, services_.printer()) + kPageAt +
                  page);
        return;
    }
    const auto document = PrintablePage(QString::fromLatin1(file.readAll()));
    QPrintPreviewDialog preview(&services_.printer(), window());
    preview.setObjectName(QStringLiteral("PrintPreviewDialog"));
    preview.setWindowTitle(QStringLiteral("Druckvorschau"));
    // Drawn for the preview and again for the printer its print button uses.
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, [&](QPrinter* printer) {
        const PrintResult result = PrintDocument(*document, *printer);
        if (result != PrintResult::Printed) {
            ShowError(PrintFailureText(result, *printer) + kPageAt + page);
        }
    });
    services_.modal.Exec(preview);
}

// Refuses a folder that the platform reports as a linked system folder. The mkpath result is
// ignored, because a missing folder then surfaces as the write's own error.
bool ProtocolPanel::WriteProtocolPage(const QString& fileName) {
    QString reason = platform::LinkedSystemFolderReason(QFileInfo(fileName).absolutePath());
    if (!reason.isEmpty()) {
        ShowPageFailure(kErrorPage + fileName + QLatin1Char('\n') + reason);
        return false;
    }
    // The documents folder may not exist yet on a fresh account.
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    if (!WriteProtocolPageFile(Store(), appTitle_, fileName, &reason)) {
        ShowPageFailure(kErrorPage + fileName + QLatin1Char('\n') + reason);
        return false;
    }
    return true;
}

// An owner's OnPageFailure that returns true has handled the message itself; otherwise the error
// box is shown.
void ProtocolPanel::ShowPageFailure(const QString& text) {
    if (!OnPageFailure || !OnPageFailure(*this, text)) {
        ShowError(text);
    }
}

// Clears leftovers of interrupted protocol saves from the dialogs' start folder.
void ProtocolPanel::RemoveInterruptedSaves() {
    RemoveInterruptedProtocolSaves(services_.dialogs.StartFolder());
}

void ProtocolPanel::SetDeleteRowEnabled(bool enabled) {
    deleteRow_->setEnabled(enabled);
}

void ProtocolPanel::SetWordEnabled(bool enabled) {
    sbWord_->setEnabled(enabled);
}
