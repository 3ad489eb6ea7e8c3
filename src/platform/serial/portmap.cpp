/*
 * Turns Windows COM names into Linux device paths. A name is parsed to its number, and a per-port
 * override wins if one answers. Otherwise the number indexes a list scanned once from the device
 * folder and cached under a mutex until Refresh drops it. The ttyS group is filtered to ports with
 * a known UART type, read from sysfs or else from the driver.
 */
#include "platform/serial/portmap.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <algorithm>

namespace platform {

namespace {

// The number at the end of a device name ("ttyS10" gives 10).
int DeviceNumber(const QString& name) {
    qsizetype i = name.size();
    while (i > 0 && name.at(i - 1).isDigit()) {
        --i;
    }
    return name.mid(i).toInt();
}

}  // namespace

PortOverrideLookup EnvironmentPortOverrides() {
    return [](int n) {
        // An unset variable gives an empty string, which the chain and DevicePath take as no
        // override.
        return qEnvironmentVariable(QStringLiteral("PISTAVO_COM%1").arg(n).toLatin1().constData());
    };
}

PortOverrideLookup ChainPortOverrides(PortOverrideLookup first, PortOverrideLookup second) {
    return [first = std::move(first), second = std::move(second)](int n) {
        QString path = first ? first(n) : QString();
        if (path.isEmpty() && second) {
            path = second(n);
        }
        return path;
    };
}

PortMap::PortMap(PortOverrideLookup overrides, QString devDir, QString sysTtyDir)
    : overrides_(std::move(overrides)),
      devDir_(std::move(devDir)),
      sysTtyDir_(std::move(sysTtyDir)) {}

std::optional<int> PortMap::ComNumber(const QString& name) {
    static const QRegularExpression re(QStringLiteral("^(?:\\\\\\\\\\.\\\\)?COM([1-9][0-9]{0,2})$"),
                                       QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = re.match(name);
    if (!m.hasMatch()) {
        return std::nullopt;
    }
    return m.captured(1).toInt();
}

QString PortMap::DevicePath(const QString& name) const {
    const std::optional<int> n = ComNumber(name);
    if (!n) {
        // "COM0" and other names that are no port: a relative name stays
        // relative (a file of that name in the working folder).
        return name;
    }
    if (overrides_) {
        const QString path = overrides_(*n);
        if (!path.isEmpty()) {
            return path;
        }
    }
    const QStringList devices = NumberedDevices();
    // n is at least 1, so index n-1 is in range whenever n <= size. With [/dev/ttyS0,
    // /dev/ttyUSB0], COM2 is /dev/ttyUSB0 and COM3 is empty.
    return *n <= devices.size() ? devices.at(*n - 1) : QString();
}

QStringList PortMap::NumberedDevices() const {
    std::lock_guard lock(mutex_);
    // Later calls return the first scan even if devices came or went, until Refresh.
    if (numbered_) {
        return *numbered_;
    }
    const QDir dev(devDir_);
    QStringList result;
    for (const char* pattern : {"ttyS*", "ttyUSB*", "ttyACM*"}) {
        QStringList names = dev.entryList({QString::fromLatin1(pattern)},
                                          QDir::System | QDir::Files | QDir::NoDotAndDotDot);
        // Numeric instead of text order, so ttyS2 sorts before ttyS10.
        std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
            return DeviceNumber(a) < DeviceNumber(b);
        });
        // Only the "ttyS*" pattern has S and * at these places, so every USB and ACM node is kept.
        const bool uarts = pattern[3] == 'S' && pattern[4] == '*';
        for (const QString& name : names) {
            if (uarts && !IsRealUart(name)) {
                continue;
            }
            result.append(dev.filePath(name));
        }
    }
    numbered_ = result;
    return result;
}

void PortMap::Refresh() {
    std::lock_guard lock(mutex_);
    numbered_.reset();
}

bool PortMap::IsRealUart(const QString& name) const {
    // The kernel publishes the UART type; 0 is PORT_UNKNOWN, a placeholder
    // without hardware behind it.
    QFile type(sysTtyDir_ + QLatin1Char('/') + name + QStringLiteral("/type"));
    if (type.open(QIODevice::ReadOnly)) {
        bool ok = false;
        const int value = QString::fromLatin1(type.readAll()).trimmed().toInt(&ok);
        // A type that does not parse as a number counts as no UART, as does type 0.
        return ok && value != PORT_UNKNOWN;
    }
    // Older kernels: ask the driver.
    const QByteArray path = QFile::encodeName(QDir(devDir_).filePath(name));
    // O_NONBLOCK keeps the open from waiting for carrier, and O_NOCTTY keeps the port from
    // becoming the controlling terminal. A failed open counts as no UART.
    const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    serial_struct info{};
    const bool real = ::ioctl(fd, TIOCGSERIAL, &info) == 0 && info.type != PORT_UNKNOWN;
    ::close(fd);
    return real;
}

}  // namespace platform
