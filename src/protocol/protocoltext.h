#pragma once

#include "protocol/protocolrow.h"
#include "protocol/protocolstore.h"

#include <QByteArray>
#include <QString>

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

// The whole grid as clipboard text: cells separated by TAB, CR LF after each
// row; a cell holding ";" is wrapped in double quotes (nothing is doubled).
QString ProtocolClipboardText(const ProtocolStore& store);
