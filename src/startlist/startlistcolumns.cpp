#include "startlist/startlistcolumns.h"

#include "startlist/startlist.h"

namespace {

enum class Column { Other, Number, Name, Class, Car, Club };

QString Clean(const QString& field) {
    QString text = field.trimmed();
    if (text.size() >= 2 && text.startsWith(u'"') && text.endsWith(u'"')) {
        text = text.mid(1, text.size() - 2).trimmed();
    }
    return text;
}

Column ColumnOf(const QString& field) {
    const QString f = Clean(field).toCaseFolded();
    if (f == u"nr" || f == u"nr." || f == u"startnummer") {
        return Column::Number;
    }
    if (f == u"name") {
        return Column::Name;
    }
    if (f == u"klasse") {
        return Column::Class;
    }
    if (f == u"fahrzeug") {
        return Column::Car;
    }
    if (f == u"verein") {
        return Column::Club;
    }
    return Column::Other;
}

QChar SeparatorOf(const QString& line) {
    return line.contains(u'\t') ? QChar(u'\t') : QChar(u';');
}

}  // namespace

QStringList SplitStartListFields(const QString& line, QChar sep) {
    QStringList fields;
    QString field;
    bool quoted = false;
    bool atFieldStart = true;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (quoted) {
            if (c == u'"') {
                if (i + 1 < line.size() && line.at(i + 1) == u'"') {
                    field += u'"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
            continue;
        }
        if (c == sep) {
            fields.append(field);
            field.clear();
            atFieldStart = true;
            continue;
        }
        if (c == u'"' && atFieldStart && field.trimmed().isEmpty()) {
            quoted = true;
            field.clear();
            atFieldStart = false;
            continue;
        }
        atFieldStart = false;
        field += c;
    }
    fields.append(field);
    return fields;
}

bool IsStartListHeader(const QString& line) {
    if (!line.contains(u'\t') && !line.contains(u';')) {
        return false;
    }
    bool name = false;
    bool other = false;
    for (const QString& field : SplitStartListFields(line, SeparatorOf(line))) {
        if (ReadWholeNumber(Clean(field))) {
            return false;
        }
        switch (ColumnOf(field)) {
            case Column::Name:
                name = true;
                break;
            case Column::Other:
                break;
            default:
                other = true;
                break;
        }
    }
    return name && other;
}

StartListTable ReadStartListTable(const QStringList& entries) {
    StartListTable table;
    if (entries.isEmpty() || !IsStartListHeader(entries.front())) {
        table.boxEntries = entries;
        table.participants.reserve(entries.size());
        for (const QString& entry : entries) {
            const EntryParts parts = SplitEntryText(entry);
            table.participants.push_back({parts.number, parts.name, {}, {}, {}});
        }
        return table;
    }
    table.hasHeader = true;
    const QChar sep = SeparatorOf(entries.front());
    std::vector<Column> columns;
    for (const QString& field : SplitStartListFields(entries.front(), sep)) {
        columns.push_back(ColumnOf(field));
    }
    for (qsizetype i = 1; i < entries.size(); ++i) {
        const QStringList fields = SplitStartListFields(entries.at(i), sep);
        StartListParticipant p;
        for (qsizetype f = 0; f < fields.size() && f < static_cast<qsizetype>(columns.size());
             ++f) {
            const QString value = fields.at(f).trimmed();
            switch (columns[f]) {
                case Column::Number: {
                    const auto number = ReadWholeNumber(value);
                    if (number && *number != 0) {
                        p.number = ClampStartNumber(*number);
                    }
                    break;
                }
                case Column::Name:
                    // As START will write it: control characters (a TAB inside
                    // quotes) become blanks, so box, protocol and list agree.
                    p.name = SplitEntryText(u'\t' + value).name;
                    break;
                case Column::Class:
                    p.className = value;
                    break;
                case Column::Car:
                    p.car = value;
                    break;
                case Column::Club:
                    p.club = value;
                    break;
                case Column::Other:
                    break;
            }
        }
        // A blank line stays a blank entry, as in a plain list.
        if (entries.at(i).trimmed().isEmpty()) {
            table.boxEntries.append(QString());
        } else {
            table.boxEntries.append((p.number ? QString::number(*p.number) : QString()) + u'\t' +
                                    p.name);
        }
        table.participants.push_back(std::move(p));
    }
    return table;
}
