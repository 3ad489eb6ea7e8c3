/*
 * Tests the seven-segment digit: the polygons from DigitSegments for one size, the DigitMask table
 * with its fallback, and the pixels, repaints and setters of a TDigit widget. The pixel test grabs
 * the widget and sorts each pixel by its distance to the polygons, so the painter and
 * DigitSegments are checked against each other. The setter tests use a shown widget and its
 * PaintCount to require exactly one immediate paint for a real change and none for an equal value.
 * The picture tests compare each grabbed state with PaintDigit drawing the widget's Look on a
 * fresh image.
 */
#include "display/digit.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <gtest/gtest.h>

#include <ostream>

#include <climits>
#include <cmath>
#include <functional>
#include <vector>

namespace {

// The window's digit: 45 x 89, thickness 5, separation 1.
TEST(DigitSegments, PolygonsOfTheWindowsDigit) {
    // Each bar is a hexagon two thicknesses wide with pointed ends. For example, the top bar has
    // its tips at x 6 and 38, symmetric about column 22 of the 45-wide digit. The middle bar is
    // centred on row 44, halfway down rows 0 to 88. The corner point is a triangle in the
    // bottom-right corner.
    const std::vector<std::vector<QPoint>> expected = {
        {{6, 5}, {11, 0}, {33, 0}, {38, 5}, {33, 10}, {11, 10}},       // top
        {{6, 44}, {11, 39}, {33, 39}, {38, 44}, {33, 49}, {11, 49}},   // middle
        {{6, 83}, {11, 78}, {33, 78}, {38, 83}, {33, 88}, {11, 88}},   // bottom
        {{0, 11}, {5, 6}, {10, 11}, {10, 38}, {5, 43}, {0, 38}},       // upper left
        {{34, 11}, {39, 6}, {44, 11}, {44, 38}, {39, 43}, {34, 38}},   // upper right
        {{0, 50}, {5, 45}, {10, 50}, {10, 77}, {5, 82}, {0, 77}},      // lower left
        {{34, 50}, {39, 45}, {44, 50}, {44, 77}, {39, 82}, {34, 77}},  // lower right
        {{44, 88}, {35, 88}, {44, 79}},                                // corner point
    };
    // The arguments are width, height, thickness and separation, matching the digit described
    // above.
    const auto segments = DigitSegments(45, 89, 5, 1);
    // The i-th polygon is compared with the i-th expected entry, so the order of the list above is
    // the order of the segment indices that the mask bits use later.
    for (int i = 0; i < kDigitSegmentCount; ++i) {
        EXPECT_EQ(segments[i], QPolygon(QList<QPoint>(expected[i].begin(), expected[i].end())))
            << "segment " << i;
    }
}

// Any value outside 0 to 9 falls back to the mask of 0, including INT_MIN, where a sign or abs
// trick would go wrong.
TEST(DigitMask, TableAndOutOfRange) {
    const std::uint8_t expected[] = {125, 80, 55, 87, 90, 79, 111, 81, 127, 95};
    for (int d = 0; d <= 9; ++d) {
        EXPECT_EQ(DigitMask(d), expected[d]) << d;
    }
    EXPECT_EQ(DigitMask(10), 125);
    EXPECT_EQ(DigitMask(-1), 125);
    EXPECT_EQ(DigitMask(INT_MIN), 125);
}

// Projects p onto the line through a and b and clamps t to [0,1], so the nearest point stays on
// the segment. A zero-length edge gives t = 0, which is the distance to a. For example, p (5,5)
// with a (0,0) and b (10,0) gives t = 0.5 and a distance of 5.
double DistanceToEdge(const QPointF& p, const QPointF& a, const QPointF& b) {
    const QPointF ab = b - a;
    const double len2 = QPointF::dotProduct(ab, ab);
    double t = len2 == 0 ? 0 : QPointF::dotProduct(p - a, ab) / len2;
    t = std::clamp(t, 0.0, 1.0);
    const QPointF d = p - (a + t * ab);
    return std::hypot(d.x(), d.y());
}

// Takes the minimum over every edge of the closed outline; the modulo joins the last vertex back
// to the first. An empty polygon returns the 1e9 start value.
double DistanceToOutline(const QPolygon& polygon, const QPoint& p) {
    double best = 1e9;
    for (int i = 0; i < polygon.size(); ++i) {
        best = std::min(best, DistanceToEdge(p, polygon[i], polygon[(i + 1) % polygon.size()]));
    }
    return best;
}

// Bit i of mask lights segment i in the order of the polygon list, so bit 7 is the corner point;
// separation is passed to both the widget and DigitSegments.
struct PixelCase {
    const char* name;
    std::uint8_t mask;
    int separation;
};

// Shown in test listings by its name rather than as raw bytes.
void PrintTo(const PixelCase& c, std::ostream* os) {
    *os << c.name;
}

class DigitPixels : public ::testing::TestWithParam<PixelCase> {};

// Every pixel of a grabbed 45 x 89 digit against the polygons: outline pixels
// in the background colour, pixels well inside a segment in its lit or unlit
// colour, pixels well away from every segment in the background colour.
// Pixels next to a slanted edge are left out: which side they fall on is the
// rasteriser's business.
TEST_P(DigitPixels, OutlinesInsidesAndBackground) {
    const PixelCase& c = GetParam();
    // Three colours that share no channel value, so a pixel in the wrong class can never pass by
    // accident.
    const QColor background(0, 0, 200);
    const QColor on(220, 0, 0);
    const QColor off(0, 90, 0);

    TDigit digit;
    digit.resize(45, 89);
    digit.SetThickness(5);
    digit.SetSeparation(c.separation);
    digit.SetColor(background);
    digit.SetColorOn(on);
    digit.SetColorOff(off);
    digit.SetValueBinary(c.mask);
    const QImage image = digit.grab().toImage();
    ASSERT_EQ(image.size(), QSize(45, 89));

    // Built with the same size, thickness and separation as the widget, so the classification
    // matches what was painted.
    const auto segments = DigitSegments(45, 89, 5, c.separation);
    std::array<int, kDigitSegmentCount> insideChecked{};
    int outlineChecked = 0;
    for (int y = 0; y < 89; ++y) {
        for (int x = 0; x < 45; ++x) {
            const QPoint p(x, y);
            const QColor actual = image.pixelColor(p);
            bool onOutline = false;
            int deepIn = -1;
            bool nearAny = false;
            for (int i = 0; i < kDigitSegmentCount; ++i) {
                const double d = DistanceToOutline(segments[i], p);
                // A pixel whose integer point lies on an edge of any polygon counts as outline,
                // and the widget must leave it in the background colour.
                onOutline = onOutline || d < 0.01;
                // Pixels inside a segment or within 1.5 px of its outline are close enough to be
                // doubtful; unless one is deep inside some segment, it is skipped.
                nearAny = nearAny || d < 1.5 || segments[i].containsPoint(p, Qt::OddEvenFill);
                // A pixel is deep when it is inside the polygon and at least 1.5 px from its
                // outline. If several segments qualify, the last index wins.
                if (d >= 1.5 && segments[i].containsPoint(p, Qt::OddEvenFill)) {
                    deepIn = i;
                }
            }
            if (onOutline) {
                ++outlineChecked;
                EXPECT_EQ(actual, background) << "outline pixel " << x << "," << y;
            } else if (deepIn >= 0) {
                ++insideChecked[deepIn];
                // The bit of the segment's own index picks lit or unlit. For example, mask 0xA5
                // lights segments 0, 2, 5 and 7.
                const QColor expected = (c.mask >> deepIn) & 1 ? on : off;
                EXPECT_EQ(actual, expected) << "segment " << deepIn << " at " << x << "," << y;
            } else if (!nearAny) {
                EXPECT_EQ(actual, background) << "background pixel " << x << "," << y;
            }
        }
    }
    // These lower bounds make sure the loop really exercised each class, so a geometry mismatch
    // that left every pixel unchecked cannot pass silently.
    EXPECT_GT(outlineChecked, 300);
    for (int i = 0; i < kDigitSegmentCount; ++i) {
        EXPECT_GT(insideChecked[i], 0) << "no inside pixel checked for segment " << i;
    }
    // The corner point's tip and the digit's last pixel belong to its outline.
    EXPECT_EQ(image.pixelColor(44, 88), background);
    // (42,86) is deep inside the corner triangle: it is 2 px from both straight edges and about
    // 3.5 px from the slanted edge x + y = 123.
    EXPECT_EQ(image.pixelColor(42, 86), (c.mask & 0x80) ? on : off);
}

// 0xA5 and 0x5A are complements, so each segment is lit in one case and dark in the other. 0xFF
// with separation 0 makes the polygons touch, and 0x00 checks the unlit colour everywhere.
INSTANTIATE_TEST_SUITE_P(Masks, DigitPixels,
                         ::testing::Values(PixelCase{"TopBottomLowerLeftPoint", 0xA5, 1},
                                           PixelCase{"MiddleUpperSidesLowerRight", 0x5A, 1},
                                           PixelCase{"EightWithPointTouchingSegments", 0xFF, 0},
                                           PixelCase{"AllDark", 0x00, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// A shown digit, so that a repaint really paints and can be counted.
class DigitSetters : public ::testing::Test {
  protected:
    // The digit is shown and events are processed, so its first paint is over before the baseline
    // is taken; later paints then come only from the setter under test.
    void SetUp() override {
        digit.resize(45, 89);
        digit.SetThickness(5);
        digit.show();
        QCoreApplication::processEvents();
        // Each overflow report must name this digit as sender.
        digit.OnOverflow = [this](TDigit& sender) {
            EXPECT_EQ(&sender, &digit);
            ++overflows;
        };
        paints = digit.PaintCount();
    }
    // Paints since the baseline; tests that change state before measuring reset paints themselves.
    int NewPaints() const { return digit.PaintCount() - paints; }

    TDigit digit;
    int paints = 0;
    int overflows = 0;
};

TEST_F(DigitSetters, ConstructorValues) {
    TDigit fresh;
    EXPECT_EQ(fresh.size(), QSize(16, 32));
    EXPECT_EQ(fresh.BorderStyle(), bsSingle);
    EXPECT_EQ(fresh.Color(), QColor(Qt::black));
    EXPECT_EQ(fresh.ColorOff(), QColor(Qt::black));
    EXPECT_EQ(fresh.ColorOn(), QColor(Qt::yellow));
    EXPECT_EQ(fresh.Value(), 0);
    // The mask of value 0, the same as DigitMask(0).
    EXPECT_EQ(fresh.ValueBinary(), 125);
    EXPECT_EQ(fresh.Thickness(), 2);
    EXPECT_EQ(fresh.Separation(), 1);
    EXPECT_TRUE(fresh.testAttribute(Qt::WA_OpaquePaintEvent));
}

// setSame writes the value the fixture digit already holds from its constructor defaults, and
// setOther writes a different one.
struct SetterCase {
    const char* name;
    std::function<void(TDigit&)> setSame;
    std::function<void(TDigit&)> setOther;
};

// Shown in test listings by its name rather than as raw bytes.
void PrintTo(const SetterCase& c, std::ostream* os) {
    *os << c.name;
}

class DigitRepaint : public DigitSetters, public ::testing::WithParamInterface<SetterCase> {};

// An equal value costs nothing; a different one paints once, before the
// setter returns.
TEST_P(DigitRepaint, OnlyOnChangeAndAtOnce) {
    // No processEvents between the setter and the check, so any paint must happen inside the
    // setter itself.
    GetParam().setSame(digit);
    EXPECT_EQ(NewPaints(), 0);
    GetParam().setOther(digit);
    EXPECT_EQ(NewPaints(), 1);
    EXPECT_EQ(overflows, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Properties, DigitRepaint,
    ::testing::Values(SetterCase{"Value", [](TDigit& d) { d.SetValue(0); },
                                 [](TDigit& d) { d.SetValue(7); }},
                      SetterCase{"ValueBinary", [](TDigit& d) { d.SetValueBinary(125); },
                                 [](TDigit& d) { d.SetValueBinary(128); }},
                      SetterCase{"ColorOn", [](TDigit& d) { d.SetColorOn(Qt::yellow); },
                                 [](TDigit& d) { d.SetColorOn(Qt::green); }},
                      SetterCase{"ColorOff", [](TDigit& d) { d.SetColorOff(Qt::black); },
                                 [](TDigit& d) { d.SetColorOff(Qt::darkGray); }},
                      SetterCase{"Color", [](TDigit& d) { d.SetColor(Qt::black); },
                                 [](TDigit& d) { d.SetColor(Qt::blue); }},
                      SetterCase{"BorderStyle", [](TDigit& d) { d.SetBorderStyle(bsSingle); },
                                 [](TDigit& d) { d.SetBorderStyle(bsNone); }}),
    [](const auto& info) { return std::string(info.param.name); });

class DigitOverflow : public DigitSetters, public ::testing::WithParamInterface<int> {};

// The value is set to 5 first so that the fall back to 0 is a real change and paints exactly once;
// the baseline is then taken again.
TEST_P(DigitOverflow, ShowsZeroAndReportsOnce) {
    digit.SetValue(5);
    paints = digit.PaintCount();
    digit.SetValue(GetParam());
    EXPECT_EQ(digit.Value(), 0);
    EXPECT_EQ(digit.ValueBinary(), 125);
    EXPECT_EQ(overflows, 1);
    EXPECT_EQ(NewPaints(), 1);
}

INSTANTIATE_TEST_SUITE_P(Values, DigitOverflow, ::testing::Values(12, -1, 10, INT_MIN, INT_MAX),
                         [](const auto& info) {
                             // Test names may not contain '-', and -INT_MIN overflows, so a
                             // negative p is named after -(p + 1). For example, -1 becomes Minus0
                             // and INT_MIN becomes Minus2147483647.
                             return info.param < 0 ? "Minus" + std::to_string(-(info.param + 1))
                                                   : std::to_string(info.param);
                         });

// SetValue with the value already stored changes nothing, so a mask written directly survives it.
// A different value writes DigitMask(8) = 127 over it, and each of the two changes paints once.
TEST_F(DigitSetters, WrittenMaskStaysUntilTheValueChanges) {
    digit.SetValueBinary(128);  // the corner point alone
    digit.SetValue(0);          // the value already stored
    EXPECT_EQ(digit.ValueBinary(), 128);
    digit.SetValue(8);
    EXPECT_EQ(digit.ValueBinary(), 127);  // the point goes out
    EXPECT_EQ(NewPaints(), 2);
}

struct ThicknessCase {
    const char* name;
    QSize size;
    int thickness;
    bool accepted;
};

// Shown in test listings by its name rather than as raw bytes.
void PrintTo(const ThicknessCase& c, std::ostream* os) {
    *os << c.name;
}

class DigitThickness : public ::testing::TestWithParam<ThicknessCase> {};

// Accepted thickness only marks the digit for the next paint pass.
TEST_P(DigitThickness, LimitedToHalfTheSmallerSide) {
    const ThicknessCase& c = GetParam();
    TDigit digit;
    digit.resize(c.size);
    digit.show();
    QCoreApplication::processEvents();
    const int before = digit.PaintCount();
    digit.SetThickness(c.thickness);
    EXPECT_EQ(digit.Thickness(), c.accepted ? c.thickness : 2);
    // Nothing is painted inside the setter; the paint, if any, comes only when events are
    // processed.
    EXPECT_EQ(digit.PaintCount(), before);
    QCoreApplication::processEvents();
    EXPECT_EQ(digit.PaintCount() > before, c.accepted);
}

INSTANTIATE_TEST_SUITE_P(Limits, DigitThickness,
                         ::testing::Values(ThicknessCase{"Wide23Ignored", {45, 89}, 23, false},
                                           ThicknessCase{"Wide22Accepted", {45, 89}, 22, true},
                                           ThicknessCase{"Small9Ignored", {16, 32}, 9, false},
                                           ThicknessCase{"Small8Accepted", {16, 32}, 8, true},
                                           ThicknessCase{"FlatHeightLimits", {60, 10}, 6, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A separation of 100 is kept even though it exceeds the digit; like thickness, it only schedules
// a paint.
TEST_F(DigitSetters, SeparationIsStoredUncheckedAndPaintedLater) {
    digit.SetSeparation(100);
    EXPECT_EQ(digit.Separation(), 100);
    EXPECT_EQ(NewPaints(), 0);
    QCoreApplication::processEvents();
    EXPECT_GT(NewPaints(), 0);
}

}  // namespace

namespace {

// Each step changes one property of the same digit, the way the panels do;
// after every step the painted digit must equal a fresh polygon drawing of
// its current state, so a picture kept from an earlier state would show.
struct LookStep {
    const char* name;
    std::function<void(TDigit&)> change;
};

// Four on-colours, each followed by ten values and three raw masks, then nine further single
// changes: 65 steps in all, each checked straight after the change.
TEST(DigitPictures, EqualTheDirectDrawingInEveryState) {
    const QColor background(0, 0, 0);
    const std::vector<QColor> colours = {QColor(255, 255, 0), QColor(64, 64, 64), QColor(0, 255, 0),
                                         QColor(10, 20, 30)};
    std::vector<LookStep> steps;
    for (const QColor& on : colours) {
        steps.push_back({"colour on", [on](TDigit& d) { d.SetColorOn(on); }});
        for (int value = 0; value <= 9; ++value) {
            steps.push_back({"value", [value](TDigit& d) { d.SetValue(value); }});
        }
        steps.push_back({"point only", [](TDigit& d) { d.SetValueBinary(128); }});
        steps.push_back({"all dark", [](TDigit& d) { d.SetValueBinary(0); }});
        steps.push_back({"all lit", [](TDigit& d) { d.SetValueBinary(255); }});
    }
    steps.push_back({"colour off", [](TDigit& d) { d.SetColorOff(QColor(90, 0, 0)); }});
    steps.push_back({"background", [](TDigit& d) { d.SetColor(QColor(0, 0, 120)); }});
    steps.push_back({"separation 0", [](TDigit& d) { d.SetSeparation(0); }});
    steps.push_back({"thickness 3", [](TDigit& d) { d.SetThickness(3); }});
    steps.push_back({"smaller", [](TDigit& d) { d.resize(16, 32); }});
    steps.push_back({"value 4", [](TDigit& d) { d.SetValue(4); }});
    steps.push_back({"back to 45 x 89", [](TDigit& d) { d.resize(45, 89); }});
    steps.push_back({"thickness 5", [](TDigit& d) { d.SetThickness(5); }});
    steps.push_back({"separation 1", [](TDigit& d) { d.SetSeparation(1); }});

    TDigit digit;
    digit.resize(45, 89);
    digit.SetThickness(5);
    digit.SetColor(background);
    int index = 0;
    for (const LookStep& step : steps) {
        step.change(digit);
        // Both images are RGB32, so QImage equality compares pixels without a format mismatch.
        const QImage painted = digit.grab().toImage().convertToFormat(QImage::Format_RGB32);
        QImage direct(digit.size(), QImage::Format_RGB32);
        // White is not among the test colours, so any pixel that PaintDigit leaves unpainted shows
        // up as a difference.
        direct.fill(Qt::white);
        {
            QPainter painter(&direct);
            // The painter is scoped so that it ends before direct is compared.
            PaintDigit(painter, digit.Look());
        }
        EXPECT_EQ(painted, direct) << "step " << index << ": " << step.name;
        ++index;
    }
}

// Two digits in different looks at once take their own pictures.
TEST(DigitPictures, NeighboursInOtherColoursKeepTheirOwn) {
    // (22,44) is the centre of the middle bar, which the value 8 lights. Each digit must show its
    // own on-colour there, not the other's.
    TDigit lit;
    TDigit dim;
    for (TDigit* d : {&lit, &dim}) {
        d->resize(45, 89);
        d->SetThickness(5);
        d->SetValue(8);
    }
    lit.SetColorOn(QColor(255, 255, 0));
    dim.SetColorOn(QColor(64, 64, 64));
    const QColor middle = QColor::fromRgb(dim.grab().toImage().pixel(22, 44));
    EXPECT_EQ(QColor::fromRgb(lit.grab().toImage().pixel(22, 44)), QColor(255, 255, 0));
    EXPECT_EQ(middle, QColor(64, 64, 64));
}

}  // namespace
