/*
 * Tests the TLed lamp: its four pixel maps (two shapes, lit or dark), how a grabbed lamp turns map
 * slots into colours over a coloured parent, and its setters. The fixture shows the lamp and
 * counts paints through PaintCount. OnChange records the linked label's text at the moment it
 * fires, which pins down the order of repaint, caption and callback. The caption tests cover
 * writing the label, skipping equal writes and forgetting a destroyed label; the click test sends
 * raw mouse events.
 */
#include "display/led.h"

#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPixmap>

#include <gtest/gtest.h>

#include <ostream>

#include <memory>

namespace {

struct MapCase {
    const char* name;
    TLedKind kind;
    TLedShape shape;
    bool lit;
    // Expected colour of map slot 4 for this kind; highlight is slot 5.
    QColor body;       // slot 4 of the kind
    QColor highlight;  // slot 5 of the kind
};

// Shown in test listings by its name rather than as raw bytes.
void PrintTo(const MapCase& c, std::ostream* os) {
    *os << c.name;
}

class LedPicture : public ::testing::TestWithParam<MapCase> {};

// The lamp drawn on a coloured parent, in a control larger than its picture:
// slot 0 and everything outside the top-left 16 x 16 show the parent.
TEST_P(LedPicture, PixelByPixelOverTheParent) {
    const MapCase& c = GetParam();
    const QColor parentColor(10, 20, 30);
    QWidget parent;
    parent.resize(24, 24);
    parent.setAutoFillBackground(true);
    QPalette palette = parent.palette();
    palette.setColor(QPalette::Window, parentColor);
    parent.setPalette(palette);
    TLed led(&parent);
    // The lamp is offset by 2 in a 24 x 24 parent, and at 20 x 20 it is larger than its 16 x 16
    // picture, so the uncovered strip must show the parent.
    led.setGeometry(2, 2, 20, 20);
    led.SetKind(c.kind);
    led.SetShape(c.shape);
    led.SetValue(c.lit);

    // Indexed by map slot: 0 is the parent, 1 and 6 are white, 2 is grey, 3 is black, and 4 and 5
    // depend on the kind.
    const QColor slotColors[] = {
        parentColor, QColor(255, 255, 255), QColor(128, 128, 128), QColor(0, 0, 0),
        c.body,      c.highlight,           QColor(255, 255, 255)};
    const QImage image = parent.grab().toImage();
    const TLedPixelMap& map = LedPixelMap(c.shape, c.lit);
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 20; ++x) {
            // Maps are indexed by row, then column; beyond kLedSize the pixel is treated as slot
            // 0.
            const int slot = x < kLedSize && y < kLedSize ? map[y][x] : 0;
            EXPECT_EQ(image.pixelColor(x + 2, y + 2), slotColors[slot]) << x << "," << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, LedPicture,
    ::testing::Values(
        MapCase{"RedCircleLit", lkRed, lsCircle, true, {255, 0, 0}, {255, 0, 255}},
        MapCase{"RedCircleDark", lkRed, lsCircle, false, {255, 0, 0}, {255, 0, 255}},
        MapCase{"GreenRectangleLit", lkGreen, lsRectangle, true, {0, 255, 0}, {255, 255, 0}},
        MapCase{"CyanRectangleDark", lkCyan, lsRectangle, false, {0, 128, 128}, {0, 255, 255}},
        MapCase{"BlueCircleLit", lkBlue, lsCircle, true, {0, 0, 255}, {0, 255, 255}},
        MapCase{"WhiteRectangleLit", lkWhite, lsRectangle, true, {128, 128, 128}, {192, 192, 192}},
        MapCase{"YellowCircleLit", lkYellow, lsCircle, true, {255, 255, 0}, {255, 255, 255}},
        MapCase{"MagentaCircleLit", lkMagenta, lsCircle, true, {255, 0, 255}, {255, 255, 255}}),
    [](const auto& info) { return std::string(info.param.name); });

// Landmarks of the four pictures: the rim, the reflection, the highlight and
// the shade, and the rows a rectangle leaves empty.
TEST(LedPixelMap, Landmarks) {
    const auto& circleDark = LedPixelMap(lsCircle, false);
    const auto& circleLit = LedPixelMap(lsCircle, true);
    const auto& rectDark = LedPixelMap(lsRectangle, false);
    const auto& rectLit = LedPixelMap(lsRectangle, true);
    EXPECT_EQ(circleDark[0][0], 0);
    EXPECT_EQ(circleDark[0][5], 2);
    EXPECT_EQ(circleDark[15][10], 1);
    EXPECT_EQ(circleDark[4][5], 4);  // faint reflection of the body colour
    EXPECT_EQ(circleDark[8][8], 3);
    EXPECT_EQ(circleLit[4][4], 6);  // highlight
    EXPECT_EQ(circleLit[4][3], 5);
    EXPECT_EQ(circleLit[8][8], 4);
    EXPECT_EQ(circleLit[12][12], 3);  // shade
    // Both rectangle pictures leave rows 0 to 2 and 13 to 15 empty.
    for (const auto* map : {&rectDark, &rectLit}) {
        for (int row : {0, 1, 2, 13, 14, 15}) {
            for (int x = 0; x < kLedSize; ++x) {
                EXPECT_EQ((*map)[row][x], 0) << row;
            }
        }
        EXPECT_EQ((*map)[3][15], 2);
        EXPECT_EQ((*map)[12][0], 2);
        EXPECT_EQ((*map)[12][15], 1);
    }
    EXPECT_EQ(rectDark[5][2], 4);
    EXPECT_EQ(rectLit[6][3], 6);
    EXPECT_EQ(rectLit[11][5], 3);
}

class LedFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        led.show();
        QCoreApplication::processEvents();
        led.OnChange = [this](TLed& sender) {
            EXPECT_EQ(&sender, &led);
            // The label text is recorded when OnChange fires, so the list shows whether the
            // caption was already rewritten by then.
            changes.push_back(label.text());  // the caption is already set
        };
        paints = led.PaintCount();
    }
    int NewPaints() const { return led.PaintCount() - paints; }

    // Declared before led, so the lamp is destroyed first and its linked label stays alive for its
    // whole life.
    QLabel label{QStringLiteral("design")};
    TLed led;
    int paints = 0;
    QStringList changes;
};

TEST_F(LedFixture, ConstructorValues) {
    TLed fresh;
    EXPECT_EQ(fresh.size(), QSize(16, 16));
    EXPECT_EQ(fresh.Kind(), lkRed);
    EXPECT_EQ(fresh.Shape(), lsCircle);
    EXPECT_FALSE(fresh.Value());
    EXPECT_EQ(fresh.LabelLinked(), nullptr);
}

TEST_F(LedFixture, KindAndShapeRepaintOnlyOnChange) {
    led.SetKind(lkRed);
    led.SetShape(lsCircle);
    EXPECT_EQ(NewPaints(), 0);
    led.SetKind(lkBlue);
    EXPECT_EQ(NewPaints(), 1);
    led.SetShape(lsRectangle);
    EXPECT_EQ(NewPaints(), 2);
}

TEST_F(LedFixture, ValueRepaintsThenCaptionThenOnChange) {
    led.SetLabelOnText(QStringLiteral("Frei"));
    led.SetLabelOffText(QStringLiteral("Gesperrt"));
    led.SetLabelLinked(&label);
    // Linking writes the caption for the current value at once, and a new lamp is dark.
    EXPECT_EQ(label.text(), QStringLiteral("Gesperrt"));  // set at once from Value

    led.SetValue(true);
    EXPECT_EQ(NewPaints(), 1);
    // Same value: no paint, no caption write and no OnChange. Two paints so far and two recorded
    // texts.
    led.SetValue(true);  // the same: no label, no OnChange
    led.SetValue(false);
    EXPECT_EQ(NewPaints(), 2);
    EXPECT_EQ(changes, QStringList({QStringLiteral("Frei"), QStringLiteral("Gesperrt")}));
}

TEST_F(LedFixture, CaptionTextsRewriteTheLabelWhicheverApplies) {
    led.SetLabelLinked(&label);
    EXPECT_EQ(label.text(), QString());  // dark, empty off text
    label.setText(QStringLiteral("by hand"));
    // The lamp is dark, so a new on text makes it rewrite the label with the off text, which is
    // still empty, and "by hand" is lost.
    led.SetLabelOnText(QStringLiteral("an"));  // dark: the off text is written
    EXPECT_EQ(label.text(), QString());
    led.SetLabelOffText(QStringLiteral("aus"));
    EXPECT_EQ(label.text(), QStringLiteral("aus"));
    label.setText(QStringLiteral("by hand"));
    // Neither an equal off text nor relinking the same label writes to the label, and no step here
    // fires OnChange.
    led.SetLabelOffText(QStringLiteral("aus"));  // equal text: untouched
    led.SetLabelLinked(&label);                  // same label: untouched
    EXPECT_EQ(label.text(), QStringLiteral("by hand"));
    EXPECT_TRUE(changes.isEmpty());
}

TEST_F(LedFixture, LabelDestroyedFirstIsForgotten) {
    auto other = std::make_unique<QLabel>();
    led.SetLabelLinked(other.get());
    // Destroying the label first must clear the link; the value change still fires OnChange once.
    other.reset();
    EXPECT_EQ(led.LabelLinked(), nullptr);
    led.SetValue(true);  // must not write to the dead label
    EXPECT_EQ(changes.size(), 1);
}

TEST_F(LedFixture, ClickIsAPressAndReleaseInside) {
    int clicks = 0;
    led.OnClick = [&clicks](TLed&) { ++clicks; };
    // A press holds the left button and a release holds none, as a real mouse would report them.
    const auto send = [this](QEvent::Type type, QPointF pos) {
        QMouseEvent event(type, pos, led.mapToGlobal(pos), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(&led, &event);
    };
    send(QEvent::MouseButtonPress, {8, 8});
    send(QEvent::MouseButtonRelease, {8, 8});
    EXPECT_EQ(clicks, 1);
    send(QEvent::MouseButtonPress, {8, 8});
    // (40,8) lies outside the 16 x 16 lamp, so this release cancels the click. The next release
    // has no matching press and must not count either.
    send(QEvent::MouseButtonRelease, {40, 8});  // dragged off the lamp
    send(QEvent::MouseButtonRelease, {8, 8});   // a release without a press
    EXPECT_EQ(clicks, 1);
}

}  // namespace
