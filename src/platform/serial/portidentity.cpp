/*
 * Pins a COM number to the USB adapter it was first opened with, on top of the port map. Remember
 * stores that adapter's by-id link once per number. Resolve then prefers the link, and DevicePath
 * turns either answer into a name the user knows. One mutex guards the folders and the table, and
 * it is released before any file-system call.
 */
#include "platform/serial/portidentity.h"

#include "platform/serial/ttyinfo.h"

#include <QFileInfo>

namespace platform {

PortIdentity::PortIdentity(const PortMap& map)
    : map_(map),
      byIdDir_(QString::fromLatin1(kSerialByIdDir)),
      sysTtyDir_(QString::fromLatin1(kSysTtyDir)) {}

void PortIdentity::SetSystemFolders(const QString& byIdDir, const QString& sysTtyDir) {
    std::lock_guard lock(mutex_);
    byIdDir_ = byIdDir;
    sysTtyDir_ = sysTtyDir;
}

QString PortIdentity::SysTtyDir() const {
    std::lock_guard lock(mutex_);
    return sysTtyDir_;
}

QString PortIdentity::Resolve(const QString& name) const {
    const std::optional<int> n = PortMap::ComNumber(name);
    QString link;
    if (n) {
        std::lock_guard lock(mutex_);
        if (const auto it = byId_.find(*n); it != byId_.end()) {
            link = it->second;
        }
    }
    if (link.isEmpty()) {
        return map_.DevicePath(name);
    }
    // While a remembered adapter is unplugged this gives empty instead of the map's device, so
    // another adapter now on the old node is not opened.
    return QFileInfo::exists(link) ? link : QString();
}

void PortIdentity::Remember(const QString& name, const QString& path) {
    const std::optional<int> n = PortMap::ComNumber(name);
    if (!n) {
        return;
    }
    QString byIdDir;
    {
        std::lock_guard lock(mutex_);
        if (byId_.count(*n)) {
            return;
        }
        byIdDir = byIdDir_;
    }
    // This runs without the lock. If two threads race here, emplace keeps the first link.
    const QString link = SerialByIdLink(path, byIdDir);
    if (!link.isEmpty()) {
        std::lock_guard lock(mutex_);
        byId_.emplace(*n, link);
    }
}

QString PortIdentity::DevicePath(const QString& name) const {
    const QString path = Resolve(name);
    if (path.isEmpty()) {
        return map_.DevicePath(name);  // away: the device it had
    }
    if (path.startsWith(QLatin1String(kSimPrefix))) {
        return path;
    }
    const QString target = QFileInfo(path).canonicalFilePath();
    return target.isEmpty() ? path : target;
}

}  // namespace platform
