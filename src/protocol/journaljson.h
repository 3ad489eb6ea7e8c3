#pragma once

#include "protocol/protocolhistory.h"

#include <QByteArray>

// The records of the journal's first version, compact JSON arrays, still
// read so that the journal of a session that crashed before an update is
// replayed after it. Each takes a line's record without its frame.

bool IsJsonJournalHeader(const QByteArray& record);
bool JsonJournalChange(const QByteArray& record, ProtocolChange& change);
