#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <mutex>
#include <optional>

namespace platform {

// Per-port override: the device path (or "sim:" endpoint) stored for COMn,
// or an empty string for none. The settings store provides it.
using PortOverrideLookup = std::function<QString(int n)>;

// Overrides from the environment: PISTAVO_COMn=/dev/... or sim:/path.
// Handy for demonstrations and tests without touching the stored settings.
PortOverrideLookup EnvironmentPortOverrides();

// Tries each lookup in turn; the first non-empty answer wins.
PortOverrideLookup ChainPortOverrides(PortOverrideLookup first, PortOverrideLookup second);

// Prefix of a simulator endpoint: "sim:" followed by a Unix socket path.
inline constexpr char kSimPrefix[] = "sim:";

// Maps Windows port names ("COM3", "\\.\COM12") to Linux devices. Without an
// override, ports are numbered as Windows emulation layers on Linux do it:
// the real UARTs among /dev/ttyS* (a known UART type), then /dev/ttyUSB*,
// then /dev/ttyACM*, each group in numeric order. The automatic list is
// taken once, at the first lookup, like the port scan of a program run.
class PortMap {
  public:
    explicit PortMap(PortOverrideLookup overrides = {}, QString devDir = QStringLiteral("/dev"),
                     QString sysTtyDir = QStringLiteral("/sys/class/tty"));

    // The port number of a COM name, or nothing for another name.
    static std::optional<int> ComNumber(const QString& name);

    // The device for a COM name; an empty string when there is none. Any
    // other name is taken as a device path as it stands.
    QString DevicePath(const QString& name) const;

    // The automatically numbered devices: entry 0 is COM1.
    QStringList NumberedDevices() const;

    // Takes the automatic list again (after adapters were plugged).
    void Refresh();

  private:
    bool IsRealUart(const QString& name) const;

    PortOverrideLookup overrides_;
    QString devDir_;
    QString sysTtyDir_;
    mutable std::mutex mutex_;
    mutable std::optional<QStringList> numbered_;
};

}  // namespace platform
