#include "protocol/journalrecord.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <array>

namespace {

constexpr int kVersion = 1;

constexpr std::array<std::uint32_t, 256> MakeCrcTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k) {
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        }
        table[i] = c;
    }
    return table;
}
constexpr auto kCrcTable = MakeCrcTable();

QByteArray Frame(const QJsonArray& record) {
    QByteArray line = QJsonDocument(record).toJson(QJsonDocument::Compact);
    const QByteArray crc = QByteArray::number(Crc32(line), 16).rightJustified(8, '0');
    line += ' ';
    line += crc;
    line += '\n';
    return line;
}

QJsonArray RowJson(const ProtocolRow& row) {
    return QJsonArray{row[0], row[1], row[2]};
}

QJsonArray RowsJson(const std::vector<ProtocolRow>& rows) {
    QJsonArray out;
    for (const ProtocolRow& row : rows) {
        out.append(RowJson(row));
    }
    return out;
}

bool RowFromJson(const QJsonValue& value, ProtocolRow& row) {
    const QJsonArray cells = value.toArray();
    if (!value.isArray() || cells.size() != ProtocolStore::kColumns) {
        return false;
    }
    for (int c = 0; c < ProtocolStore::kColumns; ++c) {
        if (!cells[c].isString()) {
            return false;
        }
        row[static_cast<std::size_t>(c)] = cells[c].toString();
    }
    return true;
}

bool RowsFromJson(const QJsonValue& value, std::vector<ProtocolRow>& rows) {
    if (!value.isArray()) {
        return false;
    }
    const QJsonArray list = value.toArray();
    rows.reserve(static_cast<std::size_t>(list.size()));
    for (const QJsonValue& item : list) {
        ProtocolRow row;
        if (!RowFromJson(item, row)) {
            return false;
        }
        rows.push_back(std::move(row));
    }
    return true;
}

bool IntFromJson(const QJsonValue& value, int& out) {
    if (!value.isDouble()) {
        return false;
    }
    const double d = value.toDouble();
    out = static_cast<int>(d);
    return out == d;
}

// The record of one line without its frame; false for a torn or damaged line.
bool Unframe(const QByteArray& line, QJsonArray& record) {
    const qsizetype blank = line.lastIndexOf(' ');
    if (blank < 0 || line.size() - blank - 1 != 8) {
        return false;
    }
    bool ok = false;
    const std::uint32_t crc = line.mid(blank + 1).toUInt(&ok, 16);
    const QByteArray json = line.left(blank);
    if (!ok || crc != Crc32(json)) {
        return false;
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray()) {
        return false;
    }
    record = doc.array();
    return !record.isEmpty() && record[0].isString();
}

bool ChangeFromJson(const QJsonArray& record, ProtocolChange& change) {
    using Kind = ProtocolChange::Kind;
    const QString kind = record[0].toString();
    if (kind == QLatin1String("A") && record.size() == 2) {
        change.kind = Kind::Append;
        change.rows.resize(1);
        return RowFromJson(record[1], change.rows[0]);
    }
    if (kind == QLatin1String("D") && record.size() == 3) {
        change.kind = Kind::Delete;
        return IntFromJson(record[1], change.top) && IntFromJson(record[2], change.bottom);
    }
    if (kind == QLatin1String("C") && record.size() == 1) {
        change.kind = Kind::Clear;
        return true;
    }
    if (kind == QLatin1String("I") && record.size() == 3) {
        change.kind = Kind::Insert;
        return IntFromJson(record[1], change.top) && RowsFromJson(record[2], change.rows);
    }
    if (kind == QLatin1String("R") && record.size() == 2) {
        change.kind = Kind::Replace;
        return RowsFromJson(record[1], change.rows);
    }
    if (kind == QLatin1String("S") && record.size() == 1) {
        change.kind = Kind::Saved;
        return true;
    }
    return false;
}

}  // namespace

std::uint32_t Crc32(const QByteArray& bytes) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (const char ch : bytes) {
        c = kCrcTable[(c ^ static_cast<std::uint8_t>(ch)) & 0xFF] ^ (c >> 8);
    }
    return c ^ 0xFFFFFFFFu;
}

QByteArray JournalHeaderRecord(qint64 pid) {
    return Frame(QJsonArray{QStringLiteral("J"), kVersion, static_cast<double>(pid)});
}

QByteArray EncodeJournalRecord(const ProtocolChange& change) {
    using Kind = ProtocolChange::Kind;
    switch (change.kind) {
        case Kind::Append:
            return Frame(QJsonArray{QStringLiteral("A"),
                                    RowJson(change.rows.empty() ? ProtocolRow{} : change.rows[0])});
        case Kind::Delete:
            return Frame(QJsonArray{QStringLiteral("D"), change.top, change.bottom});
        case Kind::Clear:
            return Frame(QJsonArray{QStringLiteral("C")});
        case Kind::Insert:
            return Frame(QJsonArray{QStringLiteral("I"), change.top, RowsJson(change.rows)});
        case Kind::Replace:
            return Frame(QJsonArray{QStringLiteral("R"), RowsJson(change.rows)});
        case Kind::Saved:
            return Frame(QJsonArray{QStringLiteral("S")});
    }
    return {};
}

JournalReplay ReplayJournal(const QByteArray& bytes) {
    JournalReplay replay;
    qsizetype pos = 0;
    bool first = true;
    while (pos < bytes.size()) {
        const qsizetype end = bytes.indexOf('\n', pos);
        if (end < 0) {
            replay.complete = false;  // the last line was being written
            break;
        }
        const QByteArray line = bytes.mid(pos, end - pos);
        pos = end + 1;
        QJsonArray record;
        if (!Unframe(line, record)) {
            replay.complete = false;
            break;
        }
        if (first) {
            int version = 0;
            replay.valid = record[0].toString() == QLatin1String("J") && record.size() >= 2 &&
                           IntFromJson(record[1], version) && version == kVersion;
            if (!replay.valid) {
                break;
            }
            first = false;
            continue;
        }
        ProtocolChange change;
        if (!ChangeFromJson(record, change) || !ApplyProtocolChange(replay.store, change)) {
            replay.complete = false;
            break;
        }
        replay.saved.Note(change);
        ++replay.changes;
    }
    return replay;
}
