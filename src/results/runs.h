#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace results {

// One run as the protocol holds it: a run block from its participant row to
// its separator row. The protocol is the only source of times; nothing here
// is written back into it.
struct ProtocolRun {
    int startNumber = 0;
    QString name;
    QString startText;                  // the "Start:" row's time of day, as shown
    QString stopText;                   // the "Stopp:" row's time, as shown; empty when unfinished
    std::optional<std::int64_t> rawMs;  // the stop time in milliseconds, when it reads as one
    int decimals = 0;                   // decimal places of the stop time as shown
    int lap = 0;                        // "Lauf" number of this participant, 1 for the first
    int firstRow = 0;                   // protocol row of the participant row
    // Identity of the run that does not depend on where it stands in the
    // protocol: start number, name, start time and, for the rare equal ones,
    // how many equal runs came before. Rows deleted above or put back by an
    // undo leave it unchanged, so what is entered for a run stays with it.
    QString key;

    bool Finished() const { return rawMs.has_value(); }
};

// Reads a protocol time such as "012,34", "  9,5" or "123": whole seconds,
// then optionally "," (or ".") and up to three decimals. Exact: the result is
// in whole milliseconds, never through floating point. Anything else
// (negative, empty, letters) gives nothing.
std::optional<std::int64_t> ReadProtocolTime(QStringView text, int* decimals = nullptr);

// Cell access of a protocol: cell(col, row) for rows 0..rowCount-1 (row 0 is
// the header). A view must stay valid until the next call.
using ProtocolCells = std::function<QStringView(int col, int row)>;

// Every run block of the protocol, in protocol order. A block starts at a
// participant row (" Nr.:") and ends at its separator row ("-") or at the next
// participant row; a block with a "Stopp:" row is a timed run, one without
// is unfinished. Rows outside a block (a header row loaded back from a file,
// stray rows of a partly deleted run) are not runs. Cells are compared
// without surrounding blanks, since a loaded tab text keeps them.
std::vector<ProtocolRun> ExtractRuns(int rowCount, const ProtocolCells& cell);

}  // namespace results
