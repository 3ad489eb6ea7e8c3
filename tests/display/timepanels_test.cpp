/*
 * Checks the panels that TimePanels builds under a plain parent widget: where each named part
 * sits, its design defaults, how a value becomes five digits with dimmed leading zeros, which
 * parts repaint on a step, how display colours spread, and how the speed panel is shown or cut
 * off. Each fixture test builds a fresh TimePanels under a shown 288x480 parent and reaches parts
 * by object name, so the names listed here must match those TimePanels gives its children.
 * DatePanelText is tested on its own, without any widget.
 */
#include "display/timepanels.h"
#include "distinctcolours.h"

#include "display/colors.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <ostream>

#include <stdexcept>
#include <string>

namespace {

class PanelsFixture : public ::testing::Test {
  protected:
    // The parent is passed before panelLeft is sized or shown, so these tests see the geometry
    // that TimePanels lays out under a 288x480 parent.
    PanelsFixture() : panels(&panelLeft) {
        panelLeft.resize(288, 480);
        panelLeft.show();
        // Handles the events posted by show() before any test reads geometry or visibility.
        QCoreApplication::processEvents();
    }

    // findChild searches all descendants, so a digit two levels down is found as well as a direct
    // child.
    template <typename T>
    T& Find(const char* name) {
        T* child = panelLeft.findChild<T*>(QLatin1String(name));
        if (child == nullptr) {
            // Throwing turns a missing or misnamed part into a failed test that names it, rather
            // than dereferencing null.
            throw std::runtime_error(std::string("no control ") + name);
        }
        return *child;
    }

    QWidget panelLeft;
    // Declared after panelLeft, so it is built after its parent exists and destroyed before it.
    TimePanels panels;
};

// One named part, the object name of its parent (empty for panelLeft, which is never named), and
// the rectangle PlaceOf must return for it.
struct LayoutCase {
    const char* name;
    const char* parent;
    QRect geometry;
};

// Shown in test listings by its name rather than as raw bytes.
void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << c.name;
}

class PanelsLayout : public PanelsFixture, public ::testing::WithParamInterface<LayoutCase> {};

// Widgets and the digits and captions their panel paints, by name.
QRect PlaceOf(const QObject& part) {
    // Widgets report geometry relative to their parent; digits and captions are not widgets and
    // answer through their own Geometry().
    if (const auto* widget = qobject_cast<const QWidget*>(&part)) {
        return widget->geometry();
    }
    if (const auto* digit = qobject_cast<const PanelDigit*>(&part)) {
        return digit->Geometry();
    }
    if (const auto* caption = qobject_cast<const PanelCaption*>(&part)) {
        return caption->Geometry();
    }
    // Any other kind of object gets an empty rectangle, which fails against every case listed
    // below.
    return {};
}

TEST_P(PanelsLayout, NamedControlInPlace) {
    const LayoutCase& c = GetParam();
    const QObject& part = Find<QObject>(c.name);
    ASSERT_NE(part.parent(), nullptr);
    EXPECT_EQ(part.parent()->objectName(), QLatin1String(c.parent));
    EXPECT_EQ(PlaceOf(part), c.geometry);
}

// Digits are 45 wide at a 48 pixel step from x 8 (8, 56, 104), then two more at 184 and 232; the
// comma at 160, 25 wide, sits in that gap. The speed panel starts at y 124, two pixels below the
// 122 high timer panel.
INSTANTIATE_TEST_SUITE_P(
    Controls, PanelsLayout,
    ::testing::Values(LayoutCase{"PanelTimerOwner", "", {0, 0, 288, 248}},
                      LayoutCase{"PanelTimer", "PanelTimerOwner", {0, 0, 288, 122}},
                      LayoutCase{"PanelSpeed", "PanelTimerOwner", {0, 124, 288, 122}},
                      LayoutCase{"DigitTime0", "PanelTimer", {8, 3, 45, 89}},
                      LayoutCase{"DigitTime1", "PanelTimer", {56, 3, 45, 89}},
                      LayoutCase{"DigitTime2", "PanelTimer", {104, 3, 45, 89}},
                      LayoutCase{"DigitTime3", "PanelTimer", {184, 3, 45, 89}},
                      LayoutCase{"DigitTime4", "PanelTimer", {232, 3, 45, 89}},
                      LayoutCase{"LabelTimeComma", "PanelTimer", {160, 33, 25, 81}},
                      LayoutCase{"LabelTimeSeconds", "PanelTimer", {60, 98, 40, 22}},
                      LayoutCase{"LabelTimeHundredths", "PanelTimer", {214, 98, 33, 22}},
                      LayoutCase{"DigitSpeed0", "PanelSpeed", {8, 3, 45, 89}},
                      LayoutCase{"DigitSpeed1", "PanelSpeed", {56, 3, 45, 89}},
                      LayoutCase{"DigitSpeed2", "PanelSpeed", {104, 3, 45, 89}},
                      LayoutCase{"DigitSpeed3", "PanelSpeed", {184, 3, 45, 89}},
                      LayoutCase{"DigitSpeed4", "PanelSpeed", {232, 3, 45, 89}},
                      LayoutCase{"LabelSpeedComma", "PanelSpeed", {160, 33, 25, 81}},
                      LayoutCase{"LabelSpeed", "PanelSpeed", {55, 98, 48, 22}}),
    [](const auto& info) { return std::string(info.param.name); });

// Checks the defaults as constructed, before any colours are applied or values shown.
TEST_F(PanelsFixture, DesignDigitsAndCaptions) {
    for (DisplayPanel panel : {DisplayPanel::Time, DisplayPanel::Speed}) {
        for (int i = 0; i < 5; ++i) {
            const PanelDigit& digit = panels.Digit(panel, i);
            EXPECT_EQ(digit.Thickness(), 5);
            EXPECT_EQ(digit.Separation(), 1);
            EXPECT_EQ(digit.ValueBinary(), 125);
            EXPECT_EQ(digit.Color(), QColor(Qt::black));
            EXPECT_EQ(digit.ColorOff(), QColor(Qt::black));
        }
    }
    EXPECT_EQ(panels.Digit(DisplayPanel::Time, 0).ColorOn(), QColor(64, 64, 64));
    EXPECT_EQ(panels.Digit(DisplayPanel::Time, 2).ColorOn(), QColor(255, 255, 0));
    EXPECT_EQ(panels.Digit(DisplayPanel::Speed, 4).ColorOn(), QColor(0, 255, 0));
    // Digit() must hand out the very object that carries the name DigitSpeed0, not a copy.
    EXPECT_EQ(&panels.Digit(DisplayPanel::Speed, 0), &Find<PanelDigit>("DigitSpeed0"));

    // Drawn over the panel's background, not on a filled box of their own:
    // PanelPixels compares them with transparent labels.
    const PanelCaption& comma = Find<PanelCaption>("LabelTimeComma");
    EXPECT_EQ(comma.Text(), QStringLiteral(","));
    EXPECT_EQ(comma.Font().pixelSize(), 64);
    EXPECT_TRUE(comma.Font().bold());
    EXPECT_EQ(Find<PanelCaption>("LabelSpeedComma").Text(), QStringLiteral(","));
    EXPECT_EQ(Find<PanelCaption>("LabelTimeSeconds").Text(), QStringLiteral("Sek."));
    EXPECT_EQ(Find<PanelCaption>("LabelTimeHundredths").Text(), QStringLiteral("100"));
    const PanelCaption& kmh = Find<PanelCaption>("LabelSpeed");
    EXPECT_EQ(kmh.Text(), QStringLiteral("Km/h"));
    EXPECT_EQ(kmh.Font().pixelSize(), 19);
    EXPECT_TRUE(kmh.Alignment() & Qt::AlignHCenter);
}

struct ShowCase {
    const char* name;
    DisplayPanel panel;
    std::int32_t value;
    std::array<std::int32_t, 5> digits;
    bool firstLit;
    bool secondLit;
};

// Shown in test listings by its name rather than as raw bytes.
void PrintTo(const ShowCase& c, std::ostream* os) {
    *os << c.name;
}

class ShowOnPanel : public PanelsFixture, public ::testing::WithParamInterface<ShowCase> {};

TEST_P(ShowOnPanel, DigitsAndLeadingZeros) {
    const ShowCase& c = GetParam();
    const TSettings settings = DistinctColours();
    panels.ApplyDisplayColors(settings);
    panels.ShowOnPanel(c.panel, c.value);

    // Digits that are lit take the panel's colour (C2 for time, C3 for speed); leading zeros take
    // C1.
    const QColor lit = QColorFromTColor(c.panel == DisplayPanel::Time ? settings.C2 : settings.C3);
    const QColor dim = QColorFromTColor(settings.C1);
    for (int i = 0; i < 5; ++i) {
        const PanelDigit& digit = panels.Digit(c.panel, i);
        EXPECT_EQ(digit.Value(), c.digits[i]) << "digit " << i;
        // Only the first two digits can be dim; from the third on every digit is lit, so zero
        // shows as 0,00.
        const bool digitLit = i == 0 ? c.firstLit : i == 1 ? c.secondLit : true;
        EXPECT_EQ(digit.ColorOn(), digitLit ? lit : dim) << "digit " << i;
    }
}

// The value counts thousandths and the last digit shows hundredths: 12345 becomes 1234, so
// 0,1,2,3,4, and 9999 drops its last 9. The hundreds digit lights from 100000 on and the tens
// digit from 10000 on.
INSTANTIATE_TEST_SUITE_P(
    Values, ShowOnPanel,
    ::testing::Values(
        ShowCase{"Zero", DisplayPanel::Time, 0, {0, 0, 0, 0, 0}, false, false},
        ShowCase{"FiveSeconds", DisplayPanel::Time, 5070, {0, 0, 5, 0, 7}, false, false},
        ShowCase{"TwelveSeconds", DisplayPanel::Time, 12345, {0, 1, 2, 3, 4}, false, true},
        ShowCase{"ThousandthsCutOff", DisplayPanel::Time, 9999, {0, 0, 9, 9, 9}, false, false},
        ShowCase{"HundredTwentyThree", DisplayPanel::Time, 123456, {1, 2, 3, 4, 5}, true, true},
        ShowCase{"LargestShown", DisplayPanel::Time, 999999, {9, 9, 9, 9, 9}, true, true},
        // The hundreds digit overflows and shows 0; every digit is lit.
        ShowCase{"ThousandSeconds", DisplayPanel::Time, 1000000, {0, 0, 0, 0, 0}, true, true},
        ShowCase{"Speed30", DisplayPanel::Speed, 30060, {0, 3, 0, 0, 6}, false, true},
        ShowCase{"SpeedOver100", DisplayPanel::Speed, 187654, {1, 8, 7, 6, 5}, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

// SplitPanelValue keeps everything above the tens in the first entry (12 for 1234560), while the
// ThousandSeconds case expects the panel digit to show 0.
TEST(SplitPanelValue, OverflowingHundredsDigit) {
    const PanelSplit split = SplitPanelValue(1234560);
    EXPECT_EQ(split.digits, (std::array<std::int32_t, 5>{12, 3, 4, 5, 6}));
    EXPECT_TRUE(split.firstLit);
}

TEST_F(PanelsFixture, PanelsAreIndependent) {
    panels.ShowOnPanel(DisplayPanel::Speed, 123456);
    // Showing a speed must leave the time digits at their initial 0.
    EXPECT_EQ(panels.Digit(DisplayPanel::Time, 0).Value(), 0);
    EXPECT_EQ(panels.Digit(DisplayPanel::Speed, 0).Value(), 1);
}

struct StepCase {
    const char* name;
    std::int32_t from;
    std::int32_t to;
    // Repaints expected on each time digit, counted from after the first value was shown.
    std::array<int, 5> digitPaints;  // of DigitTime0..4
    // Repaints expected on the time panel itself for the same step.
    int panelPaints;
};

// Shown in test listings by its name rather than as raw bytes.
void PrintTo(const StepCase& c, std::ostream* os) {
    *os << c.name;
}

class PanelStep : public PanelsFixture, public ::testing::WithParamInterface<StepCase> {};

// Every 10 ms only the digits that change repaint, all of them in one paint
// of the panel before ShowOnPanel returns.
TEST_P(PanelStep, OnlyChangedDigitsRepaintTogether) {
    const StepCase& c = GetParam();
    TimePanel& panel = panels.Panel(DisplayPanel::Time);
    panels.ShowOnPanel(DisplayPanel::Time, c.from);
    // Handles the paints left by the first ShowOnPanel so they are not counted against the step.
    QCoreApplication::processEvents();
    std::array<int, 5> before{};
    for (int i = 0; i < 5; ++i) {
        before[i] = panels.Digit(DisplayPanel::Time, i).PaintCount();
    }
    const int panelBefore = panel.PaintCount();
    // Counts are read right after this call with no event loop in between, so only paints done
    // before it returns are seen.
    panels.ShowOnPanel(DisplayPanel::Time, c.to);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(panels.Digit(DisplayPanel::Time, i).PaintCount() - before[i], c.digitPaints[i])
            << "digit " << i;
    }
    EXPECT_EQ(panel.PaintCount() - panelBefore, c.panelPaints);
    QCoreApplication::processEvents();
    // A second round of events must add nothing: a paint merely scheduled would show up here.
    EXPECT_EQ(panel.PaintCount() - panelBefore, c.panelPaints) << "a paint left for later";
}

// 9990 and 10000 give 999 and 1000 hundredths: digits 0,0,9,9,9 become 0,1,0,0,0, so the last four
// change and still share a single panel paint.
INSTANTIATE_TEST_SUITE_P(
    Steps, PanelStep,
    ::testing::Values(StepCase{"SameHundredths", 5070, 5075, {0, 0, 0, 0, 0}, 0},
                      StepCase{"Hundredths", 5070, 5080, {0, 0, 0, 0, 1}, 1},
                      StepCase{"TenthsOnly", 5075, 5170, {0, 0, 0, 1, 0}, 1},
                      StepCase{"TenthsAndHundredths", 5090, 5100, {0, 0, 0, 1, 1}, 1},
                      // The tens digit lights up as well as changing.
                      StepCase{"PastTenSeconds", 9990, 10000, {0, 1, 1, 1, 1}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PanelsFixture, ApplyDisplayColorsColoursEverything) {
    const TSettings settings = DistinctColours();
    panels.ApplyDisplayColors(settings);
    // C1 colours leading zeros on both panels; the lit colour is C2 for time and C3 for speed.
    EXPECT_EQ(panels.TimeDigitColors(), (DigitColors{settings.C1, settings.C2}));
    EXPECT_EQ(panels.SpeedDigitColors(), (DigitColors{settings.C1, settings.C3}));

    const QColor c0 = QColorFromTColor(settings.C0);
    for (const char* name : {"PanelTimer", "PanelSpeed"}) {
        const TimePanel& panel = Find<TimePanel>(name);
        // C0 is set both as the panel's own background and as its palette window colour.
        EXPECT_EQ(panel.Background(), c0) << name;
        EXPECT_EQ(panel.palette().color(QPalette::Window), c0) << name;
    }
    for (DisplayPanel panel : {DisplayPanel::Time, DisplayPanel::Speed}) {
        const QColor lit =
            QColorFromTColor(panel == DisplayPanel::Time ? settings.C2 : settings.C3);
        for (int i = 0; i < 5; ++i) {
            const PanelDigit& digit = panels.Digit(panel, i);
            EXPECT_EQ(digit.ColorOn(), lit);
            // Unlit segments and the digit's base colour both take the background colour C0.
            EXPECT_EQ(digit.ColorOff(), c0);
            EXPECT_EQ(digit.Color(), c0);
        }
    }
    for (const char* name : {"LabelTimeComma", "LabelTimeSeconds", "LabelTimeHundredths"}) {
        EXPECT_EQ(Find<PanelCaption>(name).Color(), QColorFromTColor(settings.C2)) << name;
    }
    for (const char* name : {"LabelSpeedComma", "LabelSpeed"}) {
        EXPECT_EQ(Find<PanelCaption>(name).Color(), QColorFromTColor(settings.C3)) << name;
    }
}

TEST_F(PanelsFixture, NewLeadingZeroColourAtTheNextDisplay) {
    TSettings settings = DistinctColours();
    panels.ApplyDisplayColors(settings);
    panels.ShowOnPanel(DisplayPanel::Time, 0);
    panels.ShowOnPanel(DisplayPanel::Speed, 0);
    // 0x0000FF must come out as QColor(255, 0, 0), so the low byte of a TColor is its red part.
    settings.C1 = 0x0000FF;
    panels.ApplyDisplayColors(settings);
    // Both panels show 0 again, so their first two digits are dim and must carry the new C1.
    panels.ShowOnPanel(DisplayPanel::Time, 0);
    panels.ShowOnPanel(DisplayPanel::Speed, 0);
    for (DisplayPanel panel : {DisplayPanel::Time, DisplayPanel::Speed}) {
        EXPECT_EQ(panels.Digit(panel, 0).ColorOn(), QColor(255, 0, 0));
        EXPECT_EQ(panels.Digit(panel, 1).ColorOn(), QColor(255, 0, 0));
    }
}

TEST_F(PanelsFixture, OwnerHeightShowsOrCutsOffTheSpeedPanel) {
    QWidget& speed = Find<QWidget>("PanelSpeed");
    panels.SetSpeedShown(false);
    // With speed hidden the height is the timer panel's 122 plus 2.
    EXPECT_EQ(panels.height(), 124);
    EXPECT_FALSE(speed.isVisible());
    EXPECT_FALSE(panels.SpeedShown());
    panels.SetSpeedShown(true);
    EXPECT_EQ(panels.height(), 249);
    // isVisible also needs panelLeft shown, which the fixture did.
    EXPECT_TRUE(speed.isVisible());
    EXPECT_TRUE(panels.rect().contains(speed.geometry()));
}

struct DateCase {
    const char* name;
    // A decimal separator, then the date and time formats that DatePanelText uses.
    platform::RegionalFormats formats;
    QString expected;
};

// Shown in test listings by its name rather than as raw bytes.
void PrintTo(const DateCase& c, std::ostream* os) {
    *os << c.name;
}

class DatePanel : public ::testing::TestWithParam<DateCase> {};

TEST_P(DatePanel, ShortDateThreeBlanksShortTime) {
    const QDateTime now(QDate(2026, 5, 1), QTime(9, 5, 7));
    // The C locale keeps AM and PM in English whatever the machine's locale is.
    EXPECT_EQ(DatePanelText(now, GetParam().formats, QLocale::c()), GetParam().expected);
}

// The date and time are joined by three spaces; "h:mm AP" gives 9:05 AM with no leading zero on
// the hour.
INSTANTIATE_TEST_SUITE_P(
    Regions, DatePanel,
    ::testing::Values(
        DateCase{"German", {QLatin1Char(','), "dd.MM.yyyy", "HH:mm"}, "01.05.2026   09:05"},
        DateCase{"American", {QLatin1Char('.'), "M/d/yy", "h:mm AP"}, "5/1/26   9:05 AM"},
        DateCase{"Iso", {QLatin1Char('.'), "yyyy-MM-dd", "HH:mm:ss"}, "2026-05-01   09:05:07"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
