#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

// Start-list files and the number/name rule of the name box.

constexpr int kMinStartNumber = 1;
constexpr int kMaxStartNumber = 65535;

// Caps of a start list, far above any real one (a club's list is a few
// hundred lines of a few dozen characters), so that no file picked by
// mistake can hold the window for more than a moment.
inline constexpr qint64 kMaxStartListBytes = 4LL * 1024 * 1024;
inline constexpr qsizetype kMaxStartListEntries = 10000;
inline constexpr qsizetype kMaxStartListLineChars = 1000;
// Longest name, in a start list and typed into the name box.
inline constexpr qsizetype kMaxNameChars = 100;

struct StartListRead {
    bool ok = false;
    QStringList entries;
    QString error;  // German message, when !ok (naming the file when read from one)
};

// Entries of a start list from the bytes of its file. The text is UTF-16
// when it starts with a byte-order mark, else Windows-1252 or UTF-8 (a UTF-8
// mark is dropped, never part of the first entry; without a mark, UTF-8 only
// when it holds nothing but what a German-speaking user writes,
// platform::ReadsAsUtf8). Lines end at CR LF, LF or CR; a final line without
// line end counts, a line end at the very end opens no further entry; empty
// lines are entries. Refused with the reason: a text holding a NUL or more
// than one control character in a hundred (a binary file, or UTF-16 without
// its mark), more than kMaxStartListEntries lines, a line longer than
// kMaxStartListLineChars.
StartListRead ReadStartListBytes(const QByteArray& bytes);

// Reads a whole start-list file by ReadStartListBytes. Only regular files of
// at most kMaxStartListBytes are read, so a device, a pipe or a huge file
// picked by mistake cannot block the window or fill the memory.
StartListRead ReadStartList(const QString& path);

// The message of a start-list file whose text is refused, naming the file.
QString StartListRefused(const QString& path, const QString& reason);

// A whole decimal number with an optional sign and nothing else. Values too
// large for 64 bits saturate, they only ever get clamped to a start number.
std::optional<std::int64_t> ReadWholeNumber(const QString& text);

// The number part of a name-box text as it stands (before its first TAB,
// or without TAB its first space), when it reads as a whole number; 0 and
// numbers out of range included.
std::optional<std::int64_t> EntryNumber(const QString& text);

// value brought into kMinStartNumber..kMaxStartNumber.
int ClampStartNumber(std::int64_t value);

struct EntryParts {
    std::optional<int> number;  // only when the number part is a whole number other than 0
    QString name;               // trimmed of blanks and control characters
};

// Splits a name-box text at its first TAB, or without TAB at its first space.
// The text before is the start number, the text after the name; a text
// without either is a name only.
EntryParts SplitEntryText(const QString& text);

// Top of an entry's text inside its rectangle: half the room that the text
// height leaves in the entry height, rounded toward zero.
int EntryTextTop(int entryHeight, int textHeight);
