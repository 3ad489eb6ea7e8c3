#pragma once

// For the loader (protocolparse.cpp) alone: the lines most of a protocol
// file consists of, read without the general line rules, with the same
// result. Inline, since the loader calls them for every line.

#include "protocol/protocolstore.h"

#include <QChar>
#include <QtGlobal>

#include <array>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace protocolparse {

// What a line holds besides its text, found in one pass that also finds its
// end: lines with none of these (most of a file) are split and decoded in
// one more pass straight into the store's rows.
enum : unsigned char {
    kLineEnd = 1,  // LF, or CR: the end when LF follows it, else a lone CR
    kHasCr = 2,    // a lone CR
    kHasTab = 4,
    kHasQuote = 8,
    kHasHigh = 16,  // a byte beyond ASCII
};

inline constexpr std::array<unsigned char, 256> kByteClass = [] {
    std::array<unsigned char, 256> out{};
    for (int b = 0x80; b < 256; ++b) {
        out[static_cast<std::size_t>(b)] = kHasHigh;
    }
    out['\n'] = kLineEnd;
    out['\r'] = kLineEnd | kHasCr;
    out['\t'] = kHasTab;
    out['"'] = kHasQuote;
    return out;
}();

// ASCII byte by byte, for UTF-8 lines that hold nothing else.
inline constexpr std::array<char16_t, 256> kAscii = [] {
    std::array<char16_t, 256> out{};
    for (int b = 0; b < 256; ++b) {
        out[static_cast<std::size_t>(b)] = static_cast<char16_t>(b);
    }
    return out;
}();

// Writes the next kept field of a line without CR and without a quoted
// field, by the rules of SplitLine, decoding each byte through table:
// called once for each of the three cells in turn.
class FieldWriter {
  public:
    FieldWriter(const unsigned char* line, qsizetype size, unsigned char sep,
                const std::array<char16_t, 256>& table)
        : p_(line), n_(size), sep_(sep), table_(table), done_(size == 0) {}

    QChar* operator()(QChar* out) {
        auto* dst = reinterpret_cast<char16_t*>(out);
        while (!done_) {
            const qsizetype from = i_;
            qsizetype end = from;
            while (end < n_ && p_[end] != sep_) {
                dst[end - from] = table_[p_[end]];
                ++end;
            }
            const bool first = first_;
            first_ = false;
            i_ = end;
            if (i_ >= n_ || ++i_ >= n_) {
                done_ = true;  // a break at the end opens no further field
            }
            // Empty fields come from runs of separators or a break at the
            // end, and count only as the first field.
            if (end > from) {
                return out + (end - from);
            }
            if (first) {
                *dst = u' ';
                return out + 1;
            }
        }
        return out;
    }

  private:
    const unsigned char* p_;
    qsizetype n_;
    unsigned char sep_;
    const std::array<char16_t, 256>& table_;
    qsizetype i_ = 0;
    bool first_ = true;
    bool done_;
};

#if defined(__SSE2__)

// A line of at most 64 bytes, one bit a byte: its LF and the bytes the line
// rules care about, each only before the LF.
struct LineBits {
    qsizetype length = 0;  // up to the LF
    std::uint64_t cr = 0;
    std::uint64_t tab = 0;
    std::uint64_t semicolon = 0;
    std::uint64_t quote = 0;
    std::uint64_t high = 0;
};

// Reads the line at p sixteen bytes at a time. False when it is longer than
// 64 bytes or its LF is not in whole pieces of sixteen before end: such a
// line takes the byte-by-byte way.
inline bool ScanLine(const unsigned char* p, const unsigned char* end, LineBits& bits) {
    bits = {};
    std::uint64_t lf = 0;
    for (int k = 0; k < 4; ++k) {
        if (end - p < 16 * (k + 1)) {
            return false;
        }
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        const auto mask = [&](char c) {
            const int m = _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(c)));
            return static_cast<std::uint64_t>(static_cast<unsigned>(m)) << (16 * k);
        };
        lf |= mask('\n');
        bits.cr |= mask('\r');
        bits.tab |= mask('\t');
        bits.semicolon |= mask(';');
        bits.quote |= mask('"');
        bits.high |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(v)))
                     << (16 * k);
        if (lf != 0) {
            bits.length = __builtin_ctzll(lf);
            const std::uint64_t before = (std::uint64_t{1} << bits.length) - 1;
            bits.cr &= before;
            bits.tab &= before;
            bits.semicolon &= before;
            bits.quote &= before;
            bits.high &= before;
            return true;
        }
    }
    return false;
}

// Adds the ASCII line of n bytes at p as a row in one piece when its fields
// need none of SplitLine's rules but the plain split (no separator at the
// start, no empty field before the third): the row's text is then the line
// up to the third separator, each separator a null. seps marks the
// separators. False, adding nothing, for any other line.
inline bool AddWholeRow(ProtocolStore::PackedRows& rows, const unsigned char* p, qsizetype n,
                        std::uint64_t seps, char sep) {
    if (n == 0 || (seps & 1) != 0) {
        return false;
    }
    const std::uint64_t inside = ~std::uint64_t{0} >> (64 - n);
    // Separators at the end open no field: the fields lie before them.
    const int fieldsEnd = 64 - __builtin_clzll(~seps & inside);
    seps &= (std::uint64_t{1} << fieldsEnd) - 1;
    const auto next = [&](std::uint64_t& rest) {
        const qsizetype at = rest != 0 ? __builtin_ctzll(rest) : fieldsEnd;
        rest &= rest - 1;
        return at;
    };
    std::uint64_t rest = seps;
    const qsizetype s1 = next(rest);
    const qsizetype s2 = next(rest);
    const qsizetype s3 = next(rest);
    if ((s1 < fieldsEnd && s2 == s1 + 1) || (s2 < fieldsEnd && s3 == s2 + 1)) {
        return false;  // an empty field, which does not count
    }
    const qsizetype cut = s3;  // the end of the third cell: the rest is dropped
    rows.AddRowText(((cut + 15) & ~qsizetype{15}) + 3, [&](QChar* out) {
        auto* dst = reinterpret_cast<char16_t*>(out);
        const __m128i separator = _mm_set1_epi8(sep);
        const __m128i zero = _mm_setzero_si128();
        for (qsizetype k = 0; k < cut; k += 16) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
            v = _mm_andnot_si128(_mm_cmpeq_epi8(v, separator), v);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + k), _mm_unpacklo_epi8(v, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + k + 8), _mm_unpackhi_epi8(v, zero));
        }
        // The nulls after the last cell and of the cells the line does not
        // reach, and the one after the row.
        dst[cut] = dst[cut + 1] = dst[cut + 2] = 0;
        const std::uint32_t end0 = static_cast<std::uint32_t>(s1 < cut ? s1 : cut);
        const std::uint32_t end1 =
            static_cast<std::uint32_t>(s2 < cut ? s2 : (s1 < cut ? cut : cut + 1));
        const qsizetype nulls = (s1 < cut ? 1 : 0) + (s2 < cut ? 1 : 0);
        return ProtocolStore::PackedRows::RowEnds{end0, end1, cut + 2 - nulls};
    });
    return true;
}

#endif

}  // namespace protocolparse
