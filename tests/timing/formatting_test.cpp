/*
 * Table-driven checks of the protocol text formatters. Each case holds a lambda that calls one
 * formatter with fixed arguments, and the exact string expected, so padding and spacing are
 * compared as well. Small builder functions fill the table. A separate test shows which texts
 * follow the separator passed in.
 */
#include "timing/formatting.h"

#include <gtest/gtest.h>

#include <ostream>

#include <functional>
#include <vector>

namespace {

struct FormatCase {
    const char* name;
    std::function<QString()> produce;
    QString expected;
};

// Shown in test listings by its name rather than as raw bytes.
inline void PrintTo(const FormatCase& c, std::ostream* os) {
    *os << c.name;
}

class Formatting : public ::testing::TestWithParam<FormatCase> {};

TEST_P(Formatting, GivesTheProtocolText) {
    EXPECT_EQ(GetParam().produce(), GetParam().expected);
}

const QChar kComma = QLatin1Char(',');

// The lambda captures by value because it runs later, when the parameterised test executes.
FormatCase Elapsed(const char* name, int ms, int acc, const char* text) {
    return {name, [=] { return ElapsedText(ms, acc); }, QString::fromLatin1(text)};
}
FormatCase Distance(const char* name, int len, int laps, int d, const char* text) {
    // The km format comes from ChooseKmFormat for the same length and laps, so each case checks
    // the pair together.
    return {name, [=] { return LapDistanceText(d, len, laps, ChooseKmFormat(len, laps), kComma); },
            QString::fromLatin1(text)};
}
FormatCase LapSpeed(const char* name, int s, const char* text) {
    return {name, [=] { return LapSpeedText(s, kComma); }, QString::fromLatin1(text)};
}
FormatCase StopSpeed(const char* name, int s, const char* text) {
    return {name, [=] { return StopSpeedText(s, kComma); }, QString::fromLatin1(text)};
}
FormatCase KmFormat(const char* name, int len, int laps, int n) {
    return {name, [=] { return QString::number(ChooseKmFormat(len, laps)); }, QString::number(n)};
}

// Elapsed times are cut, not rounded: 5079 ms at two places gives 5,07. Accuracies above 2 or
// below 0 act as 2. The seconds part is padded to three characters and never becomes minutes. Lap
// speeds keep one decimal, rounded half up, so 30150 gives 30,2. Stop speeds are right-aligned to
// six characters and drop trailing zeros, for example 30100 gives "  30,1". Wider values are not
// cut.
const std::vector<FormatCase> kCases{
    Elapsed("ElapsedHundredths", 5070, 2, "  5,07"),
    Elapsed("ElapsedTenthsCutNotRounded", 5070, 1, "  5,0"),
    Elapsed("ElapsedWholeSeconds", 5070, 0, "  5"),
    Elapsed("ElapsedNotReducedToMinutes", 125430, 2, "125,43"),
    Elapsed("ElapsedWiderThanThree", 1234567, 2, "1234,56"),
    Elapsed("ElapsedZero", 0, 2, "  0,00"),
    Elapsed("ElapsedAccAboveTwoActsAsTwo", 5079, 7, "  5,07"),
    Elapsed("ElapsedNegativeAccShowsHundredths", 5079, -1, "  5,07"),
    Elapsed("ElapsedMillisecondsCut", 9999, 2, "  9,99"),
    KmFormat("Km5000Laps4", 5000, 4, 0),
    KmFormat("Km3000Laps4", 3000, 4, 1),
    KmFormat("Km1100Laps1", 1100, 1, 2),
    KmFormat("Km1003Laps1", 1003, 1, 3),
    KmFormat("KmNegativeLapsActAsNone", 1000, -3, 0),
    Distance("MetresRounded", 100, 5, 167, "17 m"),
    Distance("HalfMetreRoundsUp", 5, 1, 25, "3 m"),
    Distance("ShortSectionsStayMetres", 2000, 4, 4000, "400 m"),
    Distance("KmOneDecimal", 3000, 4, 6000, "0,6 km"),
    Distance("KmTwoDecimals", 1100, 1, 5500, "0,55 km"),
    Distance("KmHalfUp", 1003, 1, 5015, "0,502 km"),
    Distance("KmWhole", 5000, 4, 10000, "1 km"),
    Distance("NegativeLapsDoNotDivideByZero", 5000, -1, 10000, "1 km"),
    LapSpeed("LapSpeed", 30060, "30,1"),
    LapSpeed("LapSpeedHalfUp", 30150, "30,2"),
    LapSpeed("LapSpeedTiny", 9, "0,0"),
    StopSpeed("StopWhole", 36000, "    36"),
    StopSpeed("StopTwoDecimals", 30060, " 30,06"),
    StopSpeed("StopTrailingZeroDropped", 30100, "  30,1"),
    StopSpeed("StopNoPadding", 1234560, "1234,56"),
    FormatCase{"TimeOfDayUnpaddedHour", [] { return TimeOfDayText(QTime(9, 5, 7)); }, "9:05.07"},
    {"TimeOfDayMidnight", [] { return TimeOfDayText(QTime(0, 0, 0)); }, "0:00.00"},
    {"TimeOfDayAfternoon", [] { return TimeOfDayText(QTime(14, 30, 0)); }, "14:30.00"},
    {"FileStampMinuteLast", [] { return FileStamp(QDateTime(QDate(2026, 3, 4), QTime(7, 8, 59))); },
     "2026-03-04-07-08"}};

INSTANTIATE_TEST_SUITE_P(Table, Formatting, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Only the distance and speed formatters take a separator argument; ElapsedText is called without
// one.
TEST(Formatting, DistanceAndSpeedUseTheRegionalSeparator) {
    EXPECT_EQ(LapSpeedText(30060, QLatin1Char('.')), "30.1");
    EXPECT_EQ(StopSpeedText(30060, QLatin1Char('.')), " 30.06");
    EXPECT_EQ(LapDistanceText(6000, 3000, 4, 1, QLatin1Char('.')), "0.6 km");
    // Times keep their comma whatever the region says.
    EXPECT_EQ(ElapsedText(5070, 2), "  5,07");
}

}  // namespace
