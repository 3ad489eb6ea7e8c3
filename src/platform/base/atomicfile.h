#pragma once

#include <QByteArray>
#include <QString>

#include <sys/types.h>

namespace platform {

// What a write does with a symbolic link found where the file goes.
enum class LinkAtTarget {
    Follow,   // the file the link names is written (the user's own arrangement)
    Replace,  // the link itself is replaced; what it names stays untouched
};

// Writes bytes to a temporary file beside path, flushes it to the disk and
// renames it over path: readers and a crash see the old file or the new one,
// never a mix, and a failure leaves the old file whole and no temporary file
// behind. A symbolic link is written through to the file it names, or, with
// LinkAtTarget::Replace, replaced by the new file. An existing file keeps its
// permissions, and one the user may not write is reported rather than
// replaced; a new one gets newFileMode less the umask. A write beyond the
// file-size limit fails like a full disk instead of ending the program. On
// failure, error (when given) receives the reason in German.
bool WriteFileAtomically(const QString& path, const QByteArray& bytes, QString* error = nullptr,
                         mode_t newFileMode = 0666, LinkAtTarget links = LinkAtTarget::Follow);

// For a file the program names itself in a folder others may write to (the
// results page, the protocol page, the results' exports): a link planted at
// the file's place is replaced, never followed, and a folder that leads
// through a link into a system folder is refused. Otherwise as above.
bool WriteFileIntoFolder(const QString& path, const QByteArray& bytes, QString* error = nullptr);

// The German reason why folder is refused: it is reached through a symbolic
// link and lies in a system folder ("/etc", "/usr", ...). Empty when the
// folder may be written to (also when it does not exist).
QString LinkedSystemFolderReason(const QString& folder);

// Removes the temporary files that interrupted writes of path left beside
// it (the program was killed, or the machine went down, half-way). A file
// that a running write holds (its lock) is left alone. Returns how many were
// removed.
int RemoveInterruptedWrites(const QString& path);

// Removes the file at path unless a write of this module holds it (the
// temporary file's lock); false when it is held or cannot be removed.
bool RemoveUnlessWritten(const QString& path);

}  // namespace platform
