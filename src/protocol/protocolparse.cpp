#include "protocol/protocolparse.h"

#include "platform/base/textcodec.h"
#include "protocol/plainlines.h"

#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <utility>

namespace protocolparse {

namespace {

struct Span {
    const char* data = nullptr;
    qsizetype size = 0;
};

// Decodes cells in the encoding chosen for the whole file. A protocol repeats
// most of its short cells ("Start:", "-", distances, blanks): those are
// decoded once and shared, which saves most of the allocations of a load
// and of freeing the rows later.
class CellDecoder {
  public:
    explicit CellDecoder(bool utf8) : utf8_(utf8), cache_(kSlots) {}

    QString operator()(Span s) {
        if (s.size > kShort) {
            return Decode(s);
        }
        std::uint32_t hash = 2166136261u;  // FNV-1a
        for (qsizetype i = 0; i < s.size; ++i) {
            hash = (hash ^ static_cast<unsigned char>(s.data[i])) * 16777619u;
        }
        Slot& slot = cache_[hash % kSlots];
        if (slot.size != s.size ||
            std::memcmp(slot.bytes, s.data, static_cast<std::size_t>(s.size)) != 0) {
            std::memcpy(slot.bytes, s.data, static_cast<std::size_t>(s.size));
            slot.size = s.size;
            slot.text = Decode(s);
        }
        return slot.text;
    }

  private:
    static constexpr qsizetype kShort = 16;
    static constexpr std::size_t kSlots = 1024;
    struct Slot {
        char bytes[kShort];
        qsizetype size = -1;
        QString text;
    };

    QString Decode(Span s) const {
        if (utf8_) {
            // A cell of its own may start with U+FEFF; fromUtf8 would drop it
            // as if it were the file's byte-order mark.
            if (s.size >= 3 && std::memcmp(s.data, "\xEF\xBB\xBF", 3) == 0) {
                QStringDecoder utf8(QStringDecoder::Utf8,
                                    QStringConverter::Flag::ConvertInitialBom);
                return utf8(QByteArrayView(s.data, s.size));
            }
            return QString::fromUtf8(s.data, s.size);
        }
        return platform::FromWindows1252(QByteArray::fromRawData(s.data, s.size));
    }

    bool utf8_;
    std::vector<Slot> cache_;
};

// A ";" field at pos that is quoted the way the writer quotes: the quoted
// text holds ";" or a doubled quote, and the closing quote ends the field.
// Returns the position after the closing quote, or -1.
qsizetype WriterQuotedEnd(Span line, qsizetype pos) {
    const char* p = line.data;
    const qsizetype n = line.size;
    if (pos >= n || p[pos] != '"') {
        return -1;
    }
    bool special = false;
    for (qsizetype i = pos + 1; i < n; ++i) {
        if (p[i] == ';') {
            special = true;
        } else if (p[i] == '"') {
            if (i + 1 < n && p[i + 1] == '"') {
                special = true;
                ++i;
                continue;
            }
            const bool ends = i + 1 == n || p[i + 1] == ';';
            return ends && special ? i + 1 : -1;
        }
    }
    return -1;
}

// Removes the enclosing quotes and halves the doubled ones, into out.
void Unquote(Span quoted, QByteArray& out) {
    out.resize(0);  // keeps its room for the next quoted field
    for (qsizetype i = 1; i + 1 < quoted.size; ++i) {
        out.append(quoted.data[i]);
        if (quoted.data[i] == '"') {
            ++i;  // the second of a doubled quote
        }
    }
}

// The bytes of the three cells a line gives; a cell the line does not reach
// has no bytes. Quoted fields are unquoted into buffers kept for the next line.
struct LineCells {
    std::array<Span, 3> cells;
    std::array<QByteArray, 3> unquoted;
};

// The first c in [from, to), or null. The test before memchr also tells the
// compiler that the length is never negative.
const char* Find(const char* from, const char* to, char c) {
    return from < to
               ? static_cast<const char*>(std::memchr(from, c, static_cast<std::size_t>(to - from)))
               : nullptr;
}

void SplitLine(Span line, LineCells& out) {
    out.cells = {};
    if (line.size == 0) {
        return;
    }
    static constexpr char kBlank[] = " ";
    const char* p = line.data;
    const qsizetype n = line.size;
    const char sep = std::memchr(p, '\t', static_cast<std::size_t>(n)) ? '\t' : ';';
    const bool quotes = sep == ';' && std::memchr(p, '"', static_cast<std::size_t>(n));
    std::size_t col = 0;
    qsizetype i = 0;
    bool first = true;
    // Only the fields that are kept are looked at; the scan stops at the third.
    while (col < out.cells.size()) {
        const qsizetype quotedEnd = quotes ? WriterQuotedEnd(line, i) : -1;
        if (quotedEnd >= 0) {
            QByteArray& text = out.unquoted[col];
            Unquote(Span{p + i, quotedEnd - i}, text);
            out.cells[col++] = Span{text.constData(), text.size()};
            i = quotedEnd;
        } else {
            const char* hit = Find(p + i, p + n, sep);
            const qsizetype end = hit ? hit - p : n;
            // Empty fields come from runs of separators or a break at the end,
            // and count only as the first field (the line started with a break).
            if (end > i) {
                out.cells[col++] = Span{p + i, end - i};
            } else if (first) {
                out.cells[col++] = Span{kBlank, 1};
            }
            i = end;
        }
        first = false;
        if (i >= n) {
            break;
        }
        ++i;  // past the separator
        if (i >= n) {
            break;  // a break at the end opens no further field
        }
    }
}

ProtocolRow DecodeRow(const LineCells& line, CellDecoder& decode) {
    ProtocolRow row;
    for (std::size_t c = 0; c < row.size(); ++c) {
        if (line.cells[c].size > 0) {
            row[c] = decode(line.cells[c]);
        }
    }
    return row;
}

// One row per line at most: counted first, so that the rows are reserved
// once and never moved while they are read.
std::size_t CountLines(const char* data, qsizetype size) {
    std::size_t lines = 1;
    for (const char* p = data; (p = static_cast<const char*>(std::memchr(
                                    p, '\n', static_cast<std::size_t>(data + size - p))));
         ++p) {
        ++lines;
    }
    return lines;
}

// The rules for a line that no shortcut took, given without its LF (and
// the CR before it): every other CR is dropped, a last piece without LF is
// a line only when it holds something, a line starting with "." is left
// out, and a first line equal to the header is the grid's row 0 already.
class GeneralLines {
  public:
    enum Fate { Add, Skip, End };

    explicit GeneralLines(CellDecoder& decode) : decode_(decode), header_(ProtocolHeader()) {}

    // Add leaves the line's cells in Cells().
    Fate Take(Span line, bool hasCr, bool lf) {
        if (hasCr) {
            withoutCr_.resize(0);  // keeps its room for the next such line
            for (qsizetype k = 0; k < line.size; ++k) {
                if (line.data[k] != '\r') {
                    withoutCr_.append(line.data[k]);
                }
            }
            line = Span{withoutCr_.constData(), withoutCr_.size()};
        }
        if (!lf && line.size == 0) {
            return End;
        }
        const bool wasFirst = std::exchange(firstLine_, false);
        if (line.size > 0 && line.data[0] == '.') {
            return Skip;
        }
        SplitLine(line, cells_);
        // Saved files begin with the header; it is already the grid's row 0.
        if (wasFirst && DecodeRow(cells_, decode_) == header_) {
            return Skip;
        }
        return Add;
    }

    const LineCells& Cells() const { return cells_; }
    bool FirstLine() const { return firstLine_; }

  private:
    CellDecoder& decode_;
    const ProtocolRow header_;
    QByteArray withoutCr_;  // a line's bytes when it held a lone CR
    LineCells cells_;
    bool firstLine_ = true;
};

// Hands every row of bytes whose encoding is already decided to add, as the
// bytes of its cells, after counting the lines for reserve.
template <typename Reserve, typename Add>
void ParseLines(const char* data, qsizetype size, CellDecoder& decode, Reserve&& reserve,
                Add&& add) {
    reserve(CountLines(data, size));
    GeneralLines general(decode);
    qsizetype start = 0;
    while (start < size) {
        const void* lf = std::memchr(data + start, '\n', static_cast<std::size_t>(size - start));
        const qsizetype end = lf ? static_cast<const char*>(lf) - data : size;
        Span line{data + start, end - start};
        if (lf && line.size > 0 && line.data[line.size - 1] == '\r') {
            --line.size;
        }
        start = end + 1;
        const bool hasCr =
            line.size > 0 && std::memchr(line.data, '\r', static_cast<std::size_t>(line.size));
        const GeneralLines::Fate fate = general.Take(line, hasCr, lf != nullptr);
        if (fate == GeneralLines::End) {
            break;
        }
        if (fate == GeneralLines::Add) {
            add(general.Cells());
        }
    }
}

}  // namespace

std::vector<ProtocolRow> ParseRows(const char* data, qsizetype size, bool utf8) {
    std::vector<ProtocolRow> rows;
    CellDecoder decode(utf8);
    ParseLines(
        data, size, decode, [&rows](std::size_t lines) { rows.reserve(lines); },
        [&](const LineCells& cells) { rows.push_back(DecodeRow(cells, decode)); });
    return rows;
}

namespace {

// Windows-1252 byte by byte, as the platform decodes it.
const std::array<char16_t, 256>& Windows1252Table() {
    static const std::array<char16_t, 256> table = [] {
        QByteArray bytes(256, Qt::Uninitialized);
        for (int b = 0; b < 256; ++b) {
            bytes[b] = static_cast<char>(b);
        }
        const QString text = platform::FromWindows1252(bytes);
        std::array<char16_t, 256> out{};
        for (int b = 0; b < 256; ++b) {
            out[static_cast<std::size_t>(b)] = text.at(b).unicode();
        }
        return out;
    }();
    return table;
}

}  // namespace

// Cells decoded straight into the store's packed rows: no string of their
// own. A cell's UTF-16 never has more units than its UTF-8 bytes, so the
// bytes of a line are room enough in either encoding.
ProtocolStore::PackedRows ParsePackedRows(const char* data, qsizetype size, bool utf8,
                                          std::size_t lines) {
    ProtocolStore::PackedRows rows;
    rows.reserve(lines);
    CellDecoder decode(utf8);
    const std::array<char16_t, 256>& cp1252 = Windows1252Table();
    const std::array<char16_t, 256>& plain = utf8 ? kAscii : cp1252;
    // A line's cells as SplitLine gives them, decoded into a new row.
    const auto addSplit = [&](const LineCells& line) {
        const qsizetype room = line.cells[0].size + line.cells[1].size + line.cells[2].size;
        rows.AddRow(room, [&](int col, QChar* out) {
            const Span cell = line.cells[static_cast<std::size_t>(col)];
            const auto* bytes = reinterpret_cast<const unsigned char*>(cell.data);
            char16_t* dst = reinterpret_cast<char16_t*>(out);
            if (!utf8) {
                for (qsizetype k = 0; k < cell.size; ++k) {
                    dst[k] = cp1252[bytes[k]];
                }
                return out + cell.size;
            }
            unsigned char high = 0;
            for (qsizetype k = 0; k < cell.size; ++k) {
                high |= bytes[k];
                dst[k] = bytes[k];
            }
            if (high < 0x80) {
                return out + cell.size;
            }
            // Beyond ASCII: the decoder's own rules, then copied in.
            const QString text = decode(cell);
            std::copy(text.cbegin(), text.cend(), out);
            return out + text.size();
        });
    };
    GeneralLines general(decode);
    const auto* const begin = reinterpret_cast<const unsigned char*>(data);
    const auto* const end = begin + size;
    for (const unsigned char* p = begin; p < end;) {
#if defined(__SSE2__)
        // Most lines: read sixteen bytes at a time and, when plain ASCII,
        // written in one piece.
        LineBits bits;
        if (!general.FirstLine() && ScanLine(p, end, bits)) {
            qsizetype n = bits.length;
            if (n > 0 && (bits.cr >> (n - 1)) != 0) {
                --n;  // the CR of CR LF
                bits.cr &= ~(std::uint64_t{1} << n);
            }
            const bool tab = bits.tab != 0;
            if (bits.cr == 0 && (tab || bits.quote == 0) && (!utf8 || bits.high == 0)) {
                const unsigned char* const line = p;
                p += bits.length + 1;
                if (n > 0 && line[0] == '.') {
                    continue;
                }
                const char sep = tab ? '\t' : ';';
                if (bits.high == 0 &&
                    AddWholeRow(rows, line, n, tab ? bits.tab : bits.semicolon, sep)) {
                    continue;
                }
                FieldWriter field(line, n, static_cast<unsigned char>(sep), plain);
                rows.AddRow(n, [&field](int, QChar* out) { return field(out); });
                continue;
            }
        }
#endif
        const unsigned char* const start = p;
        unsigned seen = 0;
        qsizetype ending = 0;  // the bytes that end the line: LF or CR LF
        for (; p < end; ++p) {
            const unsigned c = kByteClass[*p];
            if ((c & kLineEnd) == 0) {
                seen |= c;
            } else if (c == kLineEnd) {
                ending = 1;
                break;
            } else if (p + 1 < end && p[1] == '\n') {
                ending = 2;
                break;
            } else {
                seen |= kHasCr;
            }
        }
        const bool lf = ending > 0;
        Span line{reinterpret_cast<const char*>(start), p - start};
        p += ending;
        // The common line: no CR to drop, no field that may be quoted, no
        // text that needs the decoder, not the first line (which may be the
        // header).
        const bool tab = (seen & kHasTab) != 0;
        const bool plainLine = !general.FirstLine() && (seen & kHasCr) == 0 &&
                               (tab || (seen & kHasQuote) == 0) &&
                               (!utf8 || (seen & kHasHigh) == 0);
        if (plainLine) {
            if (line.size > 0 && line.data[0] == '.') {
                continue;
            }
            FieldWriter field(start, line.size, tab ? '\t' : ';', plain);
            rows.AddRow(line.size, [&field](int, QChar* out) { return field(out); });
            continue;
        }
        const GeneralLines::Fate fate = general.Take(line, (seen & kHasCr) != 0, lf);
        if (fate == GeneralLines::End) {
            break;
        }
        if (fate == GeneralLines::Add) {
            addSplit(general.Cells());
        }
    }
    return rows;
}

ProtocolStore::PackedRows ParsePackedRows(const char* data, qsizetype size, bool utf8) {
    return ParsePackedRows(data, size, utf8, CountLines(data, size));
}

}  // namespace protocolparse

using namespace protocolparse;

std::vector<ProtocolRow> ParseProtocolBytes(const QByteArray& bytes) {
    return ParseFileBytes(bytes, ParseRows);
}

std::vector<ProtocolRow> ParseProtocolText(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    qsizetype size = utf8.size();
    if (const qsizetype eof = utf8.indexOf('\x1A'); eof >= 0) {
        size = eof;
    }
    return ParseRows(utf8.constData(), size, true);
}
