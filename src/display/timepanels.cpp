#include "timepanels.h"

#include "display/colors.h"
#include "platform/desktop/designfonts.h"

#include <QPalette>

namespace {

constexpr std::array<int, 5> kDigitLefts = {8, 56, 104, 184, 232};
constexpr int kDigitTop = 3;
constexpr int kDigitWidth = 45;
constexpr int kDigitHeight = 89;
constexpr int kPanelHeight = 122;
constexpr int kSpeedTop = 124;

const QColor kDesignDim(64, 64, 64);

QFrame* MakePanel(QWidget* parent, const char* name, int top) {
    auto* panel = new QFrame(parent);
    panel->setObjectName(QLatin1String(name));
    panel->setFrameShape(QFrame::NoFrame);
    panel->setGeometry(0, top, TimePanels::kWidth, kPanelHeight);
    panel->setAutoFillBackground(true);
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, Qt::black);
    panel->setPalette(palette);
    return panel;
}

TDigit* MakeDigit(QWidget* parent, const QString& name, int left, const QColor& colorOn) {
    auto* digit = new TDigit(parent);
    digit->setObjectName(name);
    // Size first: the thickness is checked against it.
    digit->setGeometry(left, kDigitTop, kDigitWidth, kDigitHeight);
    digit->SetColor(Qt::black);
    digit->SetColorOff(Qt::black);
    digit->SetColorOn(colorOn);
    digit->SetValueBinary(125);
    digit->SetThickness(5);
    digit->SetSeparation(1);
    return digit;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& caption, const QRect& geometry,
                  const QFont& font, Qt::Alignment alignment, const QColor& textColor) {
    auto* label = new QLabel(caption, parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(geometry);
    label->setFont(font);
    label->setAlignment(alignment);
    label->setAutoFillBackground(false);  // transparent over the panel
    label->setContentsMargins(0, 0, 0, 0);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, textColor);
    label->setPalette(palette);
    return label;
}

void SetBackground(QWidget& widget, const QColor& color) {
    QPalette palette = widget.palette();
    palette.setColor(QPalette::Window, color);
    widget.setPalette(palette);
}

void SetTextColor(QLabel& label, const QColor& color) {
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, color);
    label.setPalette(palette);
}

}  // namespace

PanelSplit SplitPanelValue(std::int32_t thousandths) {
    const std::int32_t h = thousandths / 10;
    const std::int32_t hundredths = h % 100;
    const std::int32_t whole = h / 100;
    PanelSplit split;
    split.digits = {whole / 100, (whole / 10) % 10, whole % 10, hundredths / 10, hundredths % 10};
    split.firstLit = whole > 99;
    split.secondLit = whole > 9;
    return split;
}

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

    panelTimer_ = MakePanel(this, "PanelTimer", 0);
    panelSpeed_ = MakePanel(this, "PanelSpeed", kSpeedTop);

    const QColor yellow(255, 255, 0);
    const QColor lime(0, 255, 0);
    for (int i = 0; i < 5; ++i) {
        const auto index = static_cast<std::size_t>(i);
        const int left = kDigitLefts[index];
        // Hundreds and tens are mostly leading zeros, so they start dim.
        const bool leading = i < 2;
        timeDigits_[index] = MakeDigit(panelTimer_, QStringLiteral("DigitTime%1").arg(i), left,
                                       leading ? kDesignDim : yellow);
        speedDigits_[index] = MakeDigit(panelSpeed_, QStringLiteral("DigitSpeed%1").arg(i), left,
                                        leading ? kDesignDim : lime);
    }

    const Qt::Alignment topLeft = Qt::AlignLeft | Qt::AlignTop;
    const Qt::Alignment centred = Qt::AlignHCenter | Qt::AlignTop;
    timeLabels_[0] = MakeLabel(panelTimer_, "LabelTimeComma", QStringLiteral(","),
                               QRect(160, 33, 25, 81), platform::TimesFont(64), topLeft, yellow);
    timeLabels_[1] = MakeLabel(panelTimer_, "LabelTimeSeconds", QStringLiteral("Sek."),
                               QRect(60, 98, 40, 22), platform::ArialFont(19), centred, yellow);
    timeLabels_[2] = MakeLabel(panelTimer_, "LabelTimeHundredths", QStringLiteral("100"),
                               QRect(214, 98, 33, 22), platform::ArialFont(19), centred, yellow);
    speedLabels_[0] = MakeLabel(panelSpeed_, "LabelSpeedComma", QStringLiteral(","),
                                QRect(160, 33, 25, 81), platform::TimesFont(64), topLeft, lime);
    speedLabels_[1] = MakeLabel(panelSpeed_, "LabelSpeed", QStringLiteral("Km/h"),
                                QRect(55, 98, 48, 22), platform::ArialFont(19), centred, lime);
}

TDigit& TimePanels::Digit(DisplayPanel panel, int index) const {
    const auto& digits = panel == DisplayPanel::Time ? timeDigits_ : speedDigits_;
    return *digits.at(static_cast<std::size_t>(index));
}

void TimePanels::ShowOnPanel(DisplayPanel panel, std::int32_t value) {
    const PanelSplit split = SplitPanelValue(value);
    const auto& digits = panel == DisplayPanel::Time ? timeDigits_ : speedDigits_;
    const DigitColors& colors = panel == DisplayPanel::Time ? timeColors_ : speedColors_;
    digits[0]->SetColorOn(QColorFromTColor(split.firstLit ? colors.lit : colors.dim));
    digits[1]->SetColorOn(QColorFromTColor(split.secondLit ? colors.lit : colors.dim));
    for (std::size_t i = 0; i < digits.size(); ++i) {
        digits[i]->SetValue(split.digits[i]);
    }
}

void TimePanels::ApplyDisplayColors(const TSettings& settings) {
    timeColors_ = {settings.C1, settings.C2};
    speedColors_ = {settings.C1, settings.C3};

    const QColor background = QColorFromTColor(settings.C0);
    SetBackground(*panelTimer_, background);
    SetBackground(*panelSpeed_, background);

    const auto paint = [&background](const std::array<TDigit*, 5>& digits, const QColor& lit) {
        for (TDigit* digit : digits) {
            digit->SetColorOn(lit);
            digit->SetColorOff(background);
            digit->SetColor(background);
        }
    };
    const QColor timeLit = QColorFromTColor(settings.C2);
    const QColor speedLit = QColorFromTColor(settings.C3);
    paint(timeDigits_, timeLit);
    paint(speedDigits_, speedLit);
    for (QLabel* label : timeLabels_) {
        SetTextColor(*label, timeLit);
    }
    for (QLabel* label : speedLabels_) {
        SetTextColor(*label, speedLit);
    }
}

void TimePanels::SetSpeedShown(bool shown) {
    speedShown_ = shown;
    setFixedHeight(shown ? kHeightWithSpeed : kHeightWithoutSpeed);
    // Hidden digits also skip their repaints while the speed is not shown.
    panelSpeed_->setVisible(shown);
}
