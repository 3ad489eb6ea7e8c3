#include "platform/base/textcodec.h"

#include <QStringDecoder>

#include <array>

namespace platform {
namespace {

// Unicode for the bytes 0x80..0x9F; the other high bytes equal Latin-1.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

// Byte for one UTF-16 unit, or -1 when Windows-1252 has none.
int ByteOf(char16_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
        return c;
    }
    for (std::size_t i = 0; i < kHigh.size(); ++i) {
        if (kHigh[i] == c) {
            return static_cast<int>(0x80 + i);
        }
    }
    return -1;
}

// Characters beyond ASCII that a German-speaking user writes: Latin letters
// with their accents (also as combining marks), punctuation and symbols,
// emoji included. Windows-1252 text that happens to form valid UTF-8 almost
// always decodes to another script or to C1 controls: "Strauß’" (DF 92)
// reads as N'Ko.
bool WrittenByOurUsers(char32_t cp) {
    return (cp >= 0x00A0 && cp <= 0x036F)        // Latin-1 letters to combining accents
           || (cp >= 0x1E00 && cp <= 0x1EFF)     // Latin Extended Additional
           || (cp >= 0x2000 && cp <= 0x2BFF)     // punctuation, currency, arrows, symbols
           || (cp >= 0x2C60 && cp <= 0x2C7F)     // Latin Extended-C
           || (cp >= 0xA720 && cp <= 0xA7FF)     // Latin Extended-D
           || (cp >= 0xFB00 && cp <= 0xFB06)     // Latin ligatures
           || (cp >= 0xFE00 && cp <= 0xFE0F)     // variation selectors of symbols
           || (cp >= 0x1F000 && cp <= 0x1FAFF);  // emoji and pictographs
}

// Valid UTF-8 with at least one multi-byte sequence, all of them characters
// our users write (pure ASCII is left to Windows-1252, which reads it the
// same).
bool IsMultiByteUtf8(const QByteArray& bytes) {
    bool multi = false;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        const unsigned char c = p[i];
        int extra = 0;
        char32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + extra >= n) {  // sequence cut off at the end
            return false;
        }
        for (int k = 1; k <= extra; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) {
                return false;
            }
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        // Reject overlong forms, surrogates and values beyond Unicode.
        static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            return false;
        }
        if (!WrittenByOurUsers(cp)) {
            return false;
        }
        multi = true;
        i += extra + 1;
    }
    return multi;
}

}  // namespace

int Windows1252Byte(char16_t c) {
    return ByteOf(c);
}

bool FitsWindows1252(const QString& text) {
    for (const QChar ch : text) {
        if (ByteOf(ch.unicode()) < 0) {
            return false;
        }
    }
    return true;
}

QByteArray ToWindows1252(const QString& text) {
    QByteArray out;
    EncodeWindows1252(text, out, true);
    return out;
}

bool EncodeWindows1252(QStringView text, QByteArray& out, bool substitute) {
    const qsizetype start = out.size();
    out.resize(start + text.size());
    char* dst = out.data() + start;
    const char16_t* src = text.utf16();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = src[i];
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            dst[i] = static_cast<char>(c);
            continue;
        }
        const int b = ByteOf(c);
        if (b < 0 && !substitute) {
            out.truncate(start);
            return false;
        }
        dst[i] = static_cast<char>(b < 0 ? '?' : b);
    }
    return true;
}

QString FromWindows1252(const QByteArray& bytes) {
    QString out;
    out.resize(bytes.size());
    QChar* dst = out.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        dst[i] = (b >= 0x80 && b < 0xA0) ? QChar(kHigh[b - 0x80]) : QChar(b);
    }
    return out;
}

QByteArray EncodeFileText(const QString& text) {
    QByteArray bytes;
    // Windows-1252 bytes that happen to form UTF-8 would read back as other
    // text ("ß’" is DF 92, which reads as "ߒ"), so such a text goes as UTF-8.
    // Bytes that start like a byte-order mark, UTF-16's too ("ÿþ"), would be
    // read as another encoding.
    if (EncodeWindows1252(text, bytes, false) && !bytes.startsWith("\xEF\xBB\xBF") &&
        !bytes.startsWith("\xFF\xFE") && !bytes.startsWith("\xFE\xFF") && !IsMultiByteUtf8(bytes)) {
        return bytes;
    }
    bytes = QByteArray("\xEF\xBB\xBF");
    bytes += text.toUtf8();
    return bytes;
}

bool ReadsAsUtf8(const QByteArray& bytes) {
    return IsMultiByteUtf8(bytes);
}

QString DecodeFileText(const QByteArray& bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        // Only the one mark is dropped: a text of its own may start with U+FEFF.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::ConvertInitialBom);
        return utf8(QByteArrayView(bytes).sliced(3));
    }
    if (IsMultiByteUtf8(bytes)) {
        return QString::fromUtf8(bytes);
    }
    return FromWindows1252(bytes);
}

}  // namespace platform
