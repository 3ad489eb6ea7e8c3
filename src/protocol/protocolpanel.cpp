#include "protocol/protocolpanel.h"

#include "protocol/protocolfiles.h"
#include "protocol/protocolpage.h"
#include "timing/formatting.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QVBoxLayout>

static void InitProtocolResources() {
    Q_INIT_RESOURCE(protocol);
}

namespace {

const QString kErrorWrite = QStringLiteral("Can't write to file:");
const QString kErrorOpen = QStringLiteral("Can't open file:");
const QString kErrorPage = QStringLiteral("Der Schreibfehler der Datei: ");

}  // namespace

ProtocolPanel::ProtocolPanel(ProtocolServices services, AskYesNoFn askYesNo, QWidget* parent)
    : QWidget(parent), services_(services), askYesNo_(std::move(askYesNo)) {
    InitProtocolResources();
    setObjectName(QStringLiteral("PanelProtokoll"));

    const QFileInfo program(QCoreApplication::applicationFilePath());
    appTitle_ = program.completeBaseName();
    pageFileName_ = appTitle_ + QStringLiteral(".html");  // no folder: the current one
    templateDocPath_ = QDir(program.absolutePath()).filePath(appTitle_ + QStringLiteral(".doc"));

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
    sbHTML_->setProperty("tag", 0);
    sbPrint_->setProperty("tag", 1);

    auto* caption = new QLabel(QStringLiteral("         PROTOKOLL"), bar);
    caption->setObjectName(QStringLiteral("LabelProtokoll"));
    caption->setAlignment(Qt::AlignCenter);
    QFont bold = caption->font();
    bold.setBold(true);
    caption->setFont(bold);

    for (QToolButton* b : {sbLoad_, sbSave_, sbPrint_, sbCLS_}) {
        barLayout->addWidget(b);
    }
    barLayout->addWidget(caption, 1);
    for (QToolButton* b : {sbExcel_, sbWord_, sbHTML_}) {
        barLayout->addWidget(b);
    }

    grid_ = new ProtocolGrid(model_, this);
    grid_->OnResize = [this](ProtocolGrid&) { FormResize(); };
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(grid_, 1);

    popupMenu1_ = new QMenu(this);
    popupMenu1_->setObjectName(QStringLiteral("PopupMenu1"));
    strokadelete_ = popupMenu1_->addAction(QStringLiteral("Markierte Zeile entfernen"));
    strokadelete_->setObjectName(QStringLiteral("Strokadelete"));
    strokadelete_->setEnabled(false);
    copy1_ = popupMenu1_->addAction(QStringLiteral("Alles kopieren"));
    copy1_->setObjectName(QStringLiteral("Copy1"));
    grid_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { popupMenu1_->popup(grid_->viewport()->mapToGlobal(pos)); });

    connect(strokadelete_, &QAction::triggered, this, [this] { StrokadeleteClick(); });
    connect(copy1_, &QAction::triggered, this, [this] { Copy1Click(); });
    connect(sbLoad_, &QToolButton::clicked, this, [this] { sbLoadClick(); });
    connect(sbSave_, &QToolButton::clicked, this, [this] { sbSaveClick(); });
    connect(sbPrint_, &QToolButton::clicked, this, [this] { sbPrintClick(*sbPrint_); });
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

    for (QToolButton* b : {sbSave_, sbPrint_, sbCLS_, sbExcel_, sbWord_, sbHTML_}) {
        b->setEnabled(false);
    }
}

QToolButton* ProtocolPanel::AddButton(const char* name, const QString& hint, const QString& icon) {
    auto* button = new QToolButton(this);
    button->setObjectName(QLatin1String(name));
    button->setToolTip(hint);
    button->setIcon(QIcon(QStringLiteral(":/protocol/") + icon + QStringLiteral(".png")));
    button->setIconSize(QSize(16, 16));
    button->setAutoRaise(true);
    button->setFixedSize(25, 25);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

void ProtocolPanel::ShowError(const QString& text) {
    QMessageBox box(QMessageBox::Critical, appTitle_, text, QMessageBox::Ok, window());
    services_.modal.Exec(box);
}

void ProtocolPanel::AddProtocolRow(const QString& c0, const QString& c1, const QString& c2) {
    model_.Append({c0, c1, c2});
    RefreshCommands(false);
}

void ProtocolPanel::UpdateProtocolCommands() {
    RefreshCommands(true);
}

void ProtocolPanel::RefreshCommands(bool lookForTemplate) {
    const bool content = Store().HasContent();
    for (QToolButton* b : {sbCLS_, sbSave_, sbPrint_, sbExcel_, sbHTML_}) {
        b->setEnabled(content);
    }
    // Appending rows does not ask the file system each time: the template
    // is looked for on every other refresh and when the protocol first gets
    // content, so a race of thousands of rows costs no file look-ups.
    if (lookForTemplate || !templateKnown_ || content != hadContent_) {
        templateExists_ = !templateDocPath_.isEmpty() && QFileInfo::exists(templateDocPath_);
        templateKnown_ = true;
    }
    hadContent_ = content;
    sbWord_->setEnabled(content && templateExists_);
    if (OnCommandsUpdated)
        OnCommandsUpdated(*this);
}

void ProtocolPanel::FormResize() {
    grid_->SetColumnLayout(27);
}

void ProtocolPanel::LayoutFinishedRun(int topRow) {
    grid_->SetColumnLayout(2 * ProtocolStore::kColumns);
    grid_->SetTopRow(topRow);
    grid_->SelectRows(topRow, RowCount() - 1);
}

void ProtocolPanel::sbCLSClick() {
    if (!askYesNo_ || !askYesNo_(QStringLiteral("Zeitenprotokoll  löschen ?"))) {
        return;
    }
    model_.Clear();
    FormResize();
    UpdateProtocolCommands();
}

void ProtocolPanel::StrokadeleteClick() {
    if (!askYesNo_ || !askYesNo_(QStringLiteral("Zeile löschen ?"))) {
        return;
    }
    int top = 0;
    int bottom = 0;
    if (grid_->SelectedRange(top, bottom)) {
        model_.DeleteRows(top, Store().DeleteRangeEnd(top, bottom));
    }
    if (OnRowsDeleted)
        OnRowsDeleted(*this);
    // Deleting the last rows must disable the commands it leaves without content.
    UpdateProtocolCommands();
}

void ProtocolPanel::Copy1Click() {
    services_.clipboard.SetText(ProtocolClipboardText(Store()));
}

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
            const QString text = choice->type == ProtocolFileDialogs::SaveType::Semicolon
                                     ? ProtocolSemicolonText(Store())
                                     : ProtocolTabText(Store());
            if (!WriteTextFileAtomic(choice->fileName, text)) {
                ShowError(kErrorWrite + QLatin1Char('\n') + choice->fileName);
            }
            return;
        }
    }
}

void ProtocolPanel::sbLoadClick() {
    const auto fileName = services_.dialogs.ExecOpen();
    if (!fileName || !LoadProtocolFile(*fileName)) {
        return;
    }
    FormResize();
    UpdateProtocolCommands();
    SetDeleteRowEnabled(true);
    if (OnLoaded)
        OnLoaded(*this);
}

bool ProtocolPanel::LoadProtocolFile(const QString& fileName) {
    auto rows = ReadProtocolFile(fileName);
    if (!rows) {
        ShowError(kErrorOpen + QLatin1Char('\n') + fileName);
        return false;
    }
    model_.ReplaceDataRows(std::move(*rows));
    return true;
}

void ProtocolPanel::sbPrintClick(QObject& sender) {
    bool ok = false;
    const int tag = sender.property("tag").toInt(&ok);
    WriteProtocolPage(pageFileName_);
    // A page left over from an earlier click is still shown or printed.
    if (!ok || !QFileInfo::exists(pageFileName_)) {
        return;
    }
    if (tag == 0) {
        services_.shell.Open(QFileInfo(pageFileName_).absoluteFilePath());
    } else if (tag == 1) {
        PrintPageFile(pageFileName_, services_.printer());
    }
}

bool ProtocolPanel::WriteProtocolPage(const QString& fileName) {
    if (!WriteProtocolPageFile(Store(), appTitle_, fileName)) {
        ShowError(kErrorPage + fileName);
        return false;
    }
    return true;
}

void ProtocolPanel::SetDeleteRowEnabled(bool enabled) {
    strokadelete_->setEnabled(enabled);
}

void ProtocolPanel::SetWordEnabled(bool enabled) {
    sbWord_->setEnabled(enabled);
}
