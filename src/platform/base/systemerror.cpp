/*
 * Maps the errno values the program can meet to fixed German phrases. Codes that mean the same
 * thing to the user share one text, and any other value falls back to a generic text that carries
 * its number.
 */
#include "platform/base/systemerror.h"

#include <cerrno>

namespace platform {

QString SystemErrorText(int error) {
    switch (error) {
        // EFBIG reaches this point from writes past the file-size limit, because
        // WriteFileAtomically ignores SIGXFSZ.
        case EFBIG:
            return QStringLiteral("Datei zu groß");
        case ENOSPC:
            return QStringLiteral("Kein Speicherplatz auf dem Gerät");
        case EDQUOT:
            return QStringLiteral("Speicherplatzkontingent überschritten");
        // WriteFileAtomically also passes EACCES itself for an existing file that has no write
        // bit.
        case EACCES:
        case EPERM:
            return QStringLiteral("Keine Berechtigung");
        case EROFS:
            return QStringLiteral("Schreibgeschütztes Dateisystem");
        case EIO:
            return QStringLiteral("Ein-/Ausgabefehler");
        case ENOENT:
            return QStringLiteral("Datei oder Verzeichnis nicht gefunden");
        case ENOTDIR:
            return QStringLiteral("Ein Teil des Pfades ist kein Verzeichnis");
        case EISDIR:
            return QStringLiteral("Ist ein Verzeichnis");
        case ENAMETOOLONG:
            return QStringLiteral("Dateiname zu lang");
        case ELOOP:
            return QStringLiteral("Zu viele Ebenen symbolischer Verknüpfungen");
        case EMFILE:
        // EMFILE is the per-process limit and ENFILE the system-wide one; the user gets the same
        // text for both.
        case ENFILE:
            return QStringLiteral("Zu viele offene Dateien");
        case ENOMEM:
            return QStringLiteral("Nicht genügend Arbeitsspeicher");
        case EBUSY:
        case ETXTBSY:
            return QStringLiteral("Datei oder Gerät wird gerade benutzt");
        case EEXIST:
            return QStringLiteral("Die Datei ist bereits vorhanden");
        case EXDEV:
            return QStringLiteral("Verschieben über Dateisystemgrenzen nicht möglich");
        case EAGAIN:
            return QStringLiteral("Vorübergehend nicht verfügbar");
        case ENXIO:
        case ENODEV:
            return QStringLiteral("Gerät nicht vorhanden");
        case EINVAL:
            return QStringLiteral("Ungültiges Argument");
        default:
            // An unlisted code such as 123 yields "Systemfehler 123".
            return QStringLiteral("Systemfehler %1").arg(error);
    }
}

}  // namespace platform
