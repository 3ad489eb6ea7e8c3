#pragma once

#include <QString>
#include <QStringList>

// Everything that follows the program file's name, so a copy of the program
// under another name has settings, help, template and save name of its own.
struct ProgramPaths {
    QString title;            // file name without folder and extension
    QString settingsKeyPath;  // "\Software\" + title
    QString templateDocPath;  // title + ".doc" in the program's data folder
    QString helpFile;         // title + ".hlp" in the program's data folder
    QString defaultSaveName;  // file name with the extension ".txt"
    QString directory;        // the program's folder
};

// The places the Word template is looked for, in this order: the user's own
// (title + ".doc" in userDataFolder, so a user can use a template of his own
// without being root; none when the folder is empty), then the one the
// program ships with (templateDocPath).
QStringList TemplateDocPaths(const ProgramPaths& paths, const QString& userDataFolder);

// From the program file's full path (QCoreApplication::applicationFilePath()).
// Only the last extension is replaced, or ".doc" etc. appended when there is none.
// The data folder is the program's own, or share/pistavo of an installed
// program (platform::ProgramDataDirectory).
ProgramPaths ProgramPathsFor(const QString& programFile);
