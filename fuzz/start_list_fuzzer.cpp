// Start-list files: any bytes are refused with a reason or give entries
// without line ends or NULs within the caps, and the entries written back
// as a file (CR LF after each, the file encoding) read back as the same
// entries. A list with a header line gives one box entry and one
// participant per line after it, each entry naming its participant.

#include "fuzzcheck.h"
#include "platform/base/textcodec.h"
#include "startlist/startlist.h"
#include "startlist/startlistcolumns.h"

#include <QByteArray>
#include <QStringList>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const StartListRead read = ReadStartListBytes(bytes);
    if (!read.ok) {
        if (read.error.isEmpty() || !read.entries.isEmpty()) {
            fuzzcheck::Fail("a refused list names its reason and gives no entries", QString(),
                            read.entries.join(QLatin1Char('|')));
        }
        return 0;
    }
    const QStringList& entries = read.entries;
    if (entries.size() > kMaxStartListEntries) {
        fuzzcheck::Fail("more entries than the cap", QString(), QString::number(entries.size()));
    }

    for (const QString& entry : entries) {
        if (entry.contains(QLatin1Char('\r')) || entry.contains(QLatin1Char('\n')) ||
            entry.contains(QChar(0)) || entry.size() > kMaxStartListLineChars) {
            fuzzcheck::Fail("entry holds a line end or NUL, or is too long", QString(), entry);
        }
        SplitEntryText(entry);  // the name box takes any entry
    }

    const StartListTable table = ReadStartListTable(entries);
    if (table.boxEntries.size() != static_cast<qsizetype>(table.participants.size()) ||
        table.boxEntries.size() != entries.size() - (table.hasHeader ? 1 : 0)) {
        fuzzcheck::Fail("one box entry and one participant per line", QString(),
                        table.boxEntries.join(QLatin1Char('|')));
    }
    if (table.hasHeader) {
        for (qsizetype i = 0; i < table.boxEntries.size(); ++i) {
            const QString& shown = table.boxEntries.at(i);
            if (!shown.isEmpty() && SplitEntryText(shown).name != table.participants[i].name) {
                fuzzcheck::Fail("the box shows another name than the list's",
                                table.participants[i].name, shown);
            }
        }
    }

    QString text;
    for (const QString& entry : entries) {
        text += entry + QStringLiteral("\r\n");
    }
    const StartListRead again = ReadStartListBytes(platform::EncodeFileText(text));
    if (!again.ok || again.entries != entries) {
        fuzzcheck::Fail("entries differ after writing them as a file",
                        entries.join(QLatin1Char('|')),
                        again.ok ? again.entries.join(QLatin1Char('|')) : again.error);
    }
    return 0;
}
