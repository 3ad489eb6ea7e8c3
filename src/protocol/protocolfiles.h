#pragma once

#include "protocol/protocolparse.h"
#include "protocol/protocolrow.h"
#include "protocol/protocolstore.h"
#include "protocol/protocoltext.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

// Writes the protocol file atomically (see platform/atomicfile.h); on failure
// error receives the reason in German and no temporary file is left. What
// saves into the same folder left behind when they were killed half-way is
// removed first (RemoveInterruptedProtocolSaves).
bool WriteProtocolFile(const QString& fileName, const ProtocolStore& store, ProtocolFormat format,
                       QString* error = nullptr);

// Removes from folder the temporary files that protocol saves left when
// they were killed half-way: only files named like the atomic write's
// temporary files ("<name>.XXXXXX.tmp") that begin like a protocol file (or
// are empty) and that no running save holds. Returns how many went.
int RemoveInterruptedProtocolSaves(const QString& folder);

// Largest protocol file that is loaded; a results log is a few megabytes at
// most, so anything near this is not one.
inline constexpr qint64 kMaxProtocolFileBytes = 200LL * 1024 * 1024;
// Largest number of lines: 200 MB of bare line ends would otherwise make
// gigabytes of empty rows.
inline constexpr qint64 kMaxProtocolFileRows = 2000000;
// Longest line, in bytes: a row is a start number, a name and a time; a
// cell of megabytes would hold the window at every repaint of the grid, the
// results and the display.
inline constexpr qint64 kMaxProtocolLineBytes = 4096;

// Reads and parses a protocol file. Only a regular file of at most
// kMaxProtocolFileBytes, kMaxProtocolFileRows lines and lines of at most
// kMaxProtocolLineBytes (before a Ctrl+Z) is read, so a pipe or a device
// cannot block the window nor a huge file fill the memory. On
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
