/*
 * Formats timing values as text of a fixed layout: elapsed times, times of day, lap distances in
 * metres or kilometres, lap and stop speeds, and a date stamp for file names. Elapsed times are
 * cut to hundredths before the decimals are chosen. Distances arrive in tenths of a metre and are
 * rounded half up to the shown unit. ChooseKmFormat picks the decimals that LapDistanceText then
 * uses.
 */
#include "formatting.h"

#include <algorithm>
#include <cstdlib>

namespace {

QString PadLeft(const QString& text, int width) {
    return text.size() >= width ? text : QString(width - text.size(), QLatin1Char(' ')) + text;
}

QString Digits(std::int64_t value, int width) {
    return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}

std::int64_t Pow10(int n) {
    std::int64_t p = 1;
    while (n-- > 0) {
        p *= 10;
    }
    return p;
}

}  // namespace

QString ElapsedText(std::int32_t ms, std::int32_t acc) {
    // A negative decimals count can only come from a hand-edited store; it
    // shows hundredths like the default rather than dropping information.
    if (acc < 0 || acc > 2) {
        acc = 2;
    }
    // Only a tick difference beyond 24 days can be negative; show it signed.
    const bool negative = ms < 0;
    const std::int64_t value = std::llabs(static_cast<std::int64_t>(ms));
    // h is hundredths, truncated: 12345 ms gives h 1234, shown as " 12,34", or " 12,3" with one
    // decimal; the whole seconds are padded to three characters.
    const std::int64_t h = value / 10;
    QString whole = QString::number(h / 100);
    if (negative) {
        whole.prepend(QLatin1Char('-'));
    }
    whole = PadLeft(whole, 3);
    if (acc == 0) {
        return whole;
    }
    const QString fraction = acc == 1 ? QString::number((h / 10) % 10) : Digits(h % 100, 2);
    return whole + QLatin1Char(',') + fraction;
}

QString TimeOfDayText(const QTime& time) {
    // "%d:%2d.%2d" with every space then turned into "0".
    QString text =
        QStringLiteral("%1:%2.%3").arg(time.hour()).arg(time.minute(), 2).arg(time.second(), 2);
    text.replace(QLatin1Char(' '), QLatin1Char('0'));
    return text;
}

int ChooseKmFormat(std::int32_t length, std::int32_t laps) {
    // k is the number of sections, laps + 1, with negative laps counted as 0. The result is the
    // fewest decimals that show each section exactly: length 3000 with 2 laps gives 0, and 1500
    // with 2 laps gives 1, since 1500 % 300 == 0.
    const std::int64_t k = static_cast<std::int64_t>(std::max<std::int32_t>(laps, 0)) + 1;
    const std::int64_t len = length;
    if (len % (k * 1000) == 0) {
        return 0;
    }
    if (len % (k * 100) == 0) {
        return 1;
    }
    if (len % (k * 10) == 0) {
        return 2;
    }
    return 3;
}

QString LapDistanceText(std::int64_t d, std::int32_t length, std::int32_t laps, int kmDecimals,
                        QChar sep) {
    const std::int64_t sections = static_cast<std::int64_t>(std::max<std::int32_t>(laps, 0)) + 1;
    // Short tracks, or sections under 500 m, show metres rounded half up from tenths: d 12345
    // gives "1235 m".
    if (length <= 1000 || length / sections < 500) {
        return QString::number((d + 5) / 10) + QStringLiteral(" m");
    }
    const int n = std::clamp(kmDecimals, 0, 3);
    // u is d counted in units of the last shown decimal, rounded half up. With n 2, d 12345 gives
    // (12345 + 50) / 100 = 123, shown as "1,23 km".
    const std::int64_t u = (d + 5 * Pow10(3 - n)) / Pow10(4 - n);
    QString text = QString::number(u / Pow10(n));
    if (n > 0) {
        text += sep + Digits(u % Pow10(n), n);
    }
    return text + QStringLiteral(" km");
}

QString LapSpeedText(std::int32_t s, QChar sep) {
    const std::int64_t q = s / 10;
    // Truncates s to q and rounds q half up to t: s 12345 gives q 1234, t 123 and "12,3".
    const std::int64_t t = (q + 5) / 10;
    return QString::number(t / 10) + sep + QString::number(t % 10);
}

QString StopSpeedText(std::int32_t s, QChar sep) {
    const std::int64_t q = s / 10;
    // Truncates to two decimals and drops a trailing zero. s 12340 gives "12,34", s 12300 gives
    // "12,3", and s 12000 gives "12" without a separator; all are padded to six characters.
    QString text = QString::number(q / 100);
    std::int64_t frac = q % 100;
    if (frac != 0) {
        QString digits = Digits(frac, 2);
        if (digits.endsWith(QLatin1Char('0'))) {
            digits.chop(1);
        }
        text += sep + digits;
    }
    return PadLeft(text, 6);
}

QString FileStamp(const QDateTime& now) {
    return now.toString(QStringLiteral("yyyy-MM-dd-HH-mm"));
}
