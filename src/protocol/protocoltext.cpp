#include "protocol/protocoltext.h"

#include "platform/base/textcodec.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr char16_t kSemicolon = u';';
constexpr char16_t kQuote = u'"';

bool NeedsQuotes(QStringView cell) {
    return cell.contains(kSemicolon) || cell.contains(kQuote);
}

// Room for the text of every row in the longest form a format may give it:
// each cell quoted, every character doubled, its separator, CR LF a row. One
// pass over the lengths only; the text is then written without regrowing.
qsizetype TextRoom(const ProtocolStore& store, bool quotesDoubled) {
    qsizetype room = 0;
    for (int r = 0; r < store.RowCount(); ++r) {
        for (int c = 0; c < ProtocolStore::kColumns; ++c) {
            const qsizetype length = store.CellView(c, r).size();
            room += (quotesDoubled ? 2 * length : length) + 4;
        }
        room += 2;
    }
    return room;
}

// Writes the file text of every row through out, which takes pieces of text
// (Append) and single ASCII characters (Put); stops and returns false as soon
// as Append does. Cells are read in place, never copied.
template <typename Out>
bool AppendProtocolText(const ProtocolStore& store, ProtocolFormat format, Out& out) {
    const int rows = store.RowCount();
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < ProtocolStore::kColumns; ++c) {
            const QStringView cell = store.CellView(c, r);
            if (format == ProtocolFormat::Tab) {
                if (cell.isEmpty()) {
                    out.Put(u' ');
                } else if (!out.Append(cell)) {
                    return false;
                }
                out.Put(u'\t');
                continue;
            }
            if (!NeedsQuotes(cell)) {
                if (!out.Append(cell)) {
                    return false;
                }
            } else {
                out.Put(kQuote);
                QStringView rest = cell;
                for (qsizetype q = rest.indexOf(kQuote); q >= 0; q = rest.indexOf(kQuote)) {
                    if (!out.Append(rest.first(q))) {
                        return false;
                    }
                    out.Put(kQuote);
                    out.Put(kQuote);
                    rest = rest.sliced(q + 1);
                }
                if (!out.Append(rest)) {
                    return false;
                }
                out.Put(kQuote);
            }
            if (c + 1 < ProtocolStore::kColumns) {
                out.Put(kSemicolon);
            }
        }
        out.Put(u'\r');
        out.Put(u'\n');
    }
    return true;
}

// Text in UTF-16, straight into a string sized for all of it.
class TextOut {
  public:
    explicit TextOut(qsizetype room) : text_(room, Qt::Uninitialized) { out_ = text_.data(); }
    bool Append(QStringView s) {
        std::copy(s.begin(), s.end(), out_);
        out_ += s.size();
        return true;
    }
    void Put(char16_t c) { *out_++ = QChar(c); }
    QString Take() {
        text_.truncate(out_ - text_.constData());
        return std::move(text_);
    }

  private:
    QString text_;
    QChar* out_ = nullptr;
};

// The Windows-1252 byte of c, or -1.
inline int ByteOf(char16_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
        return c;
    }
    return platform::Windows1252Byte(c);
}

// Writes cell at out in Windows-1252 and returns the end, or nullptr for a
// character without a byte. With quoting, a cell holding ";" or a double
// quote is written again, quoted: one pass over the usual cell, which holds
// neither, does the test and the copy together.
char* PutCell1252(char* out, QStringView cell, bool quoting) {
    char* const start = out;
    for (const QChar ch : cell) {
        const char16_t c = ch.unicode();
        if (quoting && (c == kSemicolon || c == kQuote)) {
            out = start;
            *out++ = '"';
            for (const QChar q : cell) {
                const int b = ByteOf(q.unicode());
                if (b < 0) {
                    return nullptr;
                }
                if (b == '"') {
                    *out++ = '"';
                }
                *out++ = static_cast<char>(b);
            }
            *out++ = '"';
            return out;
        }
        const int b = ByteOf(c);
        if (b < 0) {
            return nullptr;
        }
        *out++ = static_cast<char>(b);
    }
    return out;
}

// Writes a row's text (see ProtocolStore::RowText) at out as ASCII with each
// null as sep and returns the end, or nullptr when a character is beyond
// ASCII, with quoting a ";" or a double quote, or when a cell holds a null
// of its own (a file may give one). Nothing is tested per
// character but what the whole row gives, so most rows of a large protocol
// are written eight characters at a time.
char* PutPlainRow(char* out, QStringView text, char sep, bool quoting) {
    const auto* in = reinterpret_cast<const char16_t*>(text.data());
    const qsizetype n = text.size();
    qsizetype i = 0;
    int nullBytes = 0;  // two for each null character
#if defined(__SSE2__)
    const __m128i beyond = _mm_set1_epi16(0x7F);
    const __m128i semicolon = _mm_set1_epi16(quoting ? kSemicolon : 0);
    const __m128i quote = _mm_set1_epi16(quoting ? kQuote : 0);
    const __m128i zero = _mm_setzero_si128();
    const __m128i separator = _mm_set1_epi16(static_cast<short>(sep));
    for (; i + 8 <= n; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        // Beyond ASCII: above 0x7F as a signed unit, or negative.
        __m128i bad = _mm_or_si128(_mm_cmpgt_epi16(v, beyond), _mm_cmplt_epi16(v, zero));
        if (quoting) {
            bad = _mm_or_si128(
                bad, _mm_or_si128(_mm_cmpeq_epi16(v, semicolon), _mm_cmpeq_epi16(v, quote)));
        }
        if (_mm_movemask_epi8(bad) != 0) {
            return nullptr;
        }
        const __m128i nulls = _mm_cmpeq_epi16(v, zero);
        for (auto m = static_cast<unsigned>(_mm_movemask_epi8(nulls)); m != 0; m &= m - 1) {
            ++nullBytes;  // a row has few nulls: counted one by one
        }
        const __m128i text8 =
            _mm_or_si128(_mm_andnot_si128(nulls, v), _mm_and_si128(nulls, separator));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(text8, text8));
    }
#endif
    for (; i < n; ++i) {
        const char16_t c = in[i];
        if (c >= 0x80 || (quoting && (c == kSemicolon || c == kQuote))) {
            return nullptr;
        }
        nullBytes += c == 0 ? 2 : 0;
        out[i] = c == 0 ? sep : static_cast<char>(c);
    }
    // The two nulls between the three cells, and no other.
    return nullBytes == 4 ? out + n : nullptr;
}

// The whole file in Windows-1252, or an empty array when a character has no
// byte there. Straight into one buffer sized for the longest form.
QByteArray Windows1252Text(const ProtocolStore& store, ProtocolFormat format) {
    const bool semicolon = format == ProtocolFormat::Semicolon;
    QByteArray bytes(TextRoom(store, semicolon), Qt::Uninitialized);
    char* out = bytes.data();
    const int rows = store.RowCount();
    for (int r = 0; r < rows; ++r) {
        // A row of plain cells is its text with a separator for each null;
        // the tab format also needs every cell to hold something (an empty
        // one is written as a blank).
        const QStringView text = store.RowText(r);
        const bool whole = semicolon ? !text.isEmpty()
                                     : !store.CellView(0, r).isEmpty() &&
                                           !store.CellView(1, r).isEmpty() &&
                                           !store.CellView(2, r).isEmpty();
        if (char* end =
                whole ? PutPlainRow(out, text, semicolon ? ';' : '\t', semicolon) : nullptr) {
            out = end;
            if (!semicolon) {
                *out++ = '\t';
            }
            *out++ = '\r';
            *out++ = '\n';
            continue;
        }
        for (int c = 0; c < ProtocolStore::kColumns; ++c) {
            const QStringView cell = store.CellView(c, r);
            if (!semicolon && cell.isEmpty()) {
                *out++ = ' ';
            } else {
                out = PutCell1252(out, cell, semicolon);
                if (out == nullptr) {
                    return {};
                }
            }
            if (!semicolon) {
                *out++ = '\t';
            } else if (c + 1 < ProtocolStore::kColumns) {
                *out++ = ';';
            }
        }
        *out++ = '\r';
        *out++ = '\n';
    }
    bytes.truncate(out - bytes.constData());
    return bytes;
}

QString ProtocolText(const ProtocolStore& store, ProtocolFormat format) {
    TextOut out(TextRoom(store, format == ProtocolFormat::Semicolon));
    AppendProtocolText(store, format, out);
    return out.Take();
}

}  // namespace

QString ProtocolTabText(const ProtocolStore& store) {
    return ProtocolText(store, ProtocolFormat::Tab);
}

QString ProtocolSemicolonText(const ProtocolStore& store) {
    return ProtocolText(store, ProtocolFormat::Semicolon);
}

QByteArray ProtocolFileBytes(const ProtocolStore& store, ProtocolFormat format) {
    // Never empty when it fits: the header row alone has bytes.
    QByteArray bytes = Windows1252Text(store, format);
    if (!bytes.isEmpty() && !platform::ReadsAsUtf8(bytes)) {
        return bytes;
    }
    return QByteArray("\xEF\xBB\xBF") + ProtocolText(store, format).toUtf8();
}

QString ProtocolClipboardText(const ProtocolStore& store) {
    QString text(TextRoom(store, false), Qt::Uninitialized);
    QChar* out = text.data();
    for (int r = 0; r < store.RowCount(); ++r) {
        for (int c = 0; c < ProtocolStore::kColumns; ++c) {
            if (c > 0) {
                *out++ = QLatin1Char('\t');
            }
            // Copied and searched for ";" in one pass; quoted after the fact.
            const QStringView cell = store.CellView(c, r);
            QChar* const start = out;
            bool quote = false;
            for (const QChar ch : cell) {
                quote = quote || ch.unicode() == kSemicolon;
                *out++ = ch;
            }
            if (quote) {
                std::copy_backward(start, out, out + 1);
                *start = QLatin1Char('"');
                out += 1;
                *out++ = QLatin1Char('"');
            }
        }
        *out++ = QLatin1Char('\r');
        *out++ = QLatin1Char('\n');
    }
    text.truncate(out - text.constData());
    return text;
}
