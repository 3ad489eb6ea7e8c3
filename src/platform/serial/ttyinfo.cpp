/*
 * Gathers names and latency settings for a tty from its path: links are resolved with
 * canonicalFilePath, sysfs entries are found by the tty's node name under the class folder given,
 * and a sysfs value is read as its first trimmed line. A failure at any step gives an empty string
 * or leaves a default in place instead of raising an error.
 */
#include "platform/serial/ttyinfo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <linux/serial.h>
#include <sys/ioctl.h>

namespace platform {

namespace {

// Resolves a link first, so a by-id link to /dev/ttyUSB0 gives "ttyUSB0"; a path that cannot be
// resolved uses its own file name.
QString TtyName(const QString& devicePath) {
    const QFileInfo info(devicePath);
    const QString target = info.canonicalFilePath();
    return QFileInfo(target.isEmpty() ? devicePath : target).fileName();
}

QString ReadLine(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    // Reads one line of bounded length; an unreadable file gives an empty string.
    return QString::fromUtf8(file.readLine(256)).trimmed();
}

}  // namespace

// A device path that cannot be resolved matches nothing; otherwise the first link in name order
// whose target is the same node wins.
QString SerialByIdLink(const QString& devicePath, const QString& byIdDir) {
    const QString target = QFileInfo(devicePath).canonicalFilePath();
    if (target.isEmpty()) {
        return {};
    }
    const QDir dir(byIdDir);
    for (const QString& name :
         dir.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString link = dir.filePath(name);
        if (QFileInfo(link).canonicalFilePath() == target) {
            return link;
        }
    }
    return {};
}

QString AdapterName(const QString& devicePath, const QString& sysTtyDir) {
    const QString name = TtyName(devicePath);
    if (name.isEmpty()) {
        return {};
    }
    // ttyUSB: device -> port -> interface -> USB device; ttyACM: device ->
    // interface -> USB device. The first folder up with a product name wins.
    QString dir = QFileInfo(sysTtyDir + QLatin1Char('/') + name + QStringLiteral("/device"))
                      .canonicalFilePath();
    // Four levels cover the deepest chain in the comment above; the loop also stops at the root or
    // when the device link does not resolve.
    for (int up = 0; up < 4 && !dir.isEmpty() && dir != QLatin1String("/"); ++up) {
        const QString product = ReadLine(dir + QStringLiteral("/product"));
        if (!product.isEmpty()) {
            return product;
        }
        dir = QFileInfo(dir).absolutePath();
    }
    return {};
}

// The driver flag and the latency timer are tried independently, so a failing TIOCGSERIAL does not
// prevent the timer step.
LowLatency RequestLowLatency(int fd, const QString& devicePath, const QString& sysTtyDir) {
    LowLatency result;
    serial_struct info{};
    if (::ioctl(fd, TIOCGSERIAL, &info) == 0) {
        // A flag that is already set counts as achieved without a set call.
        if (info.flags & ASYNC_LOW_LATENCY) {
            result.driverFlag = true;
        } else {
            info.flags |= ASYNC_LOW_LATENCY;
            result.driverFlag = ::ioctl(fd, TIOCSSERIAL, &info) == 0;
        }
    }
    const QString timerPath = sysTtyDir + QLatin1Char('/') + TtyName(devicePath) +
                              QStringLiteral("/device/latency_timer");
    const QString before = ReadLine(timerPath);
    if (before.isEmpty()) {
        return result;
    }
    // The timer is rewritten only above 1 ms; a value of 16 leads to writing "1\n" and reading the
    // file again.
    result.latencyTimerMs = before.toInt();
    if (result.latencyTimerMs > 1) {
        QFile file(timerPath);
        // Writable for root or through a udev rule; otherwise it stays.
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write("1\n") == 2) {
            file.close();
            bool ok = false;
            // If the read-back is not a number, the value from before the write is kept.
            const int now = ReadLine(timerPath).toInt(&ok);
            if (ok) {
                result.latencyTimerMs = now;
            }
        }
    }
    return result;
}

}  // namespace platform
