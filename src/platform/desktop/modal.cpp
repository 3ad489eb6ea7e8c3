#include "platform/desktop/modal.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QLineEdit>

namespace platform {

namespace {

void HideList(QCompleter* completer) {
    if (completer && completer->popup() && completer->popup()->isVisible()) {
        completer->popup()->hide();
    }
}

}  // namespace

void CloseCompletionLists(QDialog& dialog) {
    // A list is a window of its own, not a child of the dialog; its
    // completer belongs to the dialog or to a field of it.
    for (QCompleter* completer : dialog.findChildren<QCompleter*>()) {
        HideList(completer);
    }
    for (QLineEdit* field : dialog.findChildren<QLineEdit*>()) {
        HideList(field->completer());
    }
}

int ModalRunner::Exec(QDialog& dialog) {
    // Closed as the dialog ends, before any further key is delivered: the
    // list holds the keyboard while it is open.
    const QMetaObject::Connection ended = QObject::connect(
        &dialog, &QDialog::finished, &dialog, [&dialog] { CloseCompletionLists(dialog); });
    const int result = dialog.exec();
    QObject::disconnect(ended);
    CloseCompletionLists(dialog);
    return result;
}

int FakeModalRunner::Exec(QDialog& dialog) {
    shown_.append(QString::fromLatin1(dialog.metaObject()->className()));
    if (handlers_.empty()) {
        dialog.setResult(QDialog::Rejected);
        return QDialog::Rejected;
    }
    Handler handler = std::move(handlers_.front());
    handlers_.pop_front();
    const int result = handler(dialog);
    dialog.setResult(result);
    return result;
}

}  // namespace platform
