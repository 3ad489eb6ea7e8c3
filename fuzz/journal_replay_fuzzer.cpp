// The journal's replay on any bytes, as the next start meets a journal that
// a crash, a full disk or a damaged disk left: it never crashes, reads
// nothing past the first bad record, and restores no row that the bytes do
// not record.
#include "fuzzcheck.h"
#include "protocol/journalrecord.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace {

QString RowsText(const JournalReplay& replay) {
    QString out = QString::number(replay.changes) + QLatin1Char('|');
    for (const ProtocolRow& row : replay.store.AllRows()) {
        out += row[0] + QLatin1Char('\t') + row[1] + QLatin1Char('\t') + row[2] + QLatin1Char('\n');
    }
    return out;
}

void Same(const char* what, const JournalReplay& expected, const JournalReplay& got) {
    const QString a = RowsText(expected);
    const QString b = RowsText(got);
    if (a != b) {
        fuzzcheck::Fail(what, a, b);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const JournalReplay replay = ReplayJournal(bytes);
    if (!replay.valid) {
        if (replay.changes != 0 || !replay.store.IsBlank()) {
            fuzzcheck::Fail("no journal, yet rows", QString(), RowsText(replay));
        }
        return 0;
    }
    if (replay.used < 0 || replay.used > bytes.size() ||
        (replay.complete && replay.used != bytes.size())) {
        fuzzcheck::Fail("bytes used out of range", QString::number(bytes.size()),
                        QString::number(replay.used));
    }
    // What was used alone gives the same protocol.
    Same("the bytes used alone replay differently", replay, ReplayJournal(bytes.left(replay.used)));
    // Nothing past the first bad line is read: a good record after it
    // changes nothing.
    if (!replay.complete) {
        const qsizetype end = bytes.indexOf('\n', replay.used);
        if (end >= 0) {
            const QByteArray more =
                bytes.left(end + 1) +
                EncodeJournalRecord(ProtocolChange::Appended(
                    {QStringLiteral("nach"), QStringLiteral("dem"), QStringLiteral("Fehler")}));
            Same("a record after a bad one was read", replay, ReplayJournal(more));
        }
    }
    // Every row restored was recorded: its cells stand in the bytes as the
    // encoder writes them (the earlier JSON format is left out here).
    if (!bytes.startsWith('[')) {
        for (int r = 1; r < replay.store.RowCount(); ++r) {
            const ProtocolRow row = replay.store.Row(r);
            if (ProtocolStore::IsEmptyRow(row)) {
                continue;
            }
            const QByteArray line = EncodeJournalRecord(ProtocolChange::Appended(row));
            // "A" and the checksum with its LF off: the cells as any
            // row-carrying record holds them, up to the blank before its checksum.
            const QByteArray cells = line.mid(1, line.size() - 10);
            if (!bytes.contains(cells)) {
                fuzzcheck::Fail("a row that was not recorded", QString(),
                                row[0] + QLatin1Char('|') + row[1] + QLatin1Char('|') + row[2]);
            }
        }
    }
    return 0;
}
