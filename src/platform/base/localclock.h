#pragma once

#include <QDateTime>
#include <QString>

namespace platform {

// Local date and time of day, for time stamps in the protocol and file names.
class ILocalClock {
  public:
    virtual ~ILocalClock() = default;
    virtual QDateTime Now() const = 0;
};

class SystemLocalClock final : public ILocalClock {
  public:
    QDateTime Now() const override { return QDateTime::currentDateTime(); }
};

class FakeLocalClock final : public ILocalClock {
  public:
    explicit FakeLocalClock(QDateTime now = QDateTime(QDate(2026, 5, 1), QTime(9, 5, 7)))
        : now_(std::move(now)) {}
    QDateTime Now() const override { return now_; }
    void Set(QDateTime now) { now_ = std::move(now); }

  private:
    QDateTime now_;
};

// The user's regional formats: decimal separator and short date and time.
struct RegionalFormats {
    QChar decimalSeparator = QLatin1Char(',');
    QString shortDateFormat = QStringLiteral("dd.MM.yyyy");  // QDateTime format strings
    QString shortTimeFormat = QStringLiteral("HH:mm");
};

// Read from the system locale (LC_NUMERIC, LC_TIME via QLocale::system()).
RegionalFormats SystemRegionalFormats();

}  // namespace platform
