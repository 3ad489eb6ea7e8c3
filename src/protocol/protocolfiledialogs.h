#pragma once

#include "platform/modal.h"

#include <QFileDialog>
#include <QString>

#include <memory>
#include <optional>

// The save dialog of the protocol and the open dialog that the protocol and
// the start list share. Both start in the program's folder; the open dialog
// then remembers where the operator last went.
class ProtocolFileDialogs {
  public:
    // File types of the save dialog, in the order of its filter entries.
    enum class SaveType { Tab = 1, Semicolon = 2, Word = 3 };

    struct SaveChoice {
        SaveType type = SaveType::Tab;
        QString fileName;
    };

    // programBaseName: the program file's name without folder and extension,
    // the save dialog's first proposal.
    ProtocolFileDialogs(platform::IModalRunner& modal, const QString& programDir,
                        const QString& programBaseName);
    ~ProtocolFileDialogs();

    QFileDialog& SaveDialog1() { return *save_; }
    QFileDialog& OpenDialog1() { return *open_; }

    // Shows the save dialog proposing proposedName (no extension) in the
    // program's folder. The chosen entry decides the form, whatever the
    // typed name's extension; a name without one gets the entry's.
    std::optional<SaveChoice> ExecSave(const QString& proposedName);

    // Shows the open dialog; the chosen existing file, or nothing on cancel.
    std::optional<QString> ExecOpen();

    // The filter entries as the dialogs show them.
    static QStringList SaveFilters();
    static QStringList OpenFilters();

  private:
    platform::IModalRunner& modal_;
    QString programDir_;
    std::unique_ptr<QFileDialog> save_;
    std::unique_ptr<QFileDialog> open_;
};
