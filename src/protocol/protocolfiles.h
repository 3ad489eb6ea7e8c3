#pragma once

#include "protocol/protocolrow.h"
#include "protocol/protocolstore.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

// Tab text: every cell (a single blank when empty) followed by a TAB, CR LF
// after each row, the header row first.
QString ProtocolTabText(const ProtocolStore& store);

// Semicolon text: the three cells joined by ";", CR LF after each row. A
// cell holding ";" or a double quote is written in double quotes with its
// inner quotes doubled, the way spreadsheet programs read it.
QString ProtocolSemicolonText(const ProtocolStore& store);

enum class ProtocolFormat { Tab, Semicolon };

// The bytes of a protocol file in format, encoded in one pass: Windows-1252
// when every cell fits and the bytes read back as the same text, else UTF-8
// with a byte-order mark.
QByteArray ProtocolFileBytes(const ProtocolStore& store, ProtocolFormat format);

// Writes the protocol file atomically (see platform/atomicfile.h); on failure
// error receives the reason in German and no temporary file is left.
bool WriteProtocolFile(const QString& fileName, const ProtocolStore& store, ProtocolFormat format,
                       QString* error = nullptr);

// The whole grid as clipboard text: cells separated by TAB, CR LF after each
// row; a cell holding ";" is wrapped in double quotes (nothing is doubled).
QString ProtocolClipboardText(const ProtocolStore& store);

// Largest protocol file that is loaded; a results log is a few megabytes at
// most, so anything near this is not one.
inline constexpr qint64 kMaxProtocolFileBytes = 200LL * 1024 * 1024;
// Largest number of lines: 200 MB of bare line ends would otherwise make
// gigabytes of empty rows.
inline constexpr qint64 kMaxProtocolFileRows = 2000000;

// The rows of a protocol file's bytes (Windows-1252, or UTF-8 with or
// without a byte-order mark, as platform::DecodeFileText tells them apart).
// Lines end at LF or CR LF, a lone CR is dropped and Ctrl+Z ends the text.
// Lines starting with "." are skipped. A first line that is exactly the
// grid's header is not a data row. The separator is TAB when the line holds
// one, else ";"; a run of separators is one break, a break at the start opens
// an empty first field, one at the end none. Empty fields become a single
// blank, fields beyond three are dropped. In a ";" line a field is read as
// quoted only in the form the writer gives it: the whole field in double
// quotes, holding ";" or a doubled quote, the closing quote followed by ";"
// or the line end. Never keeps more of a line than the three cells it takes.
std::vector<ProtocolRow> ParseProtocolBytes(const QByteArray& bytes);

// The same for text already decoded.
std::vector<ProtocolRow> ParseProtocolText(const QString& text);

// Reads and parses a protocol file. Only a regular file of at most
// kMaxProtocolFileBytes and kMaxProtocolFileRows lines is read, so a pipe or
// a device cannot block the window nor a huge file fill the memory. On
// failure nothing, with error (when given) receiving the reason in German.
std::optional<std::vector<ProtocolRow>> ReadProtocolFile(const QString& fileName,
                                                         QString* error = nullptr);

// The same as ReadProtocolFile, the rows in the store's own form, ready for
// ProtocolStore::ReplaceDataRows.
std::optional<ProtocolStore::PackedRows> ReadPackedProtocolFile(const QString& fileName,
                                                                QString* error = nullptr);

// Writes bytes to a temporary file beside fileName and renames it over
// fileName, so a failure leaves any existing file whole. False when any step
// fails, a short write included; error then receives the reason in German.
bool WriteFileAtomic(const QString& fileName, const QByteArray& bytes, QString* error = nullptr);

// WriteFileAtomic of text in the file encoding (see platform/textcodec.h).
bool WriteTextFileAtomic(const QString& fileName, const QString& text, QString* error = nullptr);
