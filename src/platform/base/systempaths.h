#pragma once

#include <QString>

namespace platform {

// Stand-in for the Windows directory: the system's shared data folder
// "/usr/share". The sound files' defaults were once below it
// ("/usr/share/media/chord.wav"); they are now sounds the desktop ships, and
// a stored path of that older form plays the default instead.
QString WindowsDirectory();

// A path below the Windows directory; relative is written with backslashes
// (as stored in the settings) and turned into this platform's separator.
QString WindowsDirectoryPath(const QString& relative);

// Folder of the files the program ships with (help file, office bridge,
// word-processor template): "share/pistavo" beside the "bin" folder of an
// installed program, else the program's own folder, as in the build tree.
QString ProgramDataDirectory(const QString& programDir);

}  // namespace platform
