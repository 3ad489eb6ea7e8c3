#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

// Start-list files and the number/name rule of the name box.

constexpr int kMinStartNumber = 1;
constexpr int kMaxStartNumber = 65535;

// Entries of a start-list file from its bytes: a NUL ends the text; lines
// end at CR LF, LF or CR; a final line without line end counts, a line end
// at the very end opens no further entry; empty lines are entries. The text
// is Windows-1252 or UTF-8 (a byte-order mark is dropped, never part of the
// first entry); without a mark, UTF-8 only when it holds nothing but what a
// German-speaking user writes (platform::ReadsAsUtf8).
QStringList StartListEntries(const QByteArray& bytes);

struct StartListRead {
    bool ok = false;
    QStringList entries;
    QString error;  // German message naming the file, when !ok
};

// Largest start list that is read; a real one is a few kilobytes.
inline constexpr qint64 kMaxStartListBytes = 200LL * 1024 * 1024;

// Reads a whole start-list file. Only regular files of at most
// kMaxStartListBytes are read, so a device, a pipe or a huge file picked by
// mistake cannot block the window or fill the memory.
StartListRead ReadStartList(const QString& path);

// A whole decimal number with an optional sign and nothing else. Values too
// large for 64 bits saturate, they only ever get clamped to a start number.
std::optional<std::int64_t> ReadWholeNumber(const QString& text);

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
