#pragma once

#include "display/digit.h"
#include "platform/base/localclock.h"
#include "timing/settings.h"

#include <QDateTime>
#include <QFrame>
#include <QLabel>
#include <QLocale>
#include <QString>

#include <array>
#include <cstdint>

enum class DisplayPanel { Time, Speed };

// A panel's two lit colours: dim for leading zeros, lit for the rest.
struct DigitColors {
    TColor dim = 0x404040;
    TColor lit = 0x00FFFF;

    bool operator==(const DigitColors&) const = default;
};

// Five digits of a thousandths count: seconds (or km/h) in three places and
// hundredths in two. A count of 1000 or more whole units gives a first digit
// above 9, which the digit shows as 0.
struct PanelSplit {
    std::array<std::int32_t, 5> digits{};
    bool firstLit = false;   // whole part above 99
    bool secondLit = false;  // whole part above 9

    bool operator==(const PanelSplit&) const = default;
};

PanelSplit SplitPanelValue(std::int32_t thousandths);

// Caption of the date panel: regional short date, three blanks, regional
// short time. Day and month names, if the formats have any, come from locale.
QString DatePanelText(const QDateTime& now, const platform::RegionalFormats& formats,
                      const QLocale& locale = QLocale());

// The owner of the time and speed panels (PanelTimerOwner), created in the
// left column of the main window and placed at its top. Its height decides
// whether the speed panel below the time panel shows.
class TimePanels : public QFrame {
    Q_OBJECT

  public:
    static constexpr int kWidth = 288;
    static constexpr int kDesignHeight = 248;
    static constexpr int kHeightWithSpeed = 249;
    static constexpr int kHeightWithoutSpeed = 124;

    explicit TimePanels(QWidget* panelLeft);

    // value in thousandths: milliseconds on the time panel, thousandths of a
    // km/h on the speed panel. Leading zeros show in the dim colour.
    void ShowOnPanel(DisplayPanel panel, std::int32_t value);

    // Colours of panels, digits and captions from C0..C3. The first two digits
    // of each panel take their dim colour at the next ShowOnPanel.
    void ApplyDisplayColors(const TSettings& settings);

    const DigitColors& TimeDigitColors() const { return timeColors_; }
    const DigitColors& SpeedDigitColors() const { return speedColors_; }

    // The owner's height cuts the speed panel off when it is not shown.
    void SetSpeedShown(bool shown);
    bool SpeedShown() const { return speedShown_; }

    // index 0..4 from the left: DigitTime0..DigitTime4 or DigitSpeed0..DigitSpeed4.
    TDigit& Digit(DisplayPanel panel, int index) const;
    QFrame& Panel(DisplayPanel panel) const {
        return panel == DisplayPanel::Time ? *panelTimer_ : *panelSpeed_;
    }

  private:
    QFrame* panelTimer_ = nullptr;
    QFrame* panelSpeed_ = nullptr;
    std::array<TDigit*, 5> timeDigits_{};
    std::array<TDigit*, 5> speedDigits_{};
    std::array<QLabel*, 3> timeLabels_{};   // LabelTimeComma, LabelTimeSeconds, LabelTimeHundredths
    std::array<QLabel*, 2> speedLabels_{};  // LabelSpeedComma, LabelSpeed
    DigitColors timeColors_{0x404040, 0x00FFFF};
    DigitColors speedColors_{0x404040, 0x00FF00};
    bool speedShown_ = true;
};
