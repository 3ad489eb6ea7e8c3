#pragma once

#include <QString>

// Texts as the office programs can take them.

// The most characters a spreadsheet cell holds.
inline constexpr qsizetype kSpreadsheetCellLimit = 32767;

// text with every unpaired surrogate (half of a character that lost its
// other half, e.g. in a cut name) replaced by U+FFFD: the office's bridge
// cannot carry one and would fail the whole export.
QString OfficeText(const QString& text);

// text as a spreadsheet cell can hold it: OfficeText, cut to
// kSpreadsheetCellLimit characters without splitting a character; shortened
// is set when it had to be cut.
QString SpreadsheetCellText(const QString& text, bool* shortened = nullptr);
