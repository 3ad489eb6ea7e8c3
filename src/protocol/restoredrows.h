#pragma once

#include "protocol/protocolrow.h"

#include <QString>

#include <optional>
#include <vector>

// The rows of a session that ended without closing its journal, made ready
// to go back into the protocol.

// A run that was timing (or stopped but not reset) when the program died
// has no separator row: the next run would be appended into its block, and
// deleting the one would delete both. Its block is closed as a reset closes
// a run, with a separator row after its last row; rows that end in a closed
// block stay as they are.
void CloseOpenRun(std::vector<ProtocolRow>& rows);

// The highest start number of the participant rows, so that the next run
// does not take a number the protocol already holds; nothing when no
// participant row carries a number.
std::optional<int> HighestStartNumber(const std::vector<ProtocolRow>& rows);

struct RestoredRun {
    int number = 0;
    QString name;
};

struct RestoredRuns {
    std::vector<RestoredRun> runs;  // in protocol order, by their participant rows
    bool lastCutOff = false;        // no stop row after the last participant row
};

// The runs of the rows; a participant row whose number does not read is no
// run of a driver the name box could go back to, and is left out.
RestoredRuns RunsOf(const std::vector<ProtocolRow>& rows);
