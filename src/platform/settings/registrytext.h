#pragma once

#include "platform/settings/registry.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <vector>

namespace platform {

// A registry export text, read line by line the way the registry editor
// reads it, and kept line by line: what the program does not understand (a
// value it cannot parse, a section of another root, a deletion, a stray
// line) is kept verbatim and written back unchanged, and every other key and
// value still reads. Changing a value rewrites only that value's line.
class RegistryDocument {
  public:
    // Never fails: a line that cannot be read is kept and reported.
    static RegistryDocument Parse(const QString& text);

    // The keys and values that read. A value whose line cannot be read is
    // missing; where a value appears twice, the later line counts.
    const RegistryHive& Hive() const { return hive_; }

    // True when the key holds a line of that value name that could not be
    // read and none that could.
    bool IsUnreadable(const QString& path, const QString& name) const;
    // The case-folded names for which IsUnreadable holds in the key.
    QSet<QString> UnreadableNames(const QString& path) const;

    // Numbers (counting from 1) of the lines that could not be read; for a
    // value continued over several lines, its first line.
    QList<int> UnreadableLines() const;

    // The lines that could not be read, as they stand in the text.
    QStringList UnreadableText() const;
    // The same, one text per number of UnreadableLines() (a value continued
    // over several lines as one text, its lines joined by "\n").
    QStringList UnreadableEntries() const;

    // False when the text did not start with the editor's header line.
    bool HasHeader() const { return hasHeader_; }

    // The text with CR LF line ends; a missing header line is added.
    QString Text() const;

    // Creates the key (a section at the end) unless it exists; true when
    // the text changed.
    bool CreateKey(const QString& path);
    // Sets a value: its line in its key is rewritten (the last one that
    // reads, else the last one of that name that does not), or a line is
    // added at the end of the key's section (a new section at the end of the
    // text when there is none). True when the text changed.
    bool SetValue(const QString& path, const QString& name, const RegValue& value);

  private:
    enum class Kind {
        Blank,       // empty line
        Comment,     // ";" line
        Header,      // "Windows Registry Editor Version 5.00" or "REGEDIT4"
        Section,     // [HKEY_CURRENT_USER\...]
        Value,       // a value of the section above it
        Foreign,     // a well-formed value under a section that is not ours
        Unreadable,  // kept verbatim, reported
    };
    // An entry read from the text stands there as its lines [from, to) with
    // their line ends; one added or rewritten holds its lines itself.
    struct Entry {
        Kind kind = Kind::Blank;
        QStringList lines;          // without line ends; empty for lines of the text
        qsizetype from = 0;         // in text_: its first line
        qsizetype to = 0;           // in text_: the end of its last line, line end not counted
        int lineCount = 0;          // lines of the text; 0 for added lines
        bool run = false;           // one of a run of like lines (blank, comment, nameless)
        int firstLine = 0;          // 1-based, in the parsed text; 0 for added lines
        bool opensSection = false;  // any "[" line, readable or not
        QString path;               // Section, Value, named Unreadable: the normalised key path
        QString name;               // Value, named Unreadable
        bool named = false;         // Unreadable: a value line of ours, by its name
        RegValue value;             // Value
    };

    static QString NameKey(const QString& path, const QString& name);
    QStringList LinesOf(const Entry& entry) const;
    void Rebuild();
    void AppendSection(const QString& path);
    QString text_;  // as parsed; the entries read from it point into it
    std::vector<Entry> entries_;
    RegistryHive hive_;
    QSet<QString> unreadableNames_;  // NameKey of the named Unreadable lines
    bool hasHeader_ = false;
};

// One value as the registry editor writes it; a long hex list is continued
// over several lines (joined with CR LF).
QString FormatRegistryValue(const QString& name, const RegValue& value);

}  // namespace platform
