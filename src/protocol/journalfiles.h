#pragma once

// The names the journal files go by, shared by the writer and the recovery.

#include <QFile>
#include <QString>

#include <string>

namespace journalfiles {

inline const QString kSessionPrefix = QStringLiteral("session-");
inline const QString kKeptPrefix = QStringLiteral("kept-");
inline const QString kSuffix = QStringLiteral(".journal");

inline std::string LocalPath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

}  // namespace journalfiles
