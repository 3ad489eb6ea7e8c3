/*
 * Builds the time panel and, below it, the speed panel as child TimePanels of one fixed-width
 * frame, gives each its captions, and passes values and colours on to them. ShowOnPanel turns a
 * thousandths count into digits with SplitPanelValue and shows them with that panel's own
 * DigitColors, which ApplyDisplayColors keeps from the settings. SetSpeedShown hides the speed
 * panel by shrinking the frame.
 */
#include "timepanels.h"

#include "display/colors.h"
#include "platform/desktop/designfonts.h"

namespace {

constexpr int kPanelHeight = 122;
// The speed panel starts where kHeightWithoutSpeed ends, so that height shows the time panel
// alone.
constexpr int kSpeedTop = 124;

}  // namespace

QString DatePanelText(const QDateTime& now, const platform::RegionalFormats& formats,
                      const QLocale& locale) {
    return locale.toString(now.date(), formats.shortDateFormat) + QStringLiteral("   ") +
           locale.toString(now.time(), formats.shortTimeFormat);
}

TimePanels::TimePanels(QWidget* panelLeft) : QFrame(panelLeft) {
    setObjectName(QStringLiteral("PanelTimerOwner"));
    setFrameShape(QFrame::NoFrame);
    setGeometry(0, 0, kWidth, kDesignHeight);
    setFixedWidth(kWidth);
    setFixedHeight(kDesignHeight);

    // Both panels are 288 by 122. The time panel's digits and captions start yellow and the speed
    // panel's start green, until ApplyDisplayColors.
    panelTimer_ =
        new TimePanel(this, QStringLiteral("PanelTimer"), QRect(0, 0, kWidth, kPanelHeight),
                      QStringLiteral("DigitTime"), QColor(255, 255, 0));
    panelSpeed_ =
        new TimePanel(this, QStringLiteral("PanelSpeed"), QRect(0, kSpeedTop, kWidth, kPanelHeight),
                      QStringLiteral("DigitSpeed"), QColor(0, 255, 0));

    const Qt::Alignment topLeft = Qt::AlignLeft | Qt::AlignTop;
    const Qt::Alignment centred = Qt::AlignHCenter | Qt::AlignTop;
    const QFont comma = platform::TimesFont(64);
    const QFont unit = platform::ArialFont(19);
    panelTimer_->AddCaption(QStringLiteral("LabelTimeComma"), QStringLiteral(","),
                            QRect(160, 33, 25, 81), comma, topLeft);
    panelTimer_->AddCaption(QStringLiteral("LabelTimeSeconds"), QStringLiteral("Sek."),
                            QRect(60, 98, 40, 22), unit, centred);
    panelTimer_->AddCaption(QStringLiteral("LabelTimeHundredths"), QStringLiteral("100"),
                            QRect(214, 98, 33, 22), unit, centred);
    panelSpeed_->AddCaption(QStringLiteral("LabelSpeedComma"), QStringLiteral(","),
                            QRect(160, 33, 25, 81), comma, topLeft);
    panelSpeed_->AddCaption(QStringLiteral("LabelSpeed"), QStringLiteral("Km/h"),
                            QRect(55, 98, 48, 22), unit, centred);
}

void TimePanels::ShowOnPanel(DisplayPanel panel, std::int32_t value) {
    // Example: 12345 ms splits into 0, 1, 2, 3, 4, shown as 12,34 s. The whole part 12 is above 9
    // but not above 99, so only the first digit takes the dim colour.
    Panel(panel).ShowSplit(SplitPanelValue(value),
                           panel == DisplayPanel::Time ? timeColors_ : speedColors_);
}

void TimePanels::ApplyDisplayColors(const TSettings& settings) {
    // Both panels share C1 as the dim colour. The lit colour is C2 for time and C3 for speed, the
    // same ones each panel's ApplyColors gets below.
    timeColors_ = {settings.C1, settings.C2};
    speedColors_ = {settings.C1, settings.C3};
    const QColor background = QColorFromTColor(settings.C0);
    panelTimer_->ApplyColors(background, QColorFromTColor(settings.C2));
    panelSpeed_->ApplyColors(background, QColorFromTColor(settings.C3));
}

void TimePanels::SetSpeedShown(bool shown) {
    speedShown_ = shown;
    setFixedHeight(shown ? kHeightWithSpeed : kHeightWithoutSpeed);
    // A hidden panel also skips its repaints while the speed is not shown.
    panelSpeed_->setVisible(shown);
}
