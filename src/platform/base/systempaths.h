#pragma once

#include <QString>

namespace platform {

// Stand-in for the Windows directory, used only for the default paths of the
// two stored sound files. On Linux the system's shared data folder
// "/usr/share" plays that part: "/usr/share/media/chord.wav" is what a
// Linux user would look for, and nothing in the program plays the files.
QString WindowsDirectory();

// A path below the Windows directory; relative is written with backslashes
// (as stored in the settings) and turned into this platform's separator.
QString WindowsDirectoryPath(const QString& relative);

// Folder of the files the program ships with (help file, office bridge,
// word-processor template): "share/pistavo" beside the "bin" folder of an
// installed program, else the program's own folder, as in the build tree.
QString ProgramDataDirectory(const QString& programDir);

}  // namespace platform
