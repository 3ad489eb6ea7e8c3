/*
 * Builds and runs the program's save and open dialogs for protocol files. Each QFileDialog is
 * created on first use and then reused, so its chosen filter carries over between runs;
 * StartFolder picks the last used folder, else the documents folder, else home. ExecSave maps the
 * chosen filter entry to a SaveType, gives a bare name the entry's extension and asks
 * OnConfirmReplace before an existing file is returned. Used records the folder after each
 * successful choice.
 */
#include "protocol/protocolfiledialogs.h"

#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QStandardPaths>

namespace {

const QString kTextFilter = QStringLiteral("Textdatei (*.txt)");
const QString kCsvFilter = QStringLiteral("MS Excel (*.csv)");
const QString kDocFilter = QStringLiteral("MS Word (*.doc)");

// Any filter other than the CSV and Word entries, an empty or unknown one included, gives "txt".
QString SuffixOf(const QString& filter) {
    if (filter == kCsvFilter) {
        return QStringLiteral("csv");
    }
    if (filter == kDocFilter) {
        return QStringLiteral("doc");
    }
    return QStringLiteral("txt");
}

// Tab, and any value outside the enum, falls through to the text filter.
QString FilterOf(ProtocolFileDialogs::SaveType type) {
    switch (type) {
        case ProtocolFileDialogs::SaveType::Semicolon:
            return kCsvFilter;
        case ProtocolFileDialogs::SaveType::Word:
            return kDocFilter;
        case ProtocolFileDialogs::SaveType::Tab:
            break;
    }
    return kTextFilter;
}

// Follows the chosen entry with the extension given to a bare name.
void TrackDefaultSuffix(QFileDialog& dialog) {
    // The dialog is both sender and context, so the connection ends with it, and the dialog
    // captured by reference is still alive whenever the lambda runs.
    QObject::connect(
        &dialog, &QFileDialog::filterSelected, &dialog,
        [&dialog](const QString& filter) { dialog.setDefaultSuffix(SuffixOf(filter)); });
}

}  // namespace

QStringList ProtocolFileDialogs::SaveFilters() {
    return {kTextFilter, kCsvFilter, kDocFilter};
}

QStringList ProtocolFileDialogs::OpenFilters() {
    return {kTextFilter, kCsvFilter};
}

ProtocolFileDialogs::ProtocolFileDialogs(platform::IModalRunner& modal,
                                         const QString& programBaseName,
                                         const QString& documentsDir)
    : modal_(modal), programBaseName_(programBaseName), documentsDir_(documentsDir) {}

ProtocolFileDialogs::~ProtocolFileDialogs() = default;

QFileDialog& ProtocolFileDialogs::SaveDialog() {
    if (!save_) {
        save_ = std::make_unique<QFileDialog>();
        save_->setObjectName(QStringLiteral("SaveDialog"));
        // Qt's own dialog speaks German with the program, where a desktop's
        // native one would follow the desktop's language.
        save_->setOption(QFileDialog::DontUseNativeDialog, true);
        save_->setAcceptMode(QFileDialog::AcceptSave);
        save_->setFileMode(QFileDialog::AnyFile);
        // Replacing is asked through OnConfirmReplace, in the program's own dialog.
        save_->setOption(QFileDialog::DontConfirmOverwrite, true);
        save_->setNameFilters(SaveFilters());
        save_->setDefaultSuffix(QStringLiteral("txt"));
        // Set once at creation; ExecSave sets the folder and name again before every run.
        save_->setDirectory(StartFolder());
        save_->selectFile(programBaseName_ + QStringLiteral(".txt"));
        TrackDefaultSuffix(*save_);
    }
    return *save_;
}

QFileDialog& ProtocolFileDialogs::OpenDialog() {
    if (!open_) {
        open_ = std::make_unique<QFileDialog>();
        open_->setObjectName(QStringLiteral("OpenDialog"));
        open_->setOption(QFileDialog::DontUseNativeDialog, true);
        open_->setAcceptMode(QFileDialog::AcceptOpen);
        open_->setFileMode(QFileDialog::ExistingFile);
        open_->setNameFilters(OpenFilters());
        open_->setDefaultSuffix(QStringLiteral("txt"));
        open_->setDirectory(StartFolder());
        open_->setSizeGripEnabled(true);
        TrackDefaultSuffix(*open_);
    }
    return *open_;
}

QString ProtocolFileDialogs::StartFolder() const {
    if (!lastFolder_.isEmpty() && QFileInfo(lastFolder_).isDir()) {
        return lastFolder_;
    }
    const QString documents =
        documentsDir_.isEmpty()
            ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
            : documentsDir_;
    return QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

void ProtocolFileDialogs::Used(const QString& fileName) {
    lastFolder_ = QFileInfo(fileName).absolutePath();
}

std::optional<ProtocolFileDialogs::SaveChoice> ProtocolFileDialogs::ExecSave(
    const QString& proposedName) {
    QFileDialog& dialog = SaveDialog();
    dialog.setDirectory(StartFolder());
    dialog.selectFile(proposedName);
    for (;;) {
        // The loop reopens the dialog after a declined replacement; any result other than Accepted
        // ends with no choice.
        if (modal_.Exec(dialog) != QDialog::Accepted) {
            return std::nullopt;
        }
        const QString filter = dialog.selectedNameFilter();
        const qsizetype entry = SaveFilters().indexOf(filter);
        dialog.setDefaultSuffix(SuffixOf(filter));
        const QStringList files = dialog.selectedFiles();
        // A selection without a file-name part, such as a path ending in a separator, counts as
        // cancelled.
        if (files.isEmpty() || files.front().isEmpty() ||
            QFileInfo(files.front()).fileName().isEmpty()) {
            return std::nullopt;
        }
        SaveChoice choice;
        choice.fileName = files.front();
        // Index 1 in SaveFilters is Semicolon, 2 is Word, and anything else, including -1 for an
        // unknown filter, is Tab.
        choice.type = entry == 1   ? SaveType::Semicolon
                      : entry == 2 ? SaveType::Word
                                   : SaveType::Tab;
        // The entry decides the form: "x.csv" under the text entry is tab
        // text under that name, as the operator chose it.
        if (QFileInfo(choice.fileName).suffix().isEmpty()) {
            // E.g. "lauf" under the Word entry becomes "lauf.doc"; a name with any suffix keeps
            // it.
            choice.fileName += QLatin1Char('.') + SuffixOf(filter);
        }
        // The next save offers the type this one used.
        dialog.selectNameFilter(FilterOf(choice.type));
        dialog.setDefaultSuffix(SuffixOf(FilterOf(choice.type)));

        const QFileInfo target(choice.fileName);
        // An existing folder of that name is not asked about, and with no OnConfirmReplace set an
        // existing file is returned without asking.
        if (target.exists() && !target.isDir() && OnConfirmReplace &&
            !OnConfirmReplace(*this, choice.fileName)) {
            // "Nein": back to the dialog, for another name.
            dialog.setDirectory(target.absolutePath());
            dialog.selectFile(target.fileName());
            continue;
        }
        Used(choice.fileName);
        return choice;
    }
}

std::optional<QString> ProtocolFileDialogs::ExecOpen() {
    QFileDialog& dialog = OpenDialog();
    dialog.setDirectory(StartFolder());
    if (modal_.Exec(dialog) != QDialog::Accepted) {
        return std::nullopt;
    }
    const QStringList files = dialog.selectedFiles();
    // No file-name check as in ExecSave; the ExistingFile mode set in OpenDialog has the dialog
    // accept only an existing file.
    if (files.isEmpty() || files.front().isEmpty()) {
        return std::nullopt;
    }
    Used(files.front());
    return files.front();
}

// Only the file name, without its folder, is shown: it is elided in the middle to fit what remains
// of width after the two quote marks, so a long name keeps its start and extension; the question
// after it is not counted in width.
QString ReplaceQuestion(const QString& fileName, const QFontMetrics& metrics, int width) {
    const QString quoted = QStringLiteral("„%1“");
    const int room = width - metrics.horizontalAdvance(quoted.arg(QString()));
    const QString name = metrics.elidedText(QFileInfo(fileName).fileName(), Qt::ElideMiddle, room);
    return quoted.arg(name) + QStringLiteral(" ist bereits vorhanden. Ersetzen?");
}
