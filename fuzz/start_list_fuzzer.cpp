// Start-list files: any bytes give entries without line ends, and the
// entries written back as a file (CR LF after each, the file encoding) read
// back as the same entries. A list with a header line gives one box entry
// and one participant per line after it, each entry naming its participant.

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
    const QStringList entries = StartListEntries(bytes);

    for (const QString& entry : entries) {
        if (entry.contains(QLatin1Char('\r')) || entry.contains(QLatin1Char('\n')) ||
            entry.contains(QChar(0))) {
            fuzzcheck::Fail("entry holds a line end or NUL", QString(), entry);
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
    const QStringList again = StartListEntries(platform::EncodeFileText(text));
    if (again != entries) {
        fuzzcheck::Fail("entries differ after writing them as a file",
                        entries.join(QLatin1Char('|')), again.join(QLatin1Char('|')));
    }
    return 0;
}
