// Protocol files: any file loads without failing, and the loaded protocol
// saved in either text format (tab and semicolon) loads back with the same
// cells.
//
// What the formats cannot carry is left out of the round trip rather than
// reported: a cell that is empty comes back as a single blank (the tab
// format writes a blank for it, the semicolon format reads a leading empty
// cell as one), a row whose first cell starts with "." is skipped on
// loading, and a row equal to the header may be taken for the header.

#include "fuzzcheck.h"
#include "platform/base/textcodec.h"
#include "protocol/protocolfiles.h"
#include "protocol/protocolstore.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include <unistd.h>

namespace {

// The file each input is loaded from: in memory where possible, since a
// disk makes every run wait on it; removed when the process ends.
struct Scratch {
    Scratch() {
        const QFileInfo shm(QStringLiteral("/dev/shm"));
        const QString dir = shm.isDir() && shm.isWritable() ? shm.filePath() : QDir::tempPath();
        path = dir + QStringLiteral("/protocol_file_fuzzer.%1.txt").arg(::getpid());
    }
    ~Scratch() { QFile::remove(path); }
    QString path;
};

const QString& ScratchFile() {
    static const Scratch scratch;
    return scratch.path;
}

std::optional<std::vector<ProtocolRow>> Load(const QByteArray& bytes) {
    QFile file(ScratchFile());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size()) {
        std::abort();  // the scratch folder itself fails: nothing to learn
    }
    file.close();
    return ReadProtocolFile(ScratchFile());
}

QString Cell(const QString& cell) {
    return cell.isEmpty() ? QStringLiteral(" ") : cell;
}

QString Listing(const std::vector<ProtocolRow>& rows) {
    QString out;
    for (const ProtocolRow& row : rows) {
        out += QLatin1Char('[') + row[0] + QLatin1Char('|') + row[1] + QLatin1Char('|') + row[2] +
               QLatin1Char(']');
    }
    return out;
}

bool SameCells(const std::vector<ProtocolRow>& a, const std::vector<ProtocolRow>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t r = 0; r < a.size(); ++r) {
        for (std::size_t c = 0; c < a[r].size(); ++c) {
            if (Cell(a[r][c]) != Cell(b[r][c])) {
                return false;
            }
        }
    }
    return true;
}

void RoundTrip(const char* format, const QString& text, const std::vector<ProtocolRow>& expected) {
    auto back = Load(platform::EncodeFileText(text));
    if (!back) {
        fuzzcheck::Fail(format, QStringLiteral("a readable file"), text);
    }
    if (!back->empty() && back->front() == ProtocolHeader()) {
        back->erase(back->begin());
    }
    if (!SameCells(*back, expected)) {
        fuzzcheck::Fail(format, Listing(expected), Listing(*back));
    }
}

// Loading into the grid decodes the cells its own way, straight into the
// store's rows; it must give the rows the reader gives (none leave one
// empty row).
void CheckGridLoad(const std::vector<ProtocolRow>& rows) {
    auto packed = ReadPackedProtocolFile(ScratchFile());
    if (!packed) {
        fuzzcheck::Fail("a readable file does not load into the grid", QString(), QString());
    }
    ProtocolStore store;
    static_cast<void>(store.ReplaceDataRows(std::move(*packed)));
    std::vector<ProtocolRow> got;
    for (int r = 1; r < store.RowCount(); ++r) {
        got.push_back(store.Row(r));
    }
    const std::vector<ProtocolRow> want =
        rows.empty() ? std::vector<ProtocolRow>{ProtocolRow{}} : rows;
    if (got != want) {
        fuzzcheck::Fail("loading into the grid gives other rows", Listing(want), Listing(got));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const auto rows = Load(bytes);
    if (!rows) {
        fuzzcheck::Fail("a readable file does not load", QString(), QString());
    }
    CheckGridLoad(*rows);
    for (const ProtocolRow& row : *rows) {
        if (row[0].startsWith(QLatin1Char('.')) || row == ProtocolHeader()) {
            return 0;
        }
    }
    ProtocolStore store;
    store.ReplaceDataRows(*rows);
    std::vector<ProtocolRow> expected;
    for (int r = 1; r < store.RowCount(); ++r) {
        expected.push_back(store.Row(r));
    }
    RoundTrip("tab text does not load back the same", ProtocolTabText(store), expected);
    RoundTrip("semicolon text does not load back the same", ProtocolSemicolonText(store), expected);
    return 0;
}
