#pragma once

#include "display/timepanel.h"
#include "platform/base/localclock.h"
#include "timing/settings.h"

#include <QDateTime>
#include <QFrame>
#include <QLocale>
#include <QString>

#include <cstdint>

enum class DisplayPanel { Time, Speed };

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
    PanelDigit& Digit(DisplayPanel panel, int index) const { return Panel(panel).Digit(index); }
    TimePanel& Panel(DisplayPanel panel) const {
        return panel == DisplayPanel::Time ? *panelTimer_ : *panelSpeed_;
    }

  private:
    TimePanel* panelTimer_ = nullptr;
    TimePanel* panelSpeed_ = nullptr;
    DigitColors timeColors_{0x404040, 0x00FFFF};
    DigitColors speedColors_{0x404040, 0x00FF00};
    bool speedShown_ = true;
};
