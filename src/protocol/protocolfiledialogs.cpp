#include "protocol/protocolfiledialogs.h"

#include <QFileInfo>

namespace {

const QString kTextFilter = QStringLiteral("Text file (*.txt)");
const QString kCsvFilter = QStringLiteral("MS Excel (*.csv)");
const QString kDocFilter = QStringLiteral("MS Word (*.doc)");

QString SuffixOf(const QString& filter) {
    if (filter == kCsvFilter) {
        return QStringLiteral("csv");
    }
    if (filter == kDocFilter) {
        return QStringLiteral("doc");
    }
    return QStringLiteral("txt");
}

// Follows the chosen entry with the extension given to a bare name.
void TrackDefaultSuffix(QFileDialog& dialog) {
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

ProtocolFileDialogs::ProtocolFileDialogs(platform::IModalRunner& modal, const QString& programDir,
                                         const QString& programBaseName)
    : modal_(modal), programDir_(programDir) {
    save_ = std::make_unique<QFileDialog>();
    save_->setObjectName(QStringLiteral("SaveDialog1"));
    save_->setAcceptMode(QFileDialog::AcceptSave);
    save_->setFileMode(QFileDialog::AnyFile);
    save_->setOption(QFileDialog::DontConfirmOverwrite, true);
    save_->setNameFilters(SaveFilters());
    save_->setDefaultSuffix(QStringLiteral("txt"));
    save_->setDirectory(programDir_);
    save_->selectFile(programBaseName + QStringLiteral(".txt"));
    TrackDefaultSuffix(*save_);

    open_ = std::make_unique<QFileDialog>();
    open_->setObjectName(QStringLiteral("OpenDialog1"));
    open_->setAcceptMode(QFileDialog::AcceptOpen);
    open_->setFileMode(QFileDialog::ExistingFile);
    open_->setNameFilters(OpenFilters());
    open_->setDefaultSuffix(QStringLiteral("txt"));
    open_->setDirectory(programDir_);
    open_->setSizeGripEnabled(true);
    TrackDefaultSuffix(*open_);
}

ProtocolFileDialogs::~ProtocolFileDialogs() = default;

std::optional<ProtocolFileDialogs::SaveChoice> ProtocolFileDialogs::ExecSave(
    const QString& proposedName) {
    save_->setDirectory(programDir_);
    save_->selectFile(proposedName);
    if (modal_.Exec(*save_) != QDialog::Accepted) {
        return std::nullopt;
    }
    const QString filter = save_->selectedNameFilter();
    const qsizetype entry = SaveFilters().indexOf(filter);
    save_->setDefaultSuffix(SuffixOf(filter));
    const QStringList files = save_->selectedFiles();
    if (files.isEmpty() || files.front().isEmpty() ||
        QFileInfo(files.front()).fileName().isEmpty()) {
        return std::nullopt;
    }
    SaveChoice choice;
    choice.fileName = files.front();
    choice.type = entry == 1 ? SaveType::Semicolon : entry == 2 ? SaveType::Word : SaveType::Tab;
    if (QFileInfo(choice.fileName).suffix().isEmpty()) {
        choice.fileName += QLatin1Char('.') + SuffixOf(filter);
    }
    return choice;
}

std::optional<QString> ProtocolFileDialogs::ExecOpen() {
    if (modal_.Exec(*open_) != QDialog::Accepted) {
        return std::nullopt;
    }
    const QStringList files = open_->selectedFiles();
    if (files.isEmpty() || files.front().isEmpty()) {
        return std::nullopt;
    }
    return files.front();
}
