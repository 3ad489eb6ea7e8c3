#pragma once

#include <QByteArray>
#include <QString>

#include <sys/types.h>

namespace platform {

// Writes bytes to a temporary file beside path, flushes it to the disk and
// renames it over path: readers and a crash see the old file or the new one,
// never a mix, and a failure leaves the old file whole. An existing file
// keeps its permissions; a new one gets newFileMode less the umask. On
// failure, error (when given) receives the system's reason.
bool WriteFileAtomically(const QString& path, const QByteArray& bytes, QString* error = nullptr,
                         mode_t newFileMode = 0666);

}  // namespace platform
