/*
 * Turns a port's device path and adapter name into the short text the port list shows.
 */
#include "portnames.h"

#include "platform/serial/portmap.h"
#include "platform/serial/ttyinfo.h"
#include "serial/comport.h"

#include <QFileInfo>

QString PortAbout(const QString& device, const QString& adapter) {
    if (device.isEmpty()) {
        return {};
    }
    // Simulator paths drop their first four characters and keep the file name. "/dev/ttyUSB0"
    // becomes "ttyUSB0", and other paths keep their file name.
    if (device.startsWith(QLatin1String(platform::kSimPrefix))) {
        return QStringLiteral("Simulator %1").arg(QFileInfo(device.mid(4)).fileName());
    }
    const QString name =
        device.startsWith(QLatin1String("/dev/")) ? device.mid(5) : QFileInfo(device).fileName();
    return adapter.isEmpty() ? name : QStringLiteral("%1, %2").arg(name, adapter);
}

QString DescribePort(const platform::ISerialApi& api, int n) {
    const QString device = api.DevicePath(ComDeviceName(static_cast<std::uint8_t>(n)));
    // Simulator endpoints get no adapter lookup.
    const bool sim = device.startsWith(QLatin1String(platform::kSimPrefix));
    return PortAbout(device, sim ? QString() : platform::AdapterName(device));
}
