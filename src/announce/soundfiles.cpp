/*
 * Chooses the file to play for a stored sound path; it falls back only for blank paths and for
 * Windows-style ones that do not exist.
 */
#include "announce/soundfiles.h"

#include <QRegularExpression>

namespace announce {

namespace {

bool WindowsStylePath(const QString& path) {
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:[\\\\/]"));
    // Example: "D:/x.wav" matches the drive pattern, while "sounds/x.wav" matches no test and
    // plays as stored.
    return path.contains(u'\\') || drive.match(path).hasMatch() ||
           path.startsWith(QStringLiteral("/usr/share/media/"));
}

}  // namespace

QString PlayableSound(const QString& stored, const QString& fallback,
                      const std::function<bool(const QString&)>& exists) {
    if (stored.trimmed().isEmpty()) {
        return fallback;
    }
    if (WindowsStylePath(stored) && !exists(stored)) {
        return fallback;
    }
    return stored;
}

}  // namespace announce
