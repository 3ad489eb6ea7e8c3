#pragma once

#include <QString>

// Everything that follows the program file's name, so a copy of the program
// under another name has settings, help, template and save name of its own.
struct ProgramPaths {
    QString title;            // file name without folder and extension
    QString settingsKeyPath;  // "\Software\" + title
    QString templateDocPath;  // program file with the extension ".doc"
    QString helpFile;         // program file with the extension ".hlp"
    QString defaultSaveName;  // file name with the extension ".txt"
    QString directory;        // the program's folder
};

// From the program file's full path (QCoreApplication::applicationFilePath()).
// Only the last extension is replaced, or ".doc" etc. appended when there is none.
ProgramPaths ProgramPathsFor(const QString& programFile);
