/*
 * Turns a start-list file into its list of line entries, and splits a name-box text into start
 * number and name. ReadStartList checks the path, reads the file in 64 KiB pieces up to
 * kMaxStartListBytes and hands the bytes to ReadStartListBytes. That function decodes them (UTF-16
 * after a byte-order mark, else platform::DecodeFileText), refuses text that looks binary, and
 * splits lines under the entry and line-length caps. A refusal of the text is wrapped by
 * StartListRefused so that it names the file. EntryNumber, ReadWholeNumber and ClampStartNumber
 * feed SplitEntryText, which the table reader uses as well.
 */
#include "startlist.h"

#include "platform/base/textcodec.h"
#include "timing/runcontroller.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <limits>

namespace {

// UTF-16 text after its byte-order mark; nothing when it does not decode
// (an odd byte at the end, a lone surrogate).
std::optional<QString> FromUtf16(const QByteArray& bytes, QStringConverter::Encoding encoding) {
    // A second mark after the first is text of its own and stays.
    QStringDecoder decoder(
        encoding, QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    // The caller comes here only when the bytes start with a two-byte mark, so sliced(2) is in
    // range; for example, FF FE 41 00 decodes to "A".
    QString text = decoder(QByteArrayView(bytes).sliced(2));
    // Any one of these makes the bytes undecodable: a decoder error, an odd total size (the mark
    // plus an unpaired byte), or an unpaired surrogate left in the result.
    if (decoder.hasError() || bytes.size() % 2 != 0 || !text.isValidUtf16()) {
        return std::nullopt;
    }
    return text;
}

// Counts C0 controls other than TAB, CR and LF, plus DEL and the C1 range up to 0x9F; TAB, CR and
// LF are normal in a text list and so don't count.
bool IsControl(char16_t c) {
    return (c < 0x20 && c != u'\t' && c != u'\r' && c != u'\n') || (c >= 0x7F && c <= 0x9F);
}

}  // namespace

StartListRead ReadStartListBytes(const QByteArray& bytes) {
    StartListRead result;
    // Every refusal empties entries, so a caller never sees a partial list next to an error.
    // Inside add the returned copy is dropped, and add's false makes the loop return result.
    const auto refuse = [&result](const QString& reason) {
        result.entries.clear();
        result.error = reason;
        return result;
    };
    QString text;
    // Only a leading FF FE (little-endian) or FE FF (big-endian) selects UTF-16. Mark-less UTF-16
    // goes to the platform decoder, and the NUL check below catches it there.
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        const auto utf16 =
            FromUtf16(bytes, bytes.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE
                                                          : QStringConverter::Utf16BE);
        if (!utf16) {
            return refuse(
                QStringLiteral("Die Datei beginnt wie UTF-16, ist aber kein "
                               "gültiger UTF-16-Text."));
        }
        text = *utf16;
    } else {
        text = platform::DecodeFileText(bytes);
    }

    qsizetype controls = 0;
    for (const QChar c : text) {
        // A single NUL refuses before the ratio is checked. ASCII text stored as UTF-16 without a
        // mark has a zero byte beside every character, so it decodes with NULs.
        if (c.unicode() == 0) {
            return refuse(QStringLiteral(
                "Die Datei enthält Nullbytes; sie ist keine Textdatei (etwa ein Bild, ein "
                "Programm, ein Tabellendokument oder UTF-16 ohne Byte-Order-Mark). Bitte die "
                "Startliste als Text speichern."));
        }
        controls += IsControl(c.unicode()) ? 1 : 0;
    }
    // More than one control character per hundred characters refuses the text. With 250
    // characters, 2 controls pass (200 ≤ 250) and 3 refuse (300 > 250). An empty text passes.
    if (controls * 100 > text.size()) {
        return refuse(
            QStringLiteral("Die Datei enthält Steuerzeichen statt Text; sie ist keine "
                           "Textdatei. Bitte die Startliste als Text speichern."));
    }

    // Stops at the first line beyond a cap: a million lines are never split.
    const auto add = [&](qsizetype from, qsizetype to) {
        // The cap is checked before appending, so exactly kMaxStartListEntries lines are taken and
        // one more refuses.
        if (result.entries.size() == kMaxStartListEntries) {
            refuse(QStringLiteral("Die Datei hat mehr als %1 Zeilen und ist damit keine "
                                  "Startliste.")
                       .arg(kMaxStartListEntries));
            return false;
        }
        // to - from is the line length without its line end, so a line of exactly
        // kMaxStartListLineChars characters is kept.
        if (to - from > kMaxStartListLineChars) {
            // The number is entries.size() + 1, counted from 1, because every earlier line, empty
            // ones included, has already become one entry.
            refuse(QStringLiteral("Zeile %1 ist länger als %2 Zeichen und damit keine Zeile "
                                  "einer Startliste.")
                       .arg(result.entries.size() + 1)
                       .arg(kMaxStartListLineChars));
            return false;
        }
        result.entries.append(text.mid(from, to - from));
        return true;
    };
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n')) {
            continue;
        }
        // Each CR or LF ends the line running from start up to it, so two line ends in a row add
        // an empty entry.
        if (!add(start, i)) {
            return result;
        }
        // A CR followed directly by LF is one line end, and the LF is skipped so that it doesn't
        // end an empty line. "a\r\nb" gives "a", "b", while "a\r\rb" gives "a", "", "b".
        if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n')) {
            ++i;
        }
        start = i + 1;
    }
    // A last line without a line end is added. When the text ends on a line end, start equals n,
    // so "a\n" gives one entry and an empty text gives none.
    if (start < n && !add(start, n)) {
        return result;
    }
    result.ok = true;
    return result;
}

StartListRead ReadStartList(const QString& path) {
    StartListRead result;
    const QString shown = QDir::toNativeSeparators(path);
    const auto cannotOpen = [&](const QString& reason) {
        result.error = QStringLiteral("Die Startliste \"%1\" kann nicht geöffnet werden:\n%2")
                           .arg(shown, reason);
        return result;
    };

    // The path checks come before open so that each gives its own reason: missing, a folder, or
    // not a regular file such as a device or a pipe.
    const QFileInfo info(path);
    if (!info.exists()) {
        return cannotOpen(QStringLiteral("Die Datei ist nicht vorhanden."));
    }
    if (info.isDir()) {
        return cannotOpen(QStringLiteral("Das ist ein Ordner, keine Datei."));
    }
    if (!info.isFile()) {
        return cannotOpen(QStringLiteral("Das ist keine gewöhnliche Datei."));
    }
    const auto tooLarge = [&] {
        return cannotOpen(
            QStringLiteral("Die Datei ist größer als %1 MB und damit keine Startliste.")
                .arg(kMaxStartListBytes / (1024 * 1024)));
    };
    // The size from the file info only refuses early; the loop below checks the bytes actually
    // read again.
    if (info.size() > kMaxStartListBytes) {
        return tooLarge();
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // A permissions error from open, or file info that says the file is unreadable, gives the
        // permission message; any other failure shows Qt's error string.
        if (file.error() == QFileDevice::PermissionsError || !info.isReadable()) {
            return cannotOpen(QStringLiteral("Keine Berechtigung zum Lesen."));
        }
        return cannotOpen(QStringLiteral("Die Datei ist gesperrt oder nicht lesbar (%1).")
                              .arg(file.errorString()));
    }

    // In pieces, never beyond the cap, in case the file grows while it is read.
    QByteArray bytes;
    char buffer[64 * 1024];
    for (;;) {
        const qint64 got = file.read(buffer, sizeof buffer);
        if (got < 0) {
            result.error = QStringLiteral("Die Startliste \"%1\" kann nicht gelesen werden:\n%2")
                               .arg(shown, file.errorString());
            return result;
        }
        // read returns 0 at the end of the file, which ends the loop; a negative value was handled
        // just above.
        if (got == 0) {
            break;
        }
        bytes.append(buffer, got);
        // The check comes after appending, so no more than one buffer beyond the cap is held
        // before the file is refused.
        if (bytes.size() > kMaxStartListBytes) {
            return tooLarge();
        }
    }
    // The result of ReadStartListBytes replaces the local one. Only its error then gets the file
    // name, since the path errors above already name the file in their own wording.
    result = ReadStartListBytes(bytes);
    if (!result.ok) {
        result.error = StartListRefused(path, result.error);
    }
    return result;
}

QString StartListRefused(const QString& path, const QString& reason) {
    return QStringLiteral("Die Startliste \"%1\" wird nicht geladen:\n%2")
        .arg(QDir::toNativeSeparators(path), reason);
}

// Cuts at the first TAB if there is one, else at the first space; a text with neither has no
// number part. "12 Anna" gives 12, "x\t12" gives nothing, and "\tAnna" reads an empty part and
// gives nothing.
std::optional<std::int64_t> EntryNumber(const QString& text) {
    qsizetype cut = text.indexOf(QLatin1Char('\t'));
    if (cut < 0) {
        cut = text.indexOf(QLatin1Char(' '));
    }
    return cut < 0 ? std::nullopt : ReadWholeNumber(text.left(cut));
}

std::optional<std::int64_t> ReadWholeNumber(const QString& text) {
    qsizetype i = 0;
    bool negative = false;
    if (!text.isEmpty() && (text.at(0) == QLatin1Char('+') || text.at(0) == QLatin1Char('-'))) {
        negative = text.at(0) == QLatin1Char('-');
        ++i;
    }
    // An empty text or a lone sign has no digits and is no number.
    if (i == text.size()) {
        return std::nullopt;
    }
    constexpr std::int64_t kLimit = std::numeric_limits<std::int64_t>::max();
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9') {
            return std::nullopt;
        }
        const int digit = c - u'0';
        // Saturates instead of overflowing. The value stays at kLimit once value * 10 + digit
        // would exceed it, because value ≤ (kLimit - digit) / 10 is exactly the condition for
        // fitting.
        value = value > (kLimit - digit) / 10 ? kLimit : value * 10 + digit;
    }
    // Negation stays in range even for a saturated value, since -kLimit fits in int64.
    return negative ? -value : value;
}

int ClampStartNumber(std::int64_t value) {
    // 0 and negative values become kMinStartNumber: -5 gives 1, and 70000 gives 65535.
    if (value < kMinStartNumber) {
        return kMinStartNumber;
    }
    if (value > kMaxStartNumber) {
        return kMaxStartNumber;
    }
    return static_cast<int>(value);
}

EntryParts SplitEntryText(const QString& text) {
    EntryParts parts;
    // A number part of 0 counts as no number, like a missing one, while out-of-range numbers are
    // clamped: "70000 X" gets 65535.
    if (const auto number = EntryNumber(text); number && *number != 0) {
        parts.number = ClampStartNumber(*number);
    }
    // The same rule that START uses for the protocol's name.
    parts.name = ParticipantName(text);
    return parts;
}

int EntryTextTop(int entryHeight, int textHeight) {
    // Integer division truncates toward zero. Entry 21 with text 16 gives 2, and a text taller
    // than the entry gives a negative top: 10 and 13 give -1.
    return (entryHeight - textHeight) / 2;
}
