/*
 * Passes plain text to and from Qt's application-wide clipboard, which needs a QGuiApplication to
 * exist.
 */
#include "platform/desktop/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace platform {

void SystemClipboard::SetText(const QString& text) {
    QGuiApplication::clipboard()->setText(text);
}

QString SystemClipboard::Text() const {
    return QGuiApplication::clipboard()->text();
}

}  // namespace platform
