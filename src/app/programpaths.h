#pragma once

#include <QString>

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

// From the program file's full path (QCoreApplication::applicationFilePath()).
// Only the last extension is replaced, or ".doc" etc. appended when there is none.
// The data folder is the program's own, or share/pistavo of an installed
// program (platform::ProgramDataDirectory).
ProgramPaths ProgramPathsFor(const QString& programFile);
