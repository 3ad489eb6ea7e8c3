#include "protocol/protocoltext.h"

#include "platform/base/textcodec.h"

namespace {

constexpr QChar kSemicolon = QLatin1Char(';');
constexpr QChar kQuote = QLatin1Char('"');

bool NeedsQuotes(const QString& cell) {
    return cell.contains(kSemicolon) || cell.contains(kQuote);
}

// Hands the file text of every row to append piece by piece; stops and
// returns false as soon as append does.
template <typename Append>
bool AppendProtocolText(const ProtocolStore& store, ProtocolFormat format, Append&& append) {
    static constexpr char16_t kBlank[] = u" ";
    static constexpr char16_t kTab[] = u"\t";
    static constexpr char16_t kSep[] = u";";
    static constexpr char16_t kCrLf[] = u"\r\n";
    static constexpr char16_t kQuoteText[] = u"\"";
    static constexpr char16_t kTwoQuotes[] = u"\"\"";
    for (const ProtocolRow& row : store.Rows()) {
        for (std::size_t c = 0; c < row.size(); ++c) {
            const QString& cell = row[c];
            if (format == ProtocolFormat::Tab) {
                if (!append(cell.isEmpty() ? QStringView(kBlank) : QStringView(cell)) ||
                    !append(kTab)) {
                    return false;
                }
                continue;
            }
            if (!NeedsQuotes(cell)) {
                if (!append(cell)) {
                    return false;
                }
            } else {
                if (!append(kQuoteText)) {
                    return false;
                }
                QStringView rest(cell);
                for (qsizetype q = rest.indexOf(kQuote); q >= 0; q = rest.indexOf(kQuote)) {
                    if (!append(rest.first(q)) || !append(kTwoQuotes)) {
                        return false;
                    }
                    rest = rest.sliced(q + 1);
                }
                if (!append(rest) || !append(kQuoteText)) {
                    return false;
                }
            }
            if (c + 1 < row.size() && !append(kSep)) {
                return false;
            }
        }
        if (!append(kCrLf)) {
            return false;
        }
    }
    return true;
}

QString ProtocolText(const ProtocolStore& store, ProtocolFormat format) {
    QString out;
    out.reserve(static_cast<qsizetype>(store.Rows().size()) * 32);
    AppendProtocolText(store, format, [&out](QStringView s) {
        out += s;
        return true;
    });
    return out;
}

}  // namespace

QString ProtocolTabText(const ProtocolStore& store) {
    return ProtocolText(store, ProtocolFormat::Tab);
}

QString ProtocolSemicolonText(const ProtocolStore& store) {
    return ProtocolText(store, ProtocolFormat::Semicolon);
}

QByteArray ProtocolFileBytes(const ProtocolStore& store, ProtocolFormat format) {
    // Windows-1252 straight into one buffer that grows rarely.
    QByteArray bytes(static_cast<qsizetype>(store.Rows().size()) * 32 + 256, Qt::Uninitialized);
    qsizetype used = 0;
    const bool fits = AppendProtocolText(store, format, [&](QStringView s) {
        if (used + s.size() > bytes.size()) {
            bytes.resize(std::max(bytes.size() * 2, used + s.size()));
        }
        char* dst = bytes.data() + used;
        for (const QChar ch : s) {
            const char16_t c = ch.unicode();
            if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
                *dst++ = static_cast<char>(c);
                continue;
            }
            const int b = platform::Windows1252Byte(c);
            if (b < 0) {
                return false;
            }
            *dst++ = static_cast<char>(b);
        }
        used = dst - bytes.data();
        return true;
    });
    bytes.truncate(used);
    if (fits && !platform::ReadsAsUtf8(bytes)) {
        return bytes;
    }
    return QByteArray("\xEF\xBB\xBF") + ProtocolText(store, format).toUtf8();
}

QString ProtocolClipboardText(const ProtocolStore& store) {
    QString out;
    for (const ProtocolRow& row : store.Rows()) {
        for (std::size_t c = 0; c < row.size(); ++c) {
            if (c > 0) {
                out += QLatin1Char('\t');
            }
            out += row[c].contains(kSemicolon) ? kQuote + row[c] + kQuote : row[c];
        }
        out += QStringLiteral("\r\n");
    }
    return out;
}
