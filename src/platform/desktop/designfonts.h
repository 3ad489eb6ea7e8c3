#pragma once

#include <QFont>
#include <QIcon>
#include <QString>
#include <QStringList>

namespace platform {

// The font family to ask for when the design names windowsFamily: that
// family where it is installed, else the first installed of substitutes
// (the metric-compatible ones, same widths and line heights), else
// windowsFamily after all. Asking for a family that is not installed makes
// fontconfig search for a stand-in each time a font is resolved, which
// costs a start several milliseconds; the answer is the same face.
QString InstalledFamily(const QString& windowsFamily, const QStringList& substitutes);

// The design's three families by pixel height: Arial (Liberation Sans),
// Times New Roman (Liberation Serif) and Courier (Liberation Mono).
QFont ArialFont(int pixelSize, bool bold = true);
QFont TimesFont(int pixelSize, bool bold = true);
QFont CourierFont(int pixelSize);

// An icon from PNG files, read by Qt's own PNG reader. An icon given file
// names asks every image plugin (JPEG, GIF, ICO...) whether it reads them,
// which loads them all at start-up; this loads none.
QIcon PngIcon(const QStringList& files);

// The same for a window icon in many sizes: the small files are read now and
// are the sizes the icon offers (the window system sends each of them along
// with the window), the large ones only when a picture that big is asked
// for. Decoding a 256-pixel PNG at every start costs more than the rest of
// the icon together.
QIcon PngIcon(const QStringList& smallFiles, const QStringList& largeFiles);

}  // namespace platform
