#pragma once

#include <QString>

#include <array>

// One row of the results log: cell 0, cell 1, cell 2. The header row has the
// same shape. Cells are plain text; nothing is recomputed from them.
using ProtocolRow = std::array<QString, 3>;
