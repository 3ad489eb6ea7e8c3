#include "platform/desktop/modal.h"

namespace platform {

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
