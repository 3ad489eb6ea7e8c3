/*
 * Makes texts fit for the office bridge: unpaired UTF-16 surrogates become U+FFFD, and spreadsheet
 * cells are cut to the cell limit without splitting a surrogate pair.
 */
#include "protocol/officetext.h"

QString OfficeText(const QString& text) {
    QString result = text;
    const qsizetype n = result.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = result.at(i);
        if (c.isHighSurrogate() && i + 1 < n && result.at(i + 1).isLowSurrogate()) {
            ++i;  // a whole character
        } else if (c.isSurrogate()) {
            result[i] = QChar::ReplacementCharacter;
        }
    }
    return result;
}

QString SpreadsheetCellText(const QString& text, bool* shortened) {
    QString result = OfficeText(text);
    const bool cut = result.size() > kSpreadsheetCellLimit;
    if (cut) {
        qsizetype keep = kSpreadsheetCellLimit;
        // After OfficeText every high surrogate is paired, so one at the last kept place would
        // lose its low half to the cut; dropping it too leaves 32766 units.
        if (result.at(keep - 1).isHighSurrogate()) {
            --keep;  // the character does not fit whole
        }
        result.truncate(keep);
    }
    if (shortened) {
        *shortened = cut;
    }
    return result;
}
