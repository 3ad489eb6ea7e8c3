/*
 * Opens a target through Qt's desktop services, treating an existing path as a local file and
 * anything else as an address.
 */
#include "shell.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace platform {

bool DesktopShell::Open(const QString& target) {
    const QUrl url =
        QFileInfo::exists(target) ? QUrl::fromLocalFile(target) : QUrl::fromUserInput(target);
    return QDesktopServices::openUrl(url);
}

}  // namespace platform
