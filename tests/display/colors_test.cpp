/*
 * Checks that QColorFromTColor and TColorFromQColor convert both ways between a packed TColor,
 * which has red in the low byte and blue in the third, and a QColor. It also checks that the top
 * byte of a TColor is ignored when it is read.
 */
#include "display/colors.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct ColorCase {
    const char* name;
    TColor windows;
    QColor qt;
};

// Shown in test listings by its name rather than as raw bytes.
void PrintTo(const ColorCase& c, std::ostream* os) {
    *os << c.name;
}

class ColorConversion : public ::testing::TestWithParam<ColorCase> {};

TEST_P(ColorConversion, RedSitsInTheLowByte) {
    const ColorCase& c = GetParam();
    EXPECT_EQ(QColorFromTColor(c.windows), c.qt);
    EXPECT_EQ(TColorFromQColor(c.qt), c.windows);
}

// Mixed has a different byte in each position, so swapping any two channels would fail: 0x563412
// gives red 0x12, green 0x34 and blue 0x56.
INSTANTIATE_TEST_SUITE_P(Colors, ColorConversion,
                         ::testing::Values(ColorCase{"Red", 0x0000FF, QColor(255, 0, 0)},
                                           ColorCase{"Lime", 0x00FF00, QColor(0, 255, 0)},
                                           ColorCase{"Blue", 0xFF0000, QColor(0, 0, 255)},
                                           ColorCase{"Yellow", 0x00FFFF, QColor(255, 255, 0)},
                                           ColorCase{"Mixed", 0x563412, QColor(0x12, 0x34, 0x56)}),
                         [](const auto& info) { return std::string(info.param.name); });

// The set top byte must not reach any channel, so 0x80123456 reads as 0x123456 would.
TEST(ColorConversion, SystemColourMarkIsDropped) {
    EXPECT_EQ(QColorFromTColor(0x80123456), QColor(0x56, 0x34, 0x12));
}

}  // namespace
