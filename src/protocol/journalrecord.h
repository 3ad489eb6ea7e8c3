#pragma once

#include "protocol/protocolhistory.h"
#include "protocol/protocolstore.h"

#include <QByteArray>

#include <cstdint>
#include <functional>

// The crash-safe record of the protocol. Every change is appended to a
// journal file of this program's session as lines of the form: the record,
// a blank, its CRC-32 in eight hex digits, LF. A record is a kind letter and
// its fields, separated by TAB; a cell is UTF-8 with backslash, TAB, CR and
// LF written as \\, \t, \r, \n and a lone surrogate as \uXXXX, so every text
// comes back exactly, whatever characters it holds. A change of many rows
// (a loaded file, rows put back) is one line naming the change and the
// number of rows, then one line per row, so that no record grows with the
// protocol. A line that a crash cut short or a damaged one ends the replay
// there, so a torn journal gives the protocol as it stood after the last
// complete change.
//
// Journals of earlier versions (compact JSON records) are still replayed.

std::uint32_t Crc32(const QByteArray& bytes);

// One journal line: the session header.
QByteArray JournalHeaderRecord(qint64 pid);

// The lines of a change. A change that names a store (a loaded file) gives
// that store's data rows.
QByteArray EncodeJournalRecord(const ProtocolChange& change);

// The same, appended to out; for a change of many rows, spill(out) is
// called whenever out holds more than chunkBytes, to write it away and
// empty it. Stops and returns false when spill does.
bool AppendJournalRecord(QByteArray& out, const ProtocolChange& change,
                         const std::function<bool(QByteArray& out)>& spill = {},
                         qsizetype chunkBytes = 64 * 1024);

// Number of rows from which a change goes to the journal's worker to be
// encoded there rather than on the caller's thread.
inline constexpr std::size_t kJournalBulkRows = 64;
std::size_t JournalRowCount(const ProtocolChange& change);

struct JournalReplay {
    bool valid = false;    // the file starts with a journal header
    bool complete = true;  // false: a torn or damaged line ended the replay
    int changes = 0;       // complete changes replayed
    qsizetype used = 0;    // bytes of the lines replayed; the rest was not
    ProtocolStore store;   // the protocol after them
    ProtocolSavedState saved;
    // Rows that were never saved: what a recovery would bring back.
    bool HasUnsavedRows() const { return valid && saved.Unsaved() && !store.IsBlank(); }
};

JournalReplay ReplayJournal(const QByteArray& bytes);
