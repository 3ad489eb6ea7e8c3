/*
 * Builds the German lost-port hint from the port's COM name, its device path, whether it was held,
 * and the failure code, which Reason turns into a short cause.
 */
#include "connectionhint.h"

#include "platform/serial/serialapi.h"
#include "serial/comport.h"

namespace {

QString Reason(std::uint32_t code) {
    // Missing file or path, access denied, and no-answer errors get their own phrase; any other
    // code shows as its number.
    switch (code) {
        case platform::winerr::kFileNotFound:
        case platform::winerr::kPathNotFound:
            return QStringLiteral("Gerät nicht vorhanden");
        case platform::winerr::kAccessDenied:
            return QStringLiteral("belegt oder keine Berechtigung");
        case platform::winerr::kDeviceNotConnected:
        case platform::winerr::kIoDevice:
            return QStringLiteral("Gerät antwortet nicht");
        default:
            return QStringLiteral("Fehler %1").arg(code);
    }
}

}  // namespace

QString LostPortHint(const QString& comName, const QString& device, bool wasOpen,
                     std::uint32_t code) {
    // The code matters only for a port that never opened: COM3 with no device and access denied
    // reads "COM3 (kein Gerät zugeordnet) lässt sich nicht öffnen: belegt oder keine Berechtigung
    // – neuer Versuch jede Sekunde".
    if (wasOpen) {
        const QString which =
            device.isEmpty() ? comName : QStringLiteral("%1 (%2)").arg(device, comName);
        return QStringLiteral("Verbindung zu %1 verloren – wird neu verbunden").arg(which);
    }
    const QString which = device.isEmpty()
                              ? QStringLiteral("%1 (kein Gerät zugeordnet)").arg(comName)
                              : QStringLiteral("%1 (%2)").arg(comName, device);
    return QStringLiteral("%1 lässt sich nicht öffnen: %2 – neuer Versuch jede Sekunde")
        .arg(which, Reason(code));
}

QString LostPortHint(const TComPort& port) {
    return LostPortHint(ComDeviceName(port.Port()), port.DevicePath(), port.LostWhileOpen(),
                        port.LostCode());
}
