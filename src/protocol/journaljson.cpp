#include "protocol/journaljson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <climits>

namespace {

constexpr int kJsonVersion = 1;

bool RowFromJson(const QJsonValue& value, ProtocolRow& row) {
    const QJsonArray cells = value.toArray();
    // A row of any other length is refused, not padded or cut.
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
        // One bad row fails the whole list; rows already pushed stay, but the caller gets false.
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
    // The negated range test also rejects NaN, and the round trip rejects fractions: 3.0 gives 3,
    // 3.5 fails, 3e10 fails the range.
    if (!(d >= INT_MIN && d <= INT_MAX)) {
        return false;
    }
    out = static_cast<int>(d);
    return out == d;
}

bool JsonRecord(const QByteArray& record, QJsonArray& out) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(record, &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray()) {
        return false;
    }
    out = doc.array();
    // An empty array, or one whose first element is not a string, has no tag and is refused.
    return !out.isEmpty() && out[0].isString();
}

bool ChangeFromJson(const QJsonArray& record, ProtocolChange& change) {
    using Kind = ProtocolChange::Kind;
    const QString kind = record[0].toString();
    // Each tag is accepted only with its exact element count, so ["C", 1] or ["A"] is not a
    // change.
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

bool IsJsonJournalHeader(const QByteArray& record) {
    QJsonArray json;
    int version = 0;
    // JsonRecord has made sure json[0] exists; elements after the version are ignored, so ["J", 1,
    // 0] still counts as a header.
    return JsonRecord(record, json) && json[0].toString() == QLatin1String("J") &&
           json.size() >= 2 && IntFromJson(json[1], version) && version == kJsonVersion;
}

// On false, change may be partly filled, since its kind and fields are set before their values are
// checked.
bool JsonJournalChange(const QByteArray& record, ProtocolChange& change) {
    QJsonArray json;
    return JsonRecord(record, json) && ChangeFromJson(json, change);
}
