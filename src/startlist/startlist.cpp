#include "startlist.h"

#include "platform/base/textcodec.h"
#include "timing/runcontroller.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <limits>

QStringList StartListEntries(const QByteArray& bytes) {
    const qsizetype nul = bytes.indexOf('\0');
    const QString text = platform::DecodeFileText(nul < 0 ? bytes : bytes.left(nul));

    QStringList entries;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n')) {
            continue;
        }
        entries.append(text.mid(start, i - start));
        if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n')) {
            ++i;
        }
        start = i + 1;
    }
    if (start < n) {
        entries.append(text.mid(start));
    }
    return entries;
}

StartListRead ReadStartList(const QString& path) {
    StartListRead result;
    const QString shown = QDir::toNativeSeparators(path);
    const auto cannotOpen = [&](const QString& reason) {
        result.error = QStringLiteral("Die Startliste \"%1\" kann nicht geöffnet werden:\n%2")
                           .arg(shown, reason);
        return result;
    };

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
    if (info.size() > kMaxStartListBytes) {
        return tooLarge();
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (file.error() == QFileDevice::PermissionsError || !info.isReadable()) {
            return cannotOpen(QStringLiteral("Keine Berechtigung zum Lesen."));
        }
        return cannotOpen(QStringLiteral("Die Datei ist gesperrt oder nicht lesbar (%1).")
                              .arg(file.errorString()));
    }

    // Read in pieces so that the text can end at its first NUL.
    QByteArray bytes;
    char buffer[64 * 1024];
    for (;;) {
        const qint64 got = file.read(buffer, sizeof buffer);
        if (got < 0) {
            result.error = QStringLiteral("Die Startliste \"%1\" kann nicht gelesen werden:\n%2")
                               .arg(shown, file.errorString());
            return result;
        }
        if (got == 0) {
            break;
        }
        bytes.append(buffer, got);
        if (bytes.indexOf('\0', bytes.size() - got) >= 0) {
            break;
        }
        if (bytes.size() > kMaxStartListBytes) {  // it grew while being read
            return tooLarge();
        }
    }
    result.entries = StartListEntries(bytes);
    result.ok = true;
    return result;
}

std::optional<std::int64_t> ReadWholeNumber(const QString& text) {
    qsizetype i = 0;
    bool negative = false;
    if (!text.isEmpty() && (text.at(0) == QLatin1Char('+') || text.at(0) == QLatin1Char('-'))) {
        negative = text.at(0) == QLatin1Char('-');
        ++i;
    }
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
        value = value > (kLimit - digit) / 10 ? kLimit : value * 10 + digit;
    }
    return negative ? -value : value;
}

int ClampStartNumber(std::int64_t value) {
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
    qsizetype cut = text.indexOf(QLatin1Char('\t'));
    if (cut < 0) {
        cut = text.indexOf(QLatin1Char(' '));
    }
    if (cut >= 0) {
        const auto number = ReadWholeNumber(text.left(cut));
        if (number && *number != 0) {
            parts.number = ClampStartNumber(*number);
        }
    }
    // The same rule that START uses for the protocol's name.
    parts.name = ParticipantName(text);
    return parts;
}

int EntryTextTop(int entryHeight, int textHeight) {
    return (entryHeight - textHeight) / 2;
}
