#include "programpaths.h"

#include "platform/base/systempaths.h"

#include <QDir>
#include <QFileInfo>

QStringList TemplateDocPaths(const ProgramPaths& paths, const QString& userDataFolder) {
    QStringList found;
    if (!userDataFolder.isEmpty()) {
        found.append(QDir(userDataFolder).filePath(paths.title + QStringLiteral(".doc")));
    }
    found.append(paths.templateDocPath);
    return found;
}

ProgramPaths ProgramPathsFor(const QString& programFile) {
    const QFileInfo info(programFile);
    QString title = info.completeBaseName();
    if (title.isEmpty()) {
        title = info.fileName();  // ".pistavo": the dot starts the name, not an extension
    }
    const QString directory = info.absolutePath();
    // Help and template live with the program's other files: beside it in
    // the build tree, in share/pistavo when installed.
    const QString stem = QDir(platform::ProgramDataDirectory(directory)).filePath(title);
    return ProgramPaths{
        title,
        QStringLiteral("\\Software\\") + title,
        stem + QStringLiteral(".doc"),
        stem + QStringLiteral(".hlp"),
        title + QStringLiteral(".txt"),
        directory,
    };
}
