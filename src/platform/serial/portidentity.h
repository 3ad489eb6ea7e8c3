#pragma once

#include "platform/serial/portmap.h"

#include <QString>

#include <map>
#include <mutex>

namespace platform {

// Which device a COM name opens, beyond the port map: once a COM number has
// been opened as a USB adapter with a /dev/serial/by-id name, it stays with
// that adapter for the program run, wherever the adapter comes back (another
// ttyUSBn after a re-plug), and is absent while the adapter is; another
// adapter that took over its old node is not it. Thread-safe.
class PortIdentity {
  public:
    explicit PortIdentity(const PortMap& map);

    // The folders of the by-id names and of sysfs (tests use made-up ones).
    void SetSystemFolders(const QString& byIdDir, const QString& sysTtyDir);
    QString SysTtyDir() const;

    // The path to open for a port name; empty when there is no device.
    QString Resolve(const QString& name) const;
    // A tty was opened for name at path: remember its adapter's by-id name.
    void Remember(const QString& name, const QString& path);
    // The device a name stands for, as the user knows it ("/dev/ttyUSB0"),
    // also while it is away.
    QString DevicePath(const QString& name) const;

  private:
    const PortMap& map_;
    mutable std::mutex mutex_;
    std::map<int, QString> byId_;  // COM number -> by-id link
    QString byIdDir_;
    QString sysTtyDir_;
};

}  // namespace platform
