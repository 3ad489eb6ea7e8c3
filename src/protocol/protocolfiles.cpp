#include "protocol/protocolfiles.h"

#include "platform/atomicfile.h"
#include "platform/textcodec.h"

#include <QFile>

namespace {

const QString kCrLf = QStringLiteral("\r\n");
constexpr QChar kTab = QLatin1Char('\t');
constexpr QChar kSemicolon = QLatin1Char(';');
constexpr QChar kQuote = QLatin1Char('"');
constexpr char16_t kCtrlZ = 26;

struct Field {
    QString text;
    bool quoted = false;
};

// Splits a line at every separator; quoted fields only in ";" lines.
std::vector<Field> SplitFields(const QString& line, QChar sep) {
    std::vector<Field> fields;
    const bool quotes = sep == kSemicolon && line.contains(kQuote);
    const qsizetype n = line.size();
    qsizetype i = 0;
    while (true) {
        Field field;
        if (quotes && i < n && line[i] == kQuote) {
            field.quoted = true;
            ++i;
            while (i < n) {
                if (line[i] == kQuote) {
                    if (i + 1 < n && line[i + 1] == kQuote) {
                        field.text += kQuote;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field.text += line[i++];
            }
        }
        // Up to the next separator (after a closing quote: whatever follows it).
        const qsizetype next = line.indexOf(sep, i);
        const qsizetype end = next < 0 ? n : next;
        field.text += QStringView(line).mid(i, end - i);
        fields.push_back(std::move(field));
        if (next < 0) {
            break;
        }
        i = next + 1;
    }
    return fields;
}

ProtocolRow ParseLine(const QString& line) {
    ProtocolRow row;
    if (line.isEmpty()) {
        return row;
    }
    const QChar sep = line.contains(kTab) ? kTab : kSemicolon;
    const std::vector<Field> fields = SplitFields(line, sep);
    std::size_t col = 0;
    for (std::size_t i = 0; i < fields.size() && col < row.size(); ++i) {
        const Field& f = fields[i];
        // Empty fields come from runs of separators or a break at the end, and
        // count only as the first field (the line started with a separator).
        if (f.text.isEmpty() && !f.quoted && i != 0) {
            continue;
        }
        row[col++] = f.text.isEmpty() ? QStringLiteral(" ") : f.text;
    }
    return row;
}

QString QuotedForCsv(const QString& cell) {
    if (!cell.contains(kSemicolon) && !cell.contains(kQuote)) {
        return cell;
    }
    QString out = cell;
    out.replace(kQuote, QStringLiteral("\"\""));
    return kQuote + out + kQuote;
}

}  // namespace

QString ProtocolTabText(const ProtocolStore& store) {
    QString out;
    for (const ProtocolRow& row : store.Rows()) {
        for (const QString& cell : row) {
            out += cell.isEmpty() ? QStringLiteral(" ") : cell;
            out += kTab;
        }
        out += kCrLf;
    }
    return out;
}

QString ProtocolSemicolonText(const ProtocolStore& store) {
    QString out;
    for (const ProtocolRow& row : store.Rows()) {
        out += QuotedForCsv(row[0]);
        out += kSemicolon;
        out += QuotedForCsv(row[1]);
        out += kSemicolon;
        out += QuotedForCsv(row[2]);
        out += kCrLf;
    }
    return out;
}

QString ProtocolClipboardText(const ProtocolStore& store) {
    QString out;
    for (const ProtocolRow& row : store.Rows()) {
        for (std::size_t c = 0; c < row.size(); ++c) {
            if (c > 0) {
                out += kTab;
            }
            out += row[c].contains(kSemicolon) ? kQuote + row[c] + kQuote : row[c];
        }
        out += kCrLf;
    }
    return out;
}

std::vector<ProtocolRow> ParseProtocolText(const QString& text) {
    std::vector<ProtocolRow> rows;
    QString line;
    bool open = false;  // a line has begun and not yet ended
    const auto endLine = [&] {
        if (!line.startsWith(QLatin1Char('.'))) {
            rows.push_back(ParseLine(line));
        }
        line.clear();
        open = false;
    };
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c == kCtrlZ) {
            break;
        }
        if (c == u'\n') {
            endLine();
        } else if (c == u'\r') {
            if (i + 1 < n && text[i + 1] == QLatin1Char('\n')) {
                endLine();
                ++i;
            }
            // A CR on its own is dropped.
        } else {
            line += text[i];
            open = true;
        }
    }
    if (open) {
        endLine();
    }
    return rows;
}

std::optional<std::vector<ProtocolRow>> ReadProtocolFile(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        return std::nullopt;
    }
    // Ctrl+Z ends the file; cut before decoding so what follows it cannot
    // sway the choice of encoding. 0x1A never occurs inside a UTF-8 sequence.
    const qsizetype eof = bytes.indexOf('\x1A');
    if (eof >= 0) {
        bytes.truncate(eof);
    }
    return ParseProtocolText(platform::DecodeFileText(bytes));
}

bool WriteFileAtomic(const QString& fileName, const QByteArray& bytes) {
    return platform::WriteFileAtomically(fileName, bytes);
}

bool WriteTextFileAtomic(const QString& fileName, const QString& text) {
    return WriteFileAtomic(fileName, platform::EncodeFileText(text));
}
