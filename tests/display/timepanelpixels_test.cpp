// What the operator sees of the time and speed panels, pixel for pixel: the
// panels as the window system holds them after each repaint (partial ones
// included), against the same panel built from Qt's own widgets, one digit
// widget per digit and one transparent label per caption over a filled frame.
#include "display/colors.h"
#include "display/timepanels.h"
#include "distinctcolours.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// The widget's pixels as the screen shows them, not painted anew.
QImage OnScreen(const QWidget& widget) {
    const QRect global(widget.mapToGlobal(QPoint(0, 0)), widget.size());
    QScreen* screen = QGuiApplication::screenAt(global.center());
    if (screen == nullptr) {
        return {};
    }
    const QPoint local = global.topLeft() - screen->geometry().topLeft();
    return screen->grabWindow(0, local.x(), local.y(), global.width(), global.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// The panel in its present state as widgets of its own would show it.
QImage WidgetsPanel(const TimePanel& panel) {
    QFrame frame;
    frame.resize(panel.size());
    frame.setAutoFillBackground(true);
    QPalette background = frame.palette();
    background.setColor(QPalette::Window, panel.Background());
    frame.setPalette(background);
    for (int i = 0; i < 5; ++i) {
        const PanelDigit& part = panel.Digit(i);
        auto* digit = new TDigit(&frame);
        digit->setGeometry(part.Geometry());
        digit->SetThickness(part.Thickness());
        digit->SetSeparation(part.Separation());
        digit->SetColor(part.Color());
        digit->SetColorOff(part.ColorOff());
        digit->SetColorOn(part.ColorOn());
        digit->SetValueBinary(part.ValueBinary());
    }
    // After the digits, so over them.
    for (const PanelCaption* part : panel.findChildren<PanelCaption*>()) {
        auto* label = new QLabel(part->Text(), &frame);
        label->setGeometry(part->Geometry());
        label->setFont(part->Font());
        label->setAlignment(part->Alignment());
        label->setContentsMargins(0, 0, 0, 0);
        QPalette text = label->palette();
        text.setColor(QPalette::WindowText, part->Color());
        label->setPalette(text);
    }
    return frame.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

struct PixelStep {
    std::string name;
    std::function<void(TimePanels&)> change;
};

class PanelPixels : public ::testing::Test {
  protected:
    PanelPixels() : panels(&panelLeft) {
        panelLeft.resize(TimePanels::kWidth, 480);
        panelLeft.show();
        QCoreApplication::processEvents();
    }

    // Both panels against their widget twins, and each digit's place against
    // its own picture.
    void ExpectAsWidgetsShowIt(const std::string& step) {
        QCoreApplication::processEvents();
        for (DisplayPanel which : {DisplayPanel::Time, DisplayPanel::Speed}) {
            const TimePanel& panel = panels.Panel(which);
            const std::string name = step + ", " + panel.objectName().toStdString();
            const QImage shown = OnScreen(panel);
            ASSERT_EQ(shown.size(), panel.size()) << name;
            EXPECT_EQ(shown, WidgetsPanel(panel)) << name;
            for (int i = 0; i < 5; ++i) {
                const PanelDigit& digit = panel.Digit(i);
                const QImage picture =
                    RenderDigit(digit.Look(1)).convertToFormat(QImage::Format_RGB32);
                EXPECT_EQ(shown.copy(digit.Geometry()), picture) << name << ", digit " << i;
            }
            // Each caption shows in its colour, inside its own place.
            for (const PanelCaption* caption : panel.findChildren<PanelCaption*>()) {
                const QRgb colour = caption->Color().rgb();
                const QImage place = shown.copy(caption->Geometry());
                bool found = false;
                for (int y = 0; y < place.height() && !found; ++y) {
                    for (int x = 0; x < place.width() && !found; ++x) {
                        found = place.pixel(x, y) == colour;
                    }
                }
                EXPECT_TRUE(found) << name << ", " << caption->objectName().toStdString();
            }
        }
    }

    QWidget panelLeft;
    TimePanels panels;
};

TEST_F(PanelPixels, StepsAndColourChangesShowAsTheWidgetsDid) {
    const std::vector<PixelStep> steps = {
        {"as built", [](TimePanels&) {}},
        {"zero", [](TimePanels& p) { p.ShowOnPanel(DisplayPanel::Time, 0); }},
        {"hundredths", [](TimePanels& p) { p.ShowOnPanel(DisplayPanel::Time, 5070); }},
        {"tenths with hundredths", [](TimePanels& p) { p.ShowOnPanel(DisplayPanel::Time, 5100); }},
        {"past ten seconds", [](TimePanels& p) { p.ShowOnPanel(DisplayPanel::Time, 10000); }},
        {"speed", [](TimePanels& p) { p.ShowOnPanel(DisplayPanel::Speed, 187654); }},
        {"colours", [](TimePanels& p) { p.ApplyDisplayColors(DistinctColours()); }},
        {"step in the new colours",
         [](TimePanels& p) { p.ShowOnPanel(DisplayPanel::Time, 10010); }},
        {"leading zeros dim again",
         [](TimePanels& p) {
             p.ShowOnPanel(DisplayPanel::Time, 1230);
             p.ShowOnPanel(DisplayPanel::Speed, 30060);
         }},
        {"all digits", [](TimePanels& p) { p.ShowOnPanel(DisplayPanel::Time, 123450); }},
        {"back to the design colours", [](TimePanels& p) { p.ApplyDisplayColors(TSettings{}); }},
        {"a step after", [](TimePanels& p) { p.ShowOnPanel(DisplayPanel::Time, 123460); }},
    };
    for (const PixelStep& step : steps) {
        step.change(panels);
        ExpectAsWidgetsShowIt(step.name);
    }
}

// A step of one digit sends only the segments that went on or off; what the
// screen then holds must still be the new digit's whole picture, from every
// value to every other.
TEST_F(PanelPixels, EveryDigitChangeLeavesTheWholeNewPicture) {
    const PanelDigit& hundredths = panels.Digit(DisplayPanel::Time, 4);
    const TimePanel& panel = panels.Panel(DisplayPanel::Time);
    for (int from = 0; from <= 9; ++from) {
        for (int to = 0; to <= 9; ++to) {
            if (to == from) {
                continue;
            }
            panels.ShowOnPanel(DisplayPanel::Time, 5000 + from * 10);
            const int paints = hundredths.PaintCount();
            panels.ShowOnPanel(DisplayPanel::Time, 5000 + to * 10);
            EXPECT_EQ(hundredths.PaintCount(), paints + 1) << from << " to " << to;
            const QImage picture =
                RenderDigit(hundredths.Look(1)).convertToFormat(QImage::Format_RGB32);
            EXPECT_EQ(OnScreen(panel).copy(hundredths.Geometry()), picture) << from << " to " << to;
        }
    }
}

// While the speed is not shown its panel costs nothing, however often its
// value changes; shown again, it shows the last value.
TEST_F(PanelPixels, HiddenSpeedPanelCostsNoPaints) {
    panels.SetSpeedShown(false);
    QCoreApplication::processEvents();
    TimePanel& speed = panels.Panel(DisplayPanel::Speed);
    const int panelPaints = speed.PaintCount();
    std::array<int, 5> digitPaints{};
    for (int i = 0; i < 5; ++i) {
        digitPaints[i] = speed.Digit(i).PaintCount();
    }
    for (std::int32_t kmh = 0; kmh <= 200000; kmh += 1230) {
        panels.ShowOnPanel(DisplayPanel::Speed, kmh);
    }
    panels.ApplyDisplayColors(DistinctColours());
    QCoreApplication::processEvents();
    EXPECT_EQ(speed.PaintCount(), panelPaints);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(speed.Digit(i).PaintCount(), digitPaints[i]) << "digit " << i;
    }
    EXPECT_EQ(speed.Digit(0).Value(), 1);

    panels.SetSpeedShown(true);
    ExpectAsWidgetsShowIt("shown again");
}

// A setter used on its own shows at once, as on a digit widget.
TEST_F(PanelPixels, SingleDigitChangeShowsAtOnce) {
    PanelDigit& digit = panels.Digit(DisplayPanel::Time, 2);
    const int before = digit.PaintCount();
    digit.SetValueBinary(128);  // the corner point alone
    EXPECT_EQ(digit.PaintCount(), before + 1);
    ExpectAsWidgetsShowIt("corner point");
}

}  // namespace
