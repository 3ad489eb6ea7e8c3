#include "platform/base/textcodec.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace platform;

TEST(TextCodec, Windows1252RoundTripOfEveryByte) {
    QByteArray all;
    for (int b = 0; b < 256; ++b) {
        all.append(static_cast<char>(b));
    }
    EXPECT_EQ(ToWindows1252(FromWindows1252(all)), all);
}

TEST(TextCodec, EncodesAsWindows1252WhenItFits) {
    const QString text = QStringLiteral("Müller \u20AC 5\u00A0");
    EXPECT_EQ(EncodeFileText(text), QByteArray("M\xFCller \x80 5\xA0"));
}

TEST(TextCodec, FallsBackToUtf8WithBomForOtherScripts) {
    const QString text = QStringLiteral("Dvořák");
    const QByteArray bytes = EncodeFileText(text);
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    EXPECT_EQ(DecodeFileText(bytes), text);
}

struct DecodeCase {
    const char* name;
    QByteArray bytes;
    QString text;
};

// Shown in test listings by its name rather than as raw bytes.
inline void PrintTo(const DecodeCase& c, std::ostream* os) {
    *os << c.name;
}

class DecodeFile : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeFile, ReadsTheRightEncoding) {
    EXPECT_EQ(DecodeFileText(GetParam().bytes), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeFile,
    ::testing::Values(
        DecodeCase{"Bom", QByteArray("\xEF\xBB\xBFJ\xC3\xBCrgen"), QStringLiteral("Jürgen")},
        DecodeCase{"Utf8WithoutBom", QByteArray("J\xC3\xBCrgen"), QStringLiteral("Jürgen")},
        DecodeCase{"Windows1252", QByteArray("J\xFCrgen"), QStringLiteral("Jürgen")},
        // Valid UTF-8, but of scripts our users do not write: Windows-1252.
        DecodeCase{"Windows1252FormingNKo", QByteArray("Strau\xDF\x92 Team"),
                   QStringLiteral("Strauß’ Team")},
        DecodeCase{"Windows1252FormingC1Control", QByteArray("\xC2\x80"),
                   QStringLiteral("\u00C2\u20AC")},
        DecodeCase{"Utf8Cyrillic", QByteArray("\xD0\x96"), QStringLiteral("\u00D0\u2013")},
        DecodeCase{"Utf8SymbolsAndEmoji", QByteArray("\xE2\x80\x9E\xE2\x82\xAC\xF0\x9F\x8F\x81"),
                   QStringLiteral("„€\U0001F3C1")},
        DecodeCase{"Ascii", QByteArray("Team Rot"), QStringLiteral("Team Rot")},
        // A lone lead byte at the end is not UTF-8: read as Windows-1252.
        DecodeCase{"TruncatedUtf8", QByteArray("ab\xC3"), QStringLiteral("ab\u00C3")},
        // An overlong encoding is not valid UTF-8 either.
        DecodeCase{"Overlong", QByteArray("\xC0\xAF"), QStringLiteral("\u00C0\u00AF")},
        // Only the first byte-order mark is the file's; the second is text.
        DecodeCase{"TwoBoms",
                   QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF"
                              "a"),
                   QStringLiteral("\uFEFFa")}),
    [](const auto& info) { return std::string(info.param.name); });

struct EncodeCase {
    const char* name;
    QString text;
    bool bom;  // written as UTF-8 with a byte-order mark rather than Windows-1252
};

inline void PrintTo(const EncodeCase& c, std::ostream* os) {
    *os << c.name;
}

class EncodeFile : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(EncodeFile, WrittenTextReadsBackAsTheSameText) {
    const QByteArray bytes = EncodeFileText(GetParam().text);
    EXPECT_EQ(bytes.startsWith("\xEF\xBB\xBF"), GetParam().bom);
    EXPECT_EQ(DecodeFileText(bytes), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EncodeFile,
    ::testing::Values(
        EncodeCase{"Windows1252", QStringLiteral("Müller \u20AC 5"), false},
        EncodeCase{"Ascii", QStringLiteral("Team Rot"), false},
        EncodeCase{"OtherScript", QStringLiteral("Dvořák"), true},
        // Windows-1252 bytes C3 B6 C3 9F would read as UTF-8 "öß".
        EncodeCase{"Windows1252BytesFormingUtf8", QStringLiteral("r\u00C3\u00B6\u00C3\u0178e"),
                   true},
        // Bytes EF BB BF would read as a byte-order mark and be dropped.
        EncodeCase{"Windows1252BytesFormingBom", QStringLiteral("\u00EF\u00BB\u00BF\u00FF"), true},
        // Bytes FF FE or FE FF would be read as UTF-16 where a reader takes it
        // by its mark (start lists, the settings file).
        EncodeCase{"Windows1252BytesFormingUtf16Mark", QStringLiteral("\u00FF\u00FE1 A"), true},
        EncodeCase{"Windows1252BytesFormingUtf16BigEndianMark", QStringLiteral("\u00FE\u00FF"),
                   true},
        EncodeCase{"Empty", QString(), false},
        EncodeCase{"LeadingZeroWidthNoBreakSpace", QStringLiteral("\uFEFFDvořák"), true}),
    [](const auto& info) { return std::string(info.param.name); });

class FileTextRoundTrip : public ::testing::TestWithParam<const char*> {};

// Whatever encoding the writer picks, the reader gets the same text back;
// Windows-1252 bytes that happen to form UTF-8 ("ß’" is DF 92) must not be
// written as Windows-1252.
TEST_P(FileTextRoundTrip, ReadsBackTheSameText) {
    const QString text = QString::fromUtf8(GetParam());
    EXPECT_EQ(DecodeFileText(EncodeFileText(text)), text);
}

INSTANTIATE_TEST_SUITE_P(Texts, FileTextRoundTrip,
                         ::testing::Values("Strauß’ Team", "Ã¼ber", "Müller €", "Dvořák", "plain",
                                           ""));
