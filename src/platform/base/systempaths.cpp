/*
 * Builds folder paths from a fixed system folder and from the program's own location.
 */
#include "platform/base/systempaths.h"

#include <QDir>
#include <QFileInfo>

namespace platform {

QString WindowsDirectory() {
    return QStringLiteral("/usr/share");
}

QString WindowsDirectoryPath(const QString& relative) {
    QString tail = relative;
    tail.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // The tail is appended as it is, so "\media\chord.wav" becomes "/usr/share/media/chord.wav".
    return WindowsDirectory() + tail;
}

QString ProgramDataDirectory(const QString& programDir) {
    const QString installed =
        QDir::cleanPath(QDir(programDir).filePath(QStringLiteral("../share/pistavo")));
    return QFileInfo(installed).isDir() ? installed : programDir;
}

}  // namespace platform
