// The window as it stands on the screen: run button faces, legible disabled
// buttons, the left column's width and the window's bounds.
#include "app/windowbounds.h"
#include "windowfixture.h"

#include <QScreen>

#include <cmath>
#include <map>

namespace {

// The window's pixels as the screen shows them.
QImage ScreenImage(QWidget& window) {
    // Pending paints are flushed first, so a button face changed by the last key press reaches the
    // grabbed image rather than its previous look.
    QApplication::processEvents();
    return window.screen()->grabWindow(window.winId()).toImage();
}

// The colour most pixels of the widget have on the screen.
QColor MostCommon(const QImage& screen, QWidget& window, QWidget& widget) {
    // The widget's origin is mapped into window coordinates, because the grabbed image covers the
    // window and is indexed the same way.
    const QRect area(widget.mapTo(&window, QPoint(0, 0)), widget.size());
    std::map<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            ++counts[screen.pixel(x, y)];
        }
    }
    // The map is ordered by QRgb and max_element keeps the first of equal counts, so a tie goes to
    // the lowest RGB value.
    const auto best = std::max_element(counts.begin(), counts.end(),
                                       [](auto& a, auto& b) { return a.second < b.second; });
    return QColor::fromRgb(best->first);
}

// Relative luminance of an sRGB colour, each channel linearised first; for example, 128 gives
// about 0.216, so navy (0, 0, 128) comes to about 0.0156, black to 0 and white to 1.
double Luminance(const QColor& c) {
    auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

// Contrast of the caption against the face: the pixel that differs most from it.
double CaptionContrast(const QImage& screen, QWidget& window, QWidget& button) {
    const QColor face = MostCommon(screen, window, button);
    // The area is inset by 4 pixels on every side, so the button's edge lines do not count as
    // caption pixels.
    const QRect area(button.mapTo(&window, QPoint(4, 4)), button.size() - QSize(8, 8));
    // 1 is the ratio of a colour with itself, so a button whose every inner pixel matches the face
    // returns 1.
    double best = 1;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const double a = Luminance(face) + 0.05;
            const double b = Luminance(QColor::fromRgb(screen.pixel(x, y))) + 0.05;
            // The brighter luminance plus 0.05 is divided by the darker one; white text on a navy
            // face gives 1.05 / 0.0656, about 16, and black on navy about 1.31. The single most
            // different pixel decides the result.
            best = std::max(best, std::max(a, b) / std::min(a, b));
        }
    }
    return best;
}

TEST_F(WindowTest, RunButtonFacesShowTheirColoursOnTheScreen) {
    const QImage ready = ScreenImage(*form);
    EXPECT_EQ(MostCommon(ready, *form, *form->bSTART), QColor(0, 128, 0));

    Key(Qt::Key_F5);  // Lapping: LAP navy, RESET black
    const QImage lapping = ScreenImage(*form);
    EXPECT_EQ(MostCommon(lapping, *form, *form->bLAP), QColor(0, 0, 128));
    EXPECT_EQ(MostCommon(lapping, *form, *form->bRESET), QColor(0, 0, 0));

    // One LAP for each configured lap, each a second of fake ticks after the last, leaves the run
    // in FinalLeg, where STOP is the button to check.
    for (int lap = 0; lap < form->Settings.Laps; ++lap) {
        ticks.Advance(1000);
        Key(Qt::Key_F4);
    }
    ASSERT_EQ(form->Run().State(), RunState::FinalLeg);
    EXPECT_EQ(MostCommon(ScreenImage(*form), *form, *form->bSTOP), QColor(255, 0, 0));
}

TEST_F(WindowTest, DisabledRunButtonsStayLegible) {
    const QImage ready = ScreenImage(*form);
    for (TColorButton* button : {form->bLAP, form->bSTOP, form->bRESET}) {
        SCOPED_TRACE(button->objectName().toStdString());
        // In the Ready state only START is enabled, so all three of these are checked while
        // disabled.
        ASSERT_FALSE(button->isEnabled());
        // At least what large bold text needs to be read (WCAG: 3 to 1).
        EXPECT_GE(CaptionContrast(ready, *form, *button), 3.0);
    }
    // After F5, START's caption gets the same contrast check.
    Key(Qt::Key_F5);
    EXPECT_GE(CaptionContrast(ScreenImage(*form), *form, *form->bSTART), 3.0);
}

TEST_F(WindowTest, LeftColumnIs288PixelsInsideItsBorder) {
    // contentsRect excludes the frame, and the children's geometry is in the same panel
    // coordinates, so containment shows they stay off the border lines.
    const QRect inside = form->PanelLeft->contentsRect();
    EXPECT_EQ(inside.width(), 288);
    EXPECT_GT(form->PanelLeft->frameWidth(), 0);
    // The time panels and the buttons' panel leave the border's lines free.
    for (QWidget* part : {static_cast<QWidget*>(form->PanelTimerOwner),
                          static_cast<QWidget*>(form->PanelButtons)}) {
        EXPECT_TRUE(inside.contains(part->geometry())) << part->objectName().toStdString();
    }
}

struct FitCase {
    const char* name;
    // These are signed 32-bit values, so the cases can pass the extremes as stored values.
    std::int32_t left, top, width, height;
    QRect expected;
};

class FitWindow : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitWindow, KeepsTheWindowOnTheScreen) {
    const QRect screen(0, 0, 1920, 1040);  // a desktop below a task bar
    const FitCase& c = GetParam();
    EXPECT_EQ(FitWindowBounds(c.left, c.top, c.width, c.height, screen, QSize(732, 300)),
              c.expected);
}

// In PartlyOffBottomRight, 1500 + 800 passes 1920, so left becomes 1120, and 900 + 600 passes
// 1040, so top becomes 440. HugeHeight is cut to 1040 and moved to top 0. Sizes below 732 by 300,
// even negative ones, are raised to that minimum.
INSTANTIATE_TEST_SUITE_P(
    Bounds, FitWindow,
    ::testing::Values(
        FitCase{"DesignValues", 298, 374, 732, 549, {298, 374, 732, 549}},
        FitCase{"HugeHeight", 298, 374, 732, 0x7FFFFFFF, {298, 0, 732, 1040}},
        FitCase{
            "HugeEverything", 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, {0, 0, 1920, 1040}},
        FitCase{"OffTheLeftTop", -5000, -20, 800, 600, {0, 0, 800, 600}},
        FitCase{"PartlyOffBottomRight", 1500, 900, 800, 600, {1120, 440, 800, 600}},
        FitCase{"BelowTheMinimum", 10, 10, 0, -4, {10, 10, 732, 300}},
        FitCase{"NegativeMost", INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, {0, 0, 732, 300}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FitWindowBounds, AScreenSmallerThanTheMinimumKeepsTheMinimumAtItsCorner) {
    // The 640-pixel-wide screen is narrower than the minimum width, so the width stays 732 from
    // the screen's corner while the height is cut to 480.
    EXPECT_EQ(FitWindowBounds(298, 374, 732, 549, QRect(100, 50, 640, 480), QSize(732, 300)),
              QRect(100, 50, 732, 480));
}

class WindowBoundsTest : public WindowTest {
  protected:
    // Build is left to each test, so values written to the fake registry are there when the window
    // reads them.
    void SetUp() override {}  // each test stores what it needs first
    void Store(const char* name, std::uint32_t value) {
        registry.OpenKey(QStringLiteral("\\Software\\pistavo"), true)
            ->WriteValue(QString::fromLatin1(name), platform::RegValue::Dword(value));
    }
    QRect Available() { return form->screen()->availableGeometry(); }
};

TEST_F(WindowBoundsTest, FirstStartOpensAtTheDesignPositionAsFarAsTheScreenAllows) {
    Build();
    // The expectation uses the same fitting with the real available area and the form's minimum
    // height, so it holds on any offscreen screen size.
    const QRect expected =
        FitWindowBounds(298, 374, 732, 549, Available(), QSize(732, form->minimumHeight()));
    EXPECT_EQ(form->frameGeometry(), expected);
    // frameGeometry includes the frame, so 732 by 549 is the window's outer size.
    EXPECT_EQ(form->frameGeometry().size(), QSize(732, 549)) << "outer design size";
}

TEST_F(WindowBoundsTest, AHandEditedHugeHeightIsClampedToTheScreen) {
    for (const char* name : {"Port", "Alg", "Left", "Top", "Width"}) {
        // Every value but Height is ordinary here, so only the height is out of range.
        Store(name, std::string_view(name) == "Width" ? 732 : 0);
    }
    Store("Height", 0x7FFFFFFF);
    Build();
    EXPECT_EQ(form->frameGeometry().height(), Available().height());
    EXPECT_TRUE(Available().contains(form->frameGeometry()));
    EXPECT_FALSE(ScreenImage(*form).isNull()) << "the window still paints";
}

}  // namespace
