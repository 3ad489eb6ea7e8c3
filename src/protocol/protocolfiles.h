#pragma once

#include "protocol/protocolrow.h"
#include "protocol/protocolstore.h"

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

// The whole grid as clipboard text: cells separated by TAB, CR LF after each
// row; a cell holding ";" is wrapped in double quotes (nothing is doubled).
QString ProtocolClipboardText(const ProtocolStore& store);

// The rows of a protocol file's text. Lines end at LF or CR LF, a lone CR is
// dropped and Ctrl+Z ends the text. Lines starting with "." are skipped. The
// separator is TAB when the line holds one, else ";"; a run of separators is
// one break, a break at the start opens an empty first field, one at the end
// none. Empty fields become a single blank, fields beyond three are dropped.
// In a ";" line a field that starts with a double quote is read up to its
// closing quote, with "" standing for one quote and ";" kept inside.
std::vector<ProtocolRow> ParseProtocolText(const QString& text);

// Reads and parses a protocol file; nullopt when it cannot be opened or read.
std::optional<std::vector<ProtocolRow>> ReadProtocolFile(const QString& fileName);

// Writes bytes to a temporary file beside fileName and renames it over
// fileName, so a failure leaves any existing file whole. False when any step
// fails, a short write included.
bool WriteFileAtomic(const QString& fileName, const QByteArray& bytes);

// WriteFileAtomic of text in the file encoding (see platform/textcodec.h).
bool WriteTextFileAtomic(const QString& fileName, const QString& text);
