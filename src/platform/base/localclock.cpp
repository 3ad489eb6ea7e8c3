/*
 * Copies the system locale's decimal point and short date and time formats into RegionalFormats.
 * When the locale gives an empty decimal point, the separator falls back to '.'.
 */
#include "platform/base/localclock.h"

#include <QLocale>

namespace platform {

RegionalFormats SystemRegionalFormats() {
    const QLocale locale = QLocale::system();
    RegionalFormats formats;
    const QString sep = locale.decimalPoint();
    formats.decimalSeparator = sep.isEmpty() ? QLatin1Char('.') : sep.at(0);
    formats.shortDateFormat = locale.dateFormat(QLocale::ShortFormat);
    formats.shortTimeFormat = locale.timeFormat(QLocale::ShortFormat);
    return formats;
}

}  // namespace platform
