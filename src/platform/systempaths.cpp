/*
 * Maps Windows-style folder paths onto a fixed system data folder, turning backslashes into
 * slashes.
 */
#include "systempaths.h"

namespace platform {

QString WindowsDirectory() {
    return QStringLiteral("/usr/share");
}

// No separator is inserted, so a leading one must come with relative: "\fonts\a.ttf" becomes
// "/usr/share/fonts/a.ttf".
QString WindowsDirectoryPath(const QString& relative) {
    QString tail = relative;
    tail.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return WindowsDirectory() + tail;
}

}  // namespace platform
