/*
 * Builds the German sentence spoken for a finished run. SpokenTime turns a protocol time into
 * words, spelling digits where a voice would misread them. AnnouncementText joins number, time,
 * state, place and next driver with commas.
 */
#include "announce/spokentext.h"

#include <QRegularExpression>
#include <QStringList>

namespace announce {

QString SpokenTime(const QString& timeText) {
    const QString text = timeText.trimmed();
    static const QRegularExpression time(QStringLiteral("^(-?\\d+)(?:,(\\d+))?$"));
    const QRegularExpressionMatch m = time.match(text);
    if (!m.hasMatch()) {
        return text;
    }
    // "007" as the protocol pads it is still seven.
    QString spoken = QString::number(m.captured(1).toLongLong());
    const QString fraction = m.captured(2);
    if (fraction.isEmpty()) {
        return spoken;
    }
    spoken += QStringLiteral(" Komma ");
    // A two-digit fraction without a leading zero is read as a number, so "45,12" gives "45 Komma
    // 12"; a longer one like "45,123" is spelled "1 2 3".
    if (fraction.size() == 2 && fraction[0] != u'0') {
        return spoken + fraction;
    }
    QStringList digits;
    for (const QChar c : fraction) {
        digits << QString(c);
    }
    return spoken + digits.join(u' ');
}

QString AnnouncementText(const FinishedResult& result) {
    QStringList parts{QStringLiteral("Startnummer %1").arg(result.startNumber)};
    if (!result.timeText.trimmed().isEmpty()) {
        parts << SpokenTime(result.timeText);
    }
    if (!result.stateText.isEmpty()) {
        parts << result.stateText;
    }
    // A run that is not classified never names its place, even with a rank set.
    if (result.notClassified) {
        parts << QStringLiteral("nicht gewertet");
    } else if (result.rank > 0) {
        parts << QStringLiteral("Platz %1").arg(result.rank);
    }
    QString text = parts.join(QStringLiteral(", "));
    // Skipped when the next driver is the one just announced.
    if (result.nextStartNumber > 0 && result.nextStartNumber != result.startNumber) {
        text += QStringLiteral(", als Nächstes Startnummer %1").arg(result.nextStartNumber);
    }
    return text;
}

}  // namespace announce
