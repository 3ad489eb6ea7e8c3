/*
 * Reads the entries of a start list either as a plain list of number-and-name lines or, when
 * IsStartListHeader accepts the first line, as separated columns. ReadStartListTable chooses the
 * path and builds one participant and one box entry per line. It also keeps each number as
 * written, so that NumberNotices can report duplicates and out-of-range numbers, while
 * LongNameError refuses a table with an overlong name. Both the header test and the column reading
 * split lines with SplitStartListFields and classify fields with Clean and ColumnOf. LoadStartList
 * chains ReadStartList and ReadStartListTable and turns the table's error and notices into
 * file-naming messages.
 */
#include "startlist/startlistcolumns.h"

#include "startlist/startlist.h"

#include <QDir>
#include <QHash>

namespace {

// Other stands for any field name that isn't recognised; its column is skipped when lines are
// read.
enum class Column { Other, Number, Name, Class, Car, Club };

// Trims, drops one pair of enclosing quotes, then trims again: ' " Nr " ' gives Nr. A lone quote
// stays, since at least two characters are needed.
QString Clean(const QString& field) {
    QString text = field.trimmed();
    if (text.size() >= 2 && text.startsWith(u'"') && text.endsWith(u'"')) {
        text = text.mid(1, text.size() - 2).trimmed();
    }
    return text;
}

Column ColumnOf(const QString& field) {
    // Case folding makes NAME, Name and name match. Only these exact words count, so "Name des
    // Fahrers" is Other.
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

// TAB wins over ';', which wins over ','. A line with none of them gets ',' and splits into one
// field.
QChar SeparatorOf(const QString& line) {
    if (line.contains(u'\t')) {
        return u'\t';
    }
    return line.contains(u';') ? QChar(u';') : QChar(u',');
}

}  // namespace

QStringList SplitStartListFields(const QString& line, QChar sep) {
    QStringList fields;
    QString field;
    bool quoted = false;
    // atFieldStart together with an all-blank field so far lets a quote after leading blanks open
    // a quoted field, and those blanks are dropped. A quote anywhere else stays a plain character.
    bool atFieldStart = true;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (quoted) {
            if (c == u'"') {
                // Inside quotes, a doubled quote is one literal quote and a single quote ends the
                // quoting. Characters after it join the same field until the next sep.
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
    // The last field is always appended, so an empty line gives one empty field and "a;" gives
    // two.
    fields.append(field);
    return fields;
}

bool IsStartListHeader(const QString& line) {
    if (!line.contains(u'\t') && !line.contains(u';') && !line.contains(u',')) {
        return false;
    }
    bool name = false;
    bool other = false;
    for (const QString& field : SplitStartListFields(line, SeparatorOf(line))) {
        // Any field that reads as a whole number, like the 12 in "12;Anna;Klasse", rules out a
        // header at once.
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
    // Both a Name column and at least one Number, Class, Car or Club column are needed, so
    // "Name;Name" is not a header.
    return name && other;
}

namespace {

// Start numbers that occur more than once and numbers out of range, with the
// lines (counted from 1) they stand in; numbers[i] is the number part of the
// participant in line firstLine + i, as written.
QStringList NumberNotices(const std::vector<std::optional<std::int64_t>>& numbers, int firstLine) {
    QStringList notices;
    // lines maps each in-range number to the lines it stands in. order keeps first occurrences
    // because QHash iteration order is unspecified, so duplicate notices follow the list.
    QHash<std::int64_t, QList<int>> lines;
    std::vector<std::int64_t> order;  // by first occurrence
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        if (!numbers[i] || *numbers[i] == 0) {
            continue;  // no number: the start number stays as it is
        }
        const std::int64_t number = *numbers[i];
        const int line = firstLine + static_cast<int>(i);
        if (number < kMinStartNumber || number > kMaxStartNumber) {
            notices.append(QStringLiteral("Zeile %1: Die Startnummer %2 liegt nicht zwischen %3 "
                                          "und %4; beim Auswählen gilt %5.")
                               .arg(line)
                               .arg(number)
                               .arg(kMinStartNumber)
                               .arg(kMaxStartNumber)
                               .arg(ClampStartNumber(number)));
            continue;
        }
        // operator[] inserts an empty list for a new number, which is what marks its first
        // occurrence.
        auto& at = lines[number];
        if (at.isEmpty()) {
            order.push_back(number);
        }
        at.append(line);
    }
    for (const std::int64_t number : order) {
        const QList<int>& at = lines[number];
        if (at.size() < 2) {
            continue;
        }
        QStringList shown;
        for (const int line : at) {
            shown.append(QString::number(line));
        }
        notices.append(QStringLiteral("Die Startnummer %1 steht mehrfach in der Liste (Zeilen %2).")
                           .arg(number)
                           .arg(shown.join(QStringLiteral(", "))));
    }
    return notices;
}

// A first line of three or more ";" or "," fields, none a number, that the
// header rule did not take: a spreadsheet's header with other column names.
bool LooksLikeUnknownHeader(const QString& line) {
    // Lines with a TAB never count here; only ';' or ',' lines are checked.
    if (line.contains(u'\t') || (!line.contains(u';') && !line.contains(u','))) {
        return false;
    }
    const QStringList fields = SplitStartListFields(line, SeparatorOf(line));
    if (fields.size() < 3) {
        return false;
    }
    for (const QString& field : fields) {
        // An empty field also rules the line out, so "a;;b" is not flagged.
        if (Clean(field).isEmpty() || ReadWholeNumber(Clean(field))) {
            return false;
        }
    }
    return true;
}

// The first name longer than kMaxNameChars, as the error of the table.
QString LongNameError(const std::vector<StartListParticipant>& participants, int firstLine) {
    for (std::size_t i = 0; i < participants.size(); ++i) {
        // Only the first long name is reported. firstLine is 1 for a plain list and 2 under a
        // header, which maps the index back to the file's line.
        if (participants[i].name.size() > kMaxNameChars) {
            return QStringLiteral("Zeile %1: Der Name ist länger als %2 Zeichen.")
                .arg(firstLine + static_cast<int>(i))
                .arg(kMaxNameChars);
        }
    }
    return {};
}

}  // namespace

StartListTable ReadStartListTable(const QStringList& entries) {
    StartListTable table;
    std::vector<std::optional<std::int64_t>> numbers;  // as written, for the notices
    numbers.reserve(static_cast<std::size_t>(entries.size()));
    // An empty list, or a first line that is no header, takes the plain path: box entries are the
    // lines unchanged, and each line is split into number and name.
    if (entries.isEmpty() || !IsStartListHeader(entries.front())) {
        table.boxEntries = entries;
        table.participants.reserve(entries.size());
        for (const QString& entry : entries) {
            const EntryParts parts = SplitEntryText(entry);
            // Class, car and club stay empty on the plain path.
            table.participants.push_back({parts.number, parts.name, {}, {}, {}});
            numbers.push_back(EntryNumber(entry));
        }
        // Error and notices are both filled here; LoadStartList is what refuses the list on a
        // non-empty error.
        table.error = LongNameError(table.participants, 1);
        table.notices = NumberNotices(numbers, 1);
        // The unknown-header notice goes in front of the number notices.
        if (!entries.isEmpty() && LooksLikeUnknownHeader(entries.front())) {
            table.notices.prepend(QStringLiteral(
                "Zeile 1 sieht aus wie eine Kopfzeile, ihre Spalten sind aber nicht erkannt (es "
                "fehlen „Name“ und eine von „Nr“, „Klasse“, „Fahrzeug“, „Verein“); sie steht "
                "als Teilnehmer in der Liste, und jede Zeile wird als Nummer und Name gelesen."));
        }
        return table;
    }
    table.hasHeader = true;
    // The header's separator applies to every line below it.
    const QChar sep = SeparatorOf(entries.front());
    std::vector<Column> columns;
    for (const QString& field : SplitStartListFields(entries.front(), sep)) {
        columns.push_back(ColumnOf(field));
    }
    // Starts at 1 because the header is no participant, so participants and boxEntries each have
    // one item fewer than entries.
    for (qsizetype i = 1; i < entries.size(); ++i) {
        const QString& line = entries.at(i);
        StartListParticipant p;
        std::optional<std::int64_t> written;
        // A line without the header's separator is read as a plain line when it holds a TAB or its
        // part before the first space is a number. With ';' columns, "12 Anna" is plain, while
        // "Anna" goes through the split as a single field into column 0.
        if (!line.contains(sep) && (line.contains(u'\t') || EntryNumber(line))) {
            // A line of a plain list among the columns.
            const EntryParts parts = SplitEntryText(line);
            p.number = parts.number;
            p.name = parts.name;
            written = EntryNumber(line);
        } else {
            const QStringList fields = SplitStartListFields(line, sep);
            // Fields beyond the header's columns are ignored, and missing fields leave their
            // members empty.
            for (qsizetype f = 0; f < fields.size() && f < static_cast<qsizetype>(columns.size());
                 ++f) {
                const QString value = fields.at(f).trimmed();
                switch (columns[f]) {
                    case Column::Number: {
                        written = ReadWholeNumber(value);
                        // As in SplitEntryText, 0 means no number. written keeps the raw value, 0
                        // included, and NumberNotices skips the 0.
                        if (written && *written != 0) {
                            p.number = ClampStartNumber(*written);
                        }
                        break;
                    }
                    case Column::Name:
                        // As START will write it: control characters (a TAB
                        // inside quotes) become blanks, so box, protocol and
                        // list agree.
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
        }
        // A blank line stays a blank entry, as in a plain list.
        if (line.trimmed().isEmpty()) {
            table.boxEntries.append(QString());
        } else {
            // Number 7 with name Anna gives "7\tAnna"; without a number the entry starts with the
            // TAB.
            table.boxEntries.append((p.number ? QString::number(*p.number) : QString()) + u'\t' +
                                    p.name);
        }
        table.participants.push_back(std::move(p));
        numbers.push_back(written);
    }
    table.error = LongNameError(table.participants, 2);
    table.notices = NumberNotices(numbers, 2);
    return table;
}

StartListLoad LoadStartList(const QString& path) {
    StartListLoad load;
    const StartListRead read = ReadStartList(path);
    if (!read.ok) {
        load.error = read.error;
        return load;
    }
    StartListTable table = ReadStartListTable(read.entries);
    // A table error refuses the whole file, worded through StartListRefused like a refused text.
    if (!table.error.isEmpty()) {
        load.error = StartListRefused(path, table.error);
        return load;
    }
    if (!table.notices.isEmpty()) {
        // At most ten notices are listed; with 14, the message shows 10 and then a line saying 4
        // more.
        constexpr qsizetype kShown = 10;
        QStringList shown = table.notices.mid(0, kShown);
        if (table.notices.size() > kShown) {
            shown.append(QStringLiteral("… und %1 weitere.").arg(table.notices.size() - kShown));
        }
        load.notice = QStringLiteral("Die Startliste \"%1\" ist geladen. Bitte prüfen:\n%2")
                          .arg(QDir::toNativeSeparators(path), shown.join(u'\n'));
    }
    load.table = std::move(table);
    load.ok = true;
    return load;
}
