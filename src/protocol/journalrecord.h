#pragma once

#include "protocol/protocolhistory.h"
#include "protocol/protocolstore.h"

#include <QByteArray>

#include <cstdint>

// The crash-safe record of the protocol. Every change is appended to a
// journal file of this program's session as one line: the change as compact
// JSON (UTF-8), a blank, its CRC-32 in eight hex digits, LF. A line that a
// crash cut short or a damaged one ends the replay there, so a torn journal
// gives the protocol as it stood after the last complete change.

std::uint32_t Crc32(const QByteArray& bytes);

// One journal line: the session header or a change.
QByteArray JournalHeaderRecord(qint64 pid);
QByteArray EncodeJournalRecord(const ProtocolChange& change);

struct JournalReplay {
    bool valid = false;    // the file starts with a journal header
    bool complete = true;  // false: a torn or damaged line ended the replay
    int changes = 0;       // complete changes replayed
    ProtocolStore store;   // the protocol after them
    ProtocolSavedState saved;
    // Rows that were never saved: what a recovery would bring back.
    bool HasUnsavedRows() const { return valid && saved.Unsaved() && !store.IsBlank(); }
};

JournalReplay ReplayJournal(const QByteArray& bytes);
