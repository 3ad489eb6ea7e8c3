#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// Start lists with named columns.
//
// A start list may begin with a header line that names its columns, as a
// spreadsheet program writes it. The first line is a header when all of
// these hold:
//   1. it holds a TAB, a semicolon or a comma; the first of them found in
//      that order decides the separator (TAB when the line has any TAB, else
//      ";" when it has any, else ","), for every line;
//   2. one of its fields is "Name" and at least one other field is "Nr",
//      "Nr.", "Startnummer", "Klasse", "Fahrzeug" or "Verein" (each matched
//      without regard to case, blanks and enclosing double quotes);
//   3. none of its fields reads as a whole number.
// Columns with other names are ignored. A line below the header without the
// header's separator that holds a TAB or starts with a number is read as a
// line of a plain list (added by hand in the program's own form). Every
// other file, and every file read before this rule, is a plain list of
// "number TAB name" or "number space name" lines, read as before. A
// participant line can never be taken for a header: it either has no
// separator, or has a number, or does not hold two of the column names
// above as whole fields.

struct StartListParticipant {
    std::optional<int> number;  // a whole number other than 0, brought into the start-number range
    QString name;
    QString className;
    QString car;
    QString club;
};

struct StartListTable {
    bool hasHeader = false;
    // What the name box lists: the entries as read for a plain list; for a
    // list with header, "number TAB name" per participant line (a TAB and
    // the name when it has no number), so the box shows only the name.
    QStringList boxEntries;
    // One per entry of boxEntries, with class, car and club from a header list.
    std::vector<StartListParticipant> participants;
    // German, naming the line: why the list is not taken (a name longer
    // than kMaxNameChars); empty when it is.
    QString error;
    // German, one per finding, naming the lines: start numbers that occur
    // more than once and numbers out of range (they are brought into it when
    // picked). The list is taken; the operator should know.
    QStringList notices;
};

// True when line is a header line by the rule above.
bool IsStartListHeader(const QString& line);

// Splits one line at sep; a field in double quotes may hold sep, and a
// doubled quote inside it stands for one quote (as spreadsheets write).
QStringList SplitStartListFields(const QString& line, QChar sep);

// The table of a start list from its entries (ReadStartList).
StartListTable ReadStartListTable(const QStringList& entries);

struct StartListLoad {
    bool ok = false;
    QString error;  // German, naming the file, when !ok
    StartListTable table;
    QString notice;  // German, naming the file, when the table has notices
};

// A start-list file read whole (ReadStartList) and as a table, with the
// messages the operator gets.
StartListLoad LoadStartList(const QString& path);
