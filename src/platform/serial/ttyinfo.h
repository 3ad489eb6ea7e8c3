#pragma once

#include <QString>

namespace platform {

// What the system knows about a serial device beyond its node: the stable
// /dev/serial/by-id name of a USB adapter, the adapter's own name, and the
// driver's latency settings. Folders are parameters so that tests can use
// a made-up tree.
inline constexpr char kSerialByIdDir[] = "/dev/serial/by-id";
inline constexpr char kSysTtyDir[] = "/sys/class/tty";

// The by-id link that leads to devicePath (links followed on both sides);
// empty when there is none (a built-in UART, a simulator, no udev).
QString SerialByIdLink(const QString& devicePath, const QString& byIdDir = kSerialByIdDir);

// The name the adapter gives itself ("FT232R USB UART"), taken from the USB
// device above the tty in sysfs; empty when the system knows none.
QString AdapterName(const QString& devicePath, const QString& sysTtyDir = kSysTtyDir);

// What RequestLowLatency achieved.
struct LowLatency {
    bool driverFlag = false;  // ASYNC_LOW_LATENCY set through TIOCSSERIAL
    int latencyTimerMs = -1;  // the adapter's latency timer afterwards; -1: none
};

// Asks the driver of an open tty for its lowest latency: the low-latency
// flag, and a USB adapter's latency timer (FTDI: 16 ms by default) at 1 ms
// where the sysfs file is writable. Nothing here can fail an open.
LowLatency RequestLowLatency(int fd, const QString& devicePath,
                             const QString& sysTtyDir = kSysTtyDir);

}  // namespace platform
