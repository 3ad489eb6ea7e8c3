#pragma once

#include "platform/desktop/modal.h"

#include <QFileDialog>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

// The save dialog of the protocol and the open dialog that the protocol and
// the start list share. Each is built when it is first shown. Both start in
// the folder last used with either of them; before any, in the user's
// documents folder. The program's own folder is never offered: for a program
// run from its build folder, files saved there go with the next clean build.
class ProtocolFileDialogs {
  public:
    // File types of the save dialog, in the order of its filter entries.
    enum class SaveType { Tab = 1, Semicolon = 2, Word = 3 };

    struct SaveChoice {
        SaveType type = SaveType::Tab;
        QString fileName;
    };

    // programBaseName: the program file's name without folder and extension,
    // the save dialog's first proposal. documentsDir: the user's documents
    // folder; empty: the one the desktop names (XDG).
    ProtocolFileDialogs(platform::IModalRunner& modal, const QString& programBaseName,
                        const QString& documentsDir = {});
    ~ProtocolFileDialogs();

    // The dialogs, built on first use.
    QFileDialog& SaveDialog();
    QFileDialog& OpenDialog();
    bool SaveDialogBuilt() const { return save_ != nullptr; }
    bool OpenDialogBuilt() const { return open_ != nullptr; }

    // Shows the save dialog proposing proposedName (no extension). The chosen
    // entry decides the form, whatever extension the typed name has; a name
    // without an extension gets the entry's. An existing file is replaced
    // only when OnConfirmReplace agrees; otherwise the dialog comes back for
    // another name.
    std::optional<SaveChoice> ExecSave(const QString& proposedName);

    // Shows the open dialog; the chosen existing file, or nothing on cancel.
    std::optional<QString> ExecOpen();

    // The folder the dialogs start in next (kept in the settings). An empty
    // or vanished folder falls back to the documents folder, and that, when
    // missing, to the home folder.
    void SetLastFolder(const QString& folder) { lastFolder_ = folder; }
    const QString& LastFolder() const { return lastFolder_; }
    QString StartFolder() const;

    // The filter entries as the dialogs show them.
    static QStringList SaveFilters();
    static QStringList OpenFilters();

    // Asked before an existing file is replaced, with its full path; true
    // replaces it. Without a handler the file is replaced.
    std::function<bool(ProtocolFileDialogs& sender, const QString& fileName)> OnConfirmReplace;

  private:
    void Used(const QString& fileName);

    platform::IModalRunner& modal_;
    QString programBaseName_;
    QString documentsDir_;
    QString lastFolder_;
    std::unique_ptr<QFileDialog> save_;
    std::unique_ptr<QFileDialog> open_;
};

class QFontMetrics;

// The question before an existing file is replaced, naming the file without
// its folder; a long name is shortened in the middle so that it fits width
// pixels of the question's font.
QString ReplaceQuestion(const QString& fileName, const QFontMetrics& metrics, int width);
