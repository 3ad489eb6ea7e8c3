#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

namespace platform {

// Files are Windows-1252 text. A text that Windows-1252 cannot hold is
// written as UTF-8 with a byte-order mark instead, so no character is lost.

// True when every character of text has a Windows-1252 byte.
bool FitsWindows1252(const QString& text);

// Windows-1252 bytes of text; characters without a byte become '?'.
QByteArray ToWindows1252(const QString& text);

// Windows-1252 bytes to text. The five undefined bytes map to the C1
// controls of the same value, as Windows itself does, so they survive a round trip.
QString FromWindows1252(const QByteArray& bytes);

// The Windows-1252 byte of one UTF-16 unit, or -1 when it has none.
int Windows1252Byte(char16_t c);

// Appends the Windows-1252 bytes of text to out. A character without a byte
// becomes '?' with substitute, else out is left as it was and the result is false.
bool EncodeWindows1252(QStringView text, QByteArray& out, bool substitute);

// True when DecodeFileText takes bytes without a byte-order mark for UTF-8:
// valid UTF-8 holding at least one multi-byte sequence, and nothing beyond
// ASCII but characters a German-speaking user writes (Latin letters and
// accents, punctuation, symbols). Windows-1252 bytes for which this holds
// would not read back as the text they were made from.
bool ReadsAsUtf8(const QByteArray& bytes);

// Bytes for a whole file: Windows-1252 when it fits and reads back as the
// same text (also where UTF-16 is told by its byte-order mark), else BOM +
// UTF-8.
QByteArray EncodeFileText(const QString& text);

// Text of a whole file: UTF-8 when it starts with a byte-order mark (dropped)
// or ReadsAsUtf8 holds, else Windows-1252.
QString DecodeFileText(const QByteArray& bytes);

}  // namespace platform
