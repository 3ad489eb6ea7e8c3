#pragma once

#include "protocol/protocolstore.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// Addresses and logo pieces of the page's comment, meta data and footer link.
inline const QString kMakerSite = QStringLiteral("https://www.velquor-pistavo.de");
inline const QString kDesignerSite = QStringLiteral("https://www.velquor-pistavo.de/webdesign");
inline const QString kSoftwarePage = QStringLiteral("https://www.velquor-pistavo.de/software");
inline const QString kProductName = QStringLiteral("Velquor");
inline const QString kDomainSuffix = QStringLiteral(".de");

// value made safe for the page: &, <, > and " become entities, characters
// beyond iso-8859-1 (the page's declared character set) numeric references.
QString HtmlEscape(const QString& value);

// A data cell as the page shows it: its first comma becomes a full stop,
// so decimal commas read as numbers.
QString PageCellText(const QString& cell);

// The page's lines without line ends: head, table head from the header row,
// one table row per data row, footer.
QStringList ProtocolPageLines(const ProtocolStore& store, const QString& appTitle);

// The page file's bytes: iso-8859-1, CR LF after every line.
QByteArray ProtocolPageBytes(const ProtocolStore& store, const QString& appTitle);

// Writes the page (through a temporary file and rename); false on failure,
// with the reason in German in error. A link at the page's place is replaced,
// not followed: the folder may be one others write to.
bool WriteProtocolPageFile(const ProtocolStore& store, const QString& appTitle,
                           const QString& fileName, QString* error = nullptr);
