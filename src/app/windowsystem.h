#pragma once

// Settings for the window system, made before the QApplication exists.
//
// The time panel repaints one digit every 10 ms while a run is timing. With
// X shared-memory images, Qt must wait for the X server to finish reading
// the last image before it paints the same place again: a round trip to the
// server, and a second wake-up of the program, on every tick. A digit is a
// 16 KiB image, cheaper to send along the connection than to wait for, so
// the program sends its images that way unless the user chose otherwise.
void PrepareWindowSystem();

class QStyle;

// The program's style: Fusion, which honours the palette, so the run buttons
// show their face colours. Its toolbar extension arrows (a menu bar asks for
// them when it is built, even the hidden key menu's) are drawn instead of
// read from Qt's icon files: reading those asks every image plugin (JPEG,
// GIF, ICO) whether it knows the file, which loads them all at start-up.
QStyle* CreateProgramStyle();
