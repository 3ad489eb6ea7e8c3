/*
 * Writes and replays the session journal: each change becomes one or more text lines, each framed
 * by a blank, a CRC-32 in eight lowercase hex digits and LF, and replay reads these lines back
 * into a fresh ProtocolStore. Writing goes from AppendJournalRecord through AppendRowLine or
 * AppendFieldsLine to AppendCell, and EndLine computes the checksum over the bytes from the
 * record's start. Reading goes from Replayer::Run through NextRecord and Unframe, then through
 * SplitFields, NumberField and CellFromField/DecodeCell for each kind letter. A header whose
 * record begins with '[' switches the whole replay to the JSON reader. Replay stops at the first
 * line that fails any check, so used and changes describe only the lines before it.
 */
#include "protocol/journalrecord.h"

#include "protocol/journaljson.h"

#include <array>
#include <climits>

namespace {

// Written as the second header field; Run accepts only the text "2" there, so changing this number
// without the reader makes every journal with the other number invalid.
constexpr int kVersion = 2;

// CRC-32 (the one of zip and PNG) eight bytes a step ("slicing by 8"):
// every record is checked at every start and written with every change.
using CrcTables = std::array<std::array<std::uint32_t, 256>, 8>;

// Row 0 is the usual byte-at-a-time table; row k gives the CRC contribution of a byte followed by
// k zero bytes, derived from row k-1 by one more byte step, which lets Crc32Of fold eight input
// bytes with eight lookups.
constexpr CrcTables MakeCrcTables() {
    CrcTables t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k) {
            // One bit of the reflected (least significant bit first) CRC-32 division.
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        }
        t[0][i] = c;
    }
    for (std::size_t i = 0; i < 256; ++i) {
        for (std::size_t k = 1; k < 8; ++k) {
            // One more zero byte shifted through: the previous row's value advanced by a single
            // table step.
            t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
        }
    }
    return t;
}
// Built at compile time, so there is no start-up cost and no initialisation order to watch.
constexpr CrcTables kCrc = MakeCrcTables();

// Starts from all ones and ends with a final inversion; the result equals the byte loop alone,
// only faster for long lines. A size of 0 gives 0.
std::uint32_t Crc32Of(const char* data, qsizetype size) {
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    std::uint32_t c = 0xFFFFFFFFu;
    for (; size >= 8; size -= 8, p += 8) {
        // The first four bytes, taken little-endian, are mixed into the running CRC; the last four
        // don't overlap it, so they index their tables directly.
        const std::uint32_t lo = c ^ (std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 |
                                      std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24);
        c = kCrc[7][lo & 0xFF] ^ kCrc[6][(lo >> 8) & 0xFF] ^ kCrc[5][(lo >> 16) & 0xFF] ^
            kCrc[4][lo >> 24] ^ kCrc[3][p[4]] ^ kCrc[2][p[5]] ^ kCrc[1][p[6]] ^ kCrc[0][p[7]];
    }
    // The 0 to 7 bytes left over go one at a time.
    for (; size > 0; --size, ++p) {
        c = kCrc[0][(c ^ *p) & 0xFF] ^ (c >> 8);
    }
    return c ^ 0xFFFFFFFFu;
}

// ---- writing ----

// Ends the record that begins at out[start]: blank, checksum, LF.
void EndLine(QByteArray& out, qsizetype start) {
    // Lowercase digits only: Unframe reads them through HexDigit, which rejects uppercase.
    static constexpr char kHex[] = "0123456789abcdef";
    // The checksum covers only the record, from start to the current end, not the blank that
    // follows.
    const std::uint32_t crc = Crc32Of(out.constData() + start, out.size() - start);
    char tail[10];
    tail[0] = ' ';
    for (int k = 0; k < 8; ++k) {
        // k = 0 takes bits 28 to 31 and k = 7 bits 0 to 3, so a CRC of 0xABCD is written as
        // 0000abcd.
        tail[1 + k] = kHex[(crc >> (28 - 4 * k)) & 0xF];
    }
    tail[9] = '\n';
    out.append(tail, sizeof tail);
}

// A cell as UTF-8 with the escapes of the format.
void AppendCell(QByteArray& out, QStringView text) {
    // Grows out to the worst case up front and writes through a raw pointer, then cuts back to
    // what was written.
    const qsizetype start = out.size();
    out.resize(start + 6 * text.size());  // "\uXXXX" is the longest form of one unit
    char* o = out.data() + start;
    const char16_t* p = text.utf16();
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = p[i];
        // ASCII takes one byte; only the four characters used by the frame or by the escape itself
        // are escaped, so a cell never holds a raw TAB and SplitFields can cut at every TAB.
        if (u < 0x80) {
            switch (u) {
                case u'\\':
                    *o++ = '\\';
                    *o++ = '\\';
                    break;
                case u'\t':
                    *o++ = '\\';
                    *o++ = 't';
                    break;
                case u'\n':
                    *o++ = '\\';
                    *o++ = 'n';
                    break;
                case u'\r':
                    *o++ = '\\';
                    *o++ = 'r';
                    break;
                default:
                    *o++ = static_cast<char>(u);
            }
        } else if (u < 0x800) {
            *o++ = static_cast<char>(0xC0 | (u >> 6));
            *o++ = static_cast<char>(0x80 | (u & 0x3F));
        } else if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(p[i + 1])) {
            // A proper pair becomes one four-byte sequence, never two escapes; DecodeCell relies
            // on this when it rejects an escaped low surrogate right after a high one.
            const char32_t cp = QChar::surrogateToUcs4(u, p[i + 1]);
            // Skips the low half, which the pair has already consumed.
            ++i;
            *o++ = static_cast<char>(0xF0 | (cp >> 18));
            *o++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            *o++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            *o++ = static_cast<char>(0x80 | (cp & 0x3F));
        } else if (QChar::isSurrogate(u)) {
            // Not a character UTF-8 can carry: kept as its number.
            static constexpr char kHex[] = "0123456789abcdef";
            *o++ = '\\';
            *o++ = 'u';
            // Four lowercase hex digits, most significant first, the form DecodeCell reads back.
            for (int k = 0; k < 4; ++k) {
                *o++ = kHex[(u >> (12 - 4 * k)) & 0xF];
            }
        } else {
            *o++ = static_cast<char>(0xE0 | (u >> 12));
            *o++ = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            *o++ = static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    // Drops the unused rest of the worst-case size; o - out.constData() is the length written so
    // far.
    out.truncate(o - out.constData());
}

// Writes the kind, then a TAB before each of the ProtocolStore::kColumns cells, so the record has
// kColumns + 1 fields; cell(c) must give something that converts to QStringView for column c.
template <typename Cell>
void AppendRowLine(QByteArray& out, char kind, Cell&& cell) {
    const qsizetype start = out.size();
    out += kind;
    for (int c = 0; c < ProtocolStore::kColumns; ++c) {
        out += '\t';
        AppendCell(out, cell(c));
    }
    EndLine(out, start);
}

// A numeric record: the kind letter, then each number in decimal after a TAB; an empty list gives
// the letter alone, which is exactly what the C and S readers require.
void AppendFieldsLine(QByteArray& out, char kind, std::initializer_list<qint64> numbers) {
    const qsizetype start = out.size();
    out += kind;
    for (const qint64 n : numbers) {
        out += '\t';
        out += QByteArray::number(n);
    }
    EndLine(out, start);
}

// ---- reading ----

struct Span {
    const char* data = nullptr;
    qsizetype size = 0;
    // Compares the length first, so a field that only begins with text does not match; text must
    // be NUL-terminated.
    bool operator==(const char* text) const {
        return size == static_cast<qsizetype>(std::strlen(text)) &&
               std::memcmp(data, text, static_cast<std::size_t>(size)) == 0;
    }
};

// The fields of a record; false when there are not exactly `count`.
template <std::size_t N>
bool SplitFields(Span record, std::array<Span, N>& fields, std::size_t count) {
    // Count of fields stored so far.
    std::size_t n = 0;
    const char* p = record.data;
    const char* const end = record.data + record.size;
    for (;;) {
        const char* tab =
            static_cast<const char*>(std::memchr(p, '\t', static_cast<std::size_t>(end - p)));
        const char* fieldEnd = tab ? tab : end;
        // Another field after count have been stored means too many; the check comes before the
        // store, so fields needs room for only count entries.
        if (n == count) {
            return false;
        }
        fields[n++] = {p, fieldEnd - p};
        if (!tab) {
            // The last field runs to the end of the record; an empty record still gives one empty
            // field, so "" with count 1 succeeds.
            return n == count;
        }
        p = tab + 1;
    }
}

// Accepts 1 to 10 ASCII digits with no sign, which cannot overflow qint64, and the value must not
// exceed most. Example: "042" with most INT_MAX gives 42, while "" or "-1" give false and leave
// out unchanged.
bool NumberField(Span field, qint64 most, qint64& out) {
    if (field.size < 1 || field.size > 10) {
        return false;
    }
    qint64 n = 0;
    for (qsizetype i = 0; i < field.size; ++i) {
        const char c = field.data[i];
        if (c < '0' || c > '9') {
            return false;
        }
        n = n * 10 + (c - '0');
    }
    if (n > most) {
        return false;
    }
    out = n;
    return true;
}

// Lowercase a to f only, matching what EndLine and AppendCell write; -1 marks anything else.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// Decodes a cell written by AppendCell into out, which has room for
// field.size units; returns the end, or nullptr for anything the writer
// never gives (bad UTF-8, an unknown escape).
char16_t* DecodeCell(Span field, char16_t* out) {
    // Kept so that the unit just decoded can be looked at for the surrogate-pair check.
    const char16_t* const begin = out;
    const auto* p = reinterpret_cast<const unsigned char*>(field.data);
    const auto* const end = p + field.size;
    while (p < end) {
        const unsigned char b = *p;
        if (b == '\\') {
            // A backslash as the field's last byte has nothing to escape.
            if (end - p < 2) {
                return nullptr;
            }
            switch (p[1]) {
                case '\\':
                    *out++ = u'\\';
                    break;
                case 't':
                    *out++ = u'\t';
                    break;
                case 'n':
                    *out++ = u'\n';
                    break;
                case 'r':
                    *out++ = u'\r';
                    break;
                case 'u': {
                    // Needs room for the backslash, the u and four digits.
                    if (end - p < 6) {
                        return nullptr;
                    }
                    char16_t u = 0;
                    for (int k = 2; k < 6; ++k) {
                        const int d = HexDigit(static_cast<char>(p[k]));
                        if (d < 0) {
                            return nullptr;
                        }
                        u = static_cast<char16_t>((u << 4) | d);
                    }
                    // Only a lone surrogate is written so; one that pairs
                    // with the unit before it was never written by the
                    // encoder, which gives a pair as one UTF-8 sequence.
                    if (!QChar::isSurrogate(u) || (QChar::isLowSurrogate(u) && out > begin &&
                                                   QChar::isHighSurrogate(out[-1]))) {
                        return nullptr;
                    }
                    *out++ = u;
                    // Skips all six bytes and bypasses the two-byte advance after the switch.
                    p += 6;
                    continue;
                }
                default:
                    return nullptr;
            }
            p += 2;
        } else if (b < 0x80) {
            // The writer only ever emits these escaped, so a raw one inside a cell means damage.
            if (b == '\t' || b == '\n' || b == '\r') {
                return nullptr;
            }
            *out++ = b;
            ++p;
        } else {
            // Multi-byte UTF-8: the lead byte gives the number of continuation bytes, its payload
            // bits and the smallest code point that this length may carry.
            int extra = 0;
            char32_t cp = 0;
            char32_t least = 0;
            if ((b & 0xE0) == 0xC0) {
                extra = 1;
                cp = b & 0x1F;
                least = 0x80;
            } else if ((b & 0xF0) == 0xE0) {
                extra = 2;
                cp = b & 0x0F;
                least = 0x800;
            } else if ((b & 0xF8) == 0xF0) {
                extra = 3;
                cp = b & 0x07;
                least = 0x10000;
            } else {
                // A continuation byte in lead position, or a lead for five or more bytes.
                return nullptr;
            }
            // All continuation bytes must lie inside the field.
            if (end - p <= extra) {
                return nullptr;
            }
            for (int k = 1; k <= extra; ++k) {
                if ((p[k] & 0xC0) != 0x80) {
                    return nullptr;
                }
                cp = (cp << 6) | (p[k] & 0x3F);
            }
            // Rejects overlong forms (C0 80 decodes to 0, below 0x80), code points beyond Unicode
            // and encoded surrogates; AppendCell writes none of them.
            if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
                return nullptr;
            }
            // Above the BMP the code point comes back as the surrogate pair the four bytes were
            // made from.
            if (cp >= 0x10000) {
                *out++ = QChar::highSurrogate(cp);
                *out++ = QChar::lowSurrogate(cp);
            } else {
                *out++ = static_cast<char16_t>(cp);
            }
            p += extra + 1;
        }
    }
    return out;
}

// Allocates field.size units uninitialised, the most DecodeCell can write since no byte yields
// more than one unit, then truncates to what was decoded; on failure cell keeps its old value.
bool CellFromField(Span field, QString& cell) {
    // An empty field gives a null QString without allocating.
    if (field.size == 0) {
        cell = QString();
        return true;
    }
    QString text(field.size, Qt::Uninitialized);
    auto* begin = reinterpret_cast<char16_t*>(text.data());
    char16_t* end = DecodeCell(field, begin);
    if (!end) {
        return false;
    }
    text.truncate(end - begin);
    cell = std::move(text);
    return true;
}

// The record of one line without its frame; false for a torn or damaged line.
bool Unframe(const char* line, qsizetype size, Span& record) {
    // The frame takes 9 bytes, the blank and eight digits; the record before it may be empty.
    if (size < 9 || line[size - 9] != ' ') {
        return false;
    }
    std::uint32_t crc = 0;
    // Reads the eight digits most significant first, rejecting anything that isn't lowercase hex.
    for (qsizetype k = size - 8; k < size; ++k) {
        const int d = HexDigit(line[k]);
        if (d < 0) {
            return false;
        }
        crc = (crc << 4) | static_cast<std::uint32_t>(d);
    }
    // A torn or altered line fails here; the size passed in excludes the LF.
    if (crc != Crc32Of(line, size - 9)) {
        return false;
    }
    record = {line, size - 9};
    return true;
}

// ---- replay ----

class Replayer {
  public:
    // Holds only a reference, so bytes must outlive the Replayer; ReplayJournal runs it within the
    // same expression.
    explicit Replayer(const QByteArray& bytes) : bytes_(bytes) {}

    // The first line must be a header; each later loop turn replays one complete change, perhaps
    // spread over several lines, and changes and used advance only after that change succeeded.
    JournalReplay Run() {
        Span header;
        // An empty file, or a first line without LF or with a bad checksum: invalid and
        // incomplete.
        if (!NextRecord(header)) {
            replay_.complete = false;
            return std::move(replay_);
        }
        // A first-version header is a JSON array; every later line is then read by the JSON
        // reader.
        if (header.size > 0 && header.data[0] == '[') {
            replay_.valid = IsJsonJournalHeader(QByteArray::fromRawData(header.data, header.size));
            legacy_ = true;
        } else {
            std::array<Span, 3> fields;
            // Exactly three fields, J and the version; the third, the process id, is not checked.
            replay_.valid = SplitFields(header, fields, 3) && fields[0] == "J" && fields[1] == "2";
        }
        if (!replay_.valid) {
            return std::move(replay_);
        }
        // The header alone already counts as used bytes.
        replay_.used = pos_;
        for (;;) {
            // Stopping exactly at the end of the bytes is a complete replay.
            if (pos_ == bytes_.size()) {
                break;
            }
            const bool applied = legacy_ ? LegacyChange() : Change();
            if (!applied) {
                replay_.complete = false;
                break;
            }
            ++replay_.changes;
            replay_.used = pos_;
        }
        return std::move(replay_);
    }

  private:
    // The next line's record; false at a torn or damaged line or the end.
    bool NextRecord(Span& record) {
        if (pos_ >= bytes_.size()) {
            return false;
        }
        const char* start = bytes_.constData() + pos_;
        const auto* nl = static_cast<const char*>(
            std::memchr(start, '\n', static_cast<std::size_t>(bytes_.size() - pos_)));
        if (!nl) {
            return false;  // the last line was being written
        }
        // Moves past the LF even when the frame check then fails; Run stops in that case anyway.
        pos_ += nl - start + 1;
        return Unframe(start, nl - start, record);
    }

    // Notes every applied change in the saved state that HasUnsavedRows consults; returns true so
    // that each case can end with return Done(...).
    bool Done(const ProtocolChange& change) {
        replay_.saved.Note(change);
        return true;
    }
    // For changes that carry nothing beyond their kind.
    bool Done(ProtocolChange::Kind kind) {
        ProtocolChange change;
        change.kind = kind;
        return Done(change);
    }

    bool Change() {
        using Kind = ProtocolChange::Kind;
        Span record;
        std::array<Span, 4> fields;
        // An empty record has no kind letter to switch on.
        if (!NextRecord(record) || record.size == 0) {
            return false;
        }
        qint64 a = 0;
        qint64 b = 0;
        // The first byte picks the kind; each case then checks the whole record, so "Dx" or "C\t1"
        // fails.
        switch (record.data[0]) {
            case 'A': {
                ProtocolRow row;
                if (!RowFields(record, row)) {
                    return false;
                }
                replay_.store.Append(row);
                return Done(Kind::Append);
            }
            case 'D':
                // Top and bottom of the rows to delete; a range the store refuses also ends the
                // replay.
                if (!SplitFields(record, fields, 3) || !(fields[0] == "D") ||
                    !NumberField(fields[1], INT_MAX, a) || !NumberField(fields[2], INT_MAX, b) ||
                    !replay_.store.DeleteRows(static_cast<int>(a), static_cast<int>(b))) {
                    return false;
                }
                return Done(Kind::Delete);
            case 'C':
                // C and S records carry no fields.
                if (record.size != 1) {
                    return false;
                }
                replay_.store.Clear();
                return Done(Kind::Clear);
            case 'S':
                if (record.size != 1) {
                    return false;
                }
                // Changes nothing in the store; only the saved state notes the save.
                return Done(Kind::Saved);
            case 'R': {
                // The R line gives the row count, and exactly that many r lines must follow.
                // Example: R\t2 then two r lines; a torn second line fails the change and the
                // store keeps its old rows.
                if (!SplitFields(record, fields, 2) || !(fields[0] == "R") ||
                    !NumberField(fields[1], INT_MAX, a)) {
                    return false;
                }
                // Rows go straight into the store's own form; a count the
                // lines do not hold reserves no more than a modest block.
                ProtocolStore::PackedRows rows;
                rows.reserve(static_cast<std::size_t>(std::min<qint64>(a, 1 << 16)));
                for (qint64 r = 0; r < a; ++r) {
                    if (!NextRecord(record) || !PackedRowFields(record, rows)) {
                        return false;
                    }
                }
                // The store hands back the rows it replaced, which are passed on to FreeRows.
                ProtocolStore::FreeRows(replay_.store.ReplaceDataRows(std::move(rows)));
                return Done(Kind::Replace);
            }
            case 'I': {
                // Insert position, then the number of r lines that follow.
                if (!SplitFields(record, fields, 3) || !(fields[0] == "I") ||
                    !NumberField(fields[1], INT_MAX, a) || !NumberField(fields[2], INT_MAX, b)) {
                    return false;
                }
                std::vector<ProtocolRow> rows;
                // The same cap on the reserve as for R, against a count that the lines don't hold.
                rows.reserve(static_cast<std::size_t>(std::min<qint64>(b, 1 << 16)));
                for (qint64 r = 0; r < b; ++r) {
                    ProtocolRow row;
                    if (!NextRecord(record) || !RowFields(record, row, 'r')) {
                        return false;
                    }
                    rows.push_back(std::move(row));
                }
                // Rows go in only once all were read; a position the store refuses fails the
                // change.
                if (!replay_.store.InsertRows(static_cast<int>(a), std::move(rows))) {
                    return false;
                }
                return Done(Kind::Insert);
            }
            default:
                return false;
        }
    }

    // Needs exactly four fields whose first is the single letter kind, A for an appended row and r
    // for a row of an Insert; cells fill row in column order and a cell that fails to decode fails
    // the row.
    static bool RowFields(Span record, ProtocolRow& row, char kind = 'A') {
        std::array<Span, 4> fields;
        if (!SplitFields(record, fields, 4) || fields[0].size != 1 || fields[0].data[0] != kind) {
            return false;
        }
        for (std::size_t c = 0; c < row.size(); ++c) {
            if (!CellFromField(fields[c + 1], row[c])) {
                return false;
            }
        }
        return true;
    }

    // Decodes an r line straight into packed storage: AddRow gets the sum of the three field sizes
    // as room, enough because a cell never decodes to more units than it has bytes, and calls back
    // once per column with where to write.
    static bool PackedRowFields(Span record, ProtocolStore::PackedRows& rows) {
        std::array<Span, 4> fields;
        if (!SplitFields(record, fields, 4) || !(fields[0] == "r")) {
            return false;
        }
        bool ok = true;
        rows.AddRow(fields[1].size + fields[2].size + fields[3].size, [&](int col, QChar* out) {
            // After a failed column the remaining ones are skipped and left empty.
            if (!ok) {
                return out;
            }
            auto* begin = reinterpret_cast<char16_t*>(out);
            char16_t* end = DecodeCell(fields[static_cast<std::size_t>(col) + 1], begin);
            // Nothing is kept for the failed column, and ok reports the failure after AddRow
            // returns.
            if (!end) {
                ok = false;
                return out;
            }
            return reinterpret_cast<QChar*>(end);
        });
        return ok;
    }

    // The JSON reader parses the record and ApplyProtocolChange applies it to the store; any step
    // that fails ends replay as a damaged line would.
    bool LegacyChange() {
        Span line;
        ProtocolChange change;
        if (!NextRecord(line) ||
            !JsonJournalChange(QByteArray::fromRawData(line.data, line.size), change) ||
            !ApplyProtocolChange(replay_.store, change)) {
            return false;
        }
        return Done(change);
    }

    const QByteArray& bytes_;
    // Offset of the next unread line; it only ever lands just after an LF.
    qsizetype pos_ = 0;
    // Set from the header, it picks the reader for every change that follows.
    bool legacy_ = false;
    JournalReplay replay_;
};

}  // namespace

// The same CRC-32 the frames carry, over the whole array.
std::uint32_t Crc32(const QByteArray& bytes) {
    return Crc32Of(bytes.constData(), bytes.size());
}

// The header record: J, the version and pid, framed like every other line.
QByteArray JournalHeaderRecord(qint64 pid) {
    QByteArray out;
    AppendFieldsLine(out, 'J', {kVersion, pid});
    return out;
}

// With a source store, its row count minus one, since row 0 is not journalled; otherwise the
// number of listed rows. Example: a source of 101 rows gives 100.
std::size_t JournalRowCount(const ProtocolChange& change) {
    if (change.source) {
        return static_cast<std::size_t>(change.source->RowCount() - 1);
    }
    return change.rows.size();
}

bool AppendJournalRecord(QByteArray& out, const ProtocolChange& change,
                         const std::function<bool(QByteArray& out)>& spill, qsizetype chunkBytes) {
    using Kind = ProtocolChange::Kind;
    // Writes count r lines from cellOf(r, c); after each one, when spill is set and out holds more
    // than chunkBytes, spill is to write out and empty it, and a failing spill stops at once with
    // false.
    const auto rowLines = [&](const auto& cellOf, std::size_t count) {
        for (std::size_t r = 0; r < count; ++r) {
            AppendRowLine(out, 'r', [&](int c) { return cellOf(r, c); });
            if (spill && out.size() > chunkBytes && !spill(out)) {
                return false;
            }
        }
        return true;
    };
    // The rows listed in the change itself, used for Insert and for Replace without a source.
    const auto listRows = [&] {
        return rowLines(
            [&](std::size_t r, int c) {
                return QStringView(change.rows[r][static_cast<std::size_t>(c)]);
            },
            change.rows.size());
    };
    switch (change.kind) {
        case Kind::Append: {
            // An Append without a row writes empty cells, keeping the field count the A reader
            // requires.
            static const ProtocolRow kEmpty;
            const ProtocolRow& row = change.rows.empty() ? kEmpty : change.rows.front();
            AppendRowLine(out, 'A', [&](int c) { return QStringView(row[c]); });
            return true;
        }
        case Kind::Delete:
            AppendFieldsLine(out, 'D', {change.top, change.bottom});
            return true;
        case Kind::Clear:
            AppendFieldsLine(out, 'C', {});
            return true;
        case Kind::Saved:
            AppendFieldsLine(out, 'S', {});
            return true;
        case Kind::Insert:
            // The count written is exactly the number of r lines that follow, which the reader
            // requires.
            AppendFieldsLine(out, 'I', {change.top, static_cast<qint64>(change.rows.size())});
            return listRows();
        case Kind::Replace:
            // The count line first, then the rows; only the row lines are followed by a spill
            // check.
            AppendFieldsLine(out, 'R', {static_cast<qint64>(JournalRowCount(change))});
            if (change.source) {
                const ProtocolStore& store = *change.source;
                // Journal row r is store row r + 1, matching the count JournalRowCount gives.
                return rowLines([&](std::size_t r,
                                    int c) { return store.CellView(c, static_cast<int>(r) + 1); },
                                JournalRowCount(change));
            }
            return listRows();
    }
    return true;
}

// Without spill, all lines are built in this one array.
QByteArray EncodeJournalRecord(const ProtocolChange& change) {
    QByteArray out;
    AppendJournalRecord(out, change);
    return out;
}

JournalReplay ReplayJournal(const QByteArray& bytes) {
    return Replayer(bytes).Run();
}
