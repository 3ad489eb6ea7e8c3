#pragma once

#include "display/paneldigit.h"

#include "display/colors.h"

#include <QFrame>
#include <QList>
#include <QRegion>

#include <array>
#include <cstdint>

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

// One panel of five digits and its captions (PanelTimer, PanelSpeed), painted
// by one widget: its background, the digits' pictures and the captions.
// Changes made together repaint the union of what changed in the digits at
// once, so a 10 ms step of the clock costs one paint even when the tenths
// change with the hundredths, and sends only the segments that went on or
// off; a caption is drawn only when a repaint reaches its pixels.
class TimePanel : public QFrame {
    Q_OBJECT

  public:
    TimePanel(QWidget* owner, const QString& name, const QRect& geometry,
              const QString& digitPrefix, const QColor& lit);

    // index 0..4 from the left
    PanelDigit& Digit(int index) const;

    // A caption at its place, in the panel's lit colour.
    PanelCaption& AddCaption(const QString& name, const QString& text, const QRect& geometry,
                             const QFont& font, Qt::Alignment alignment);

    // The split's digits, the first two in their leading-zero or lit colour.
    void ShowSplit(const PanelSplit& split, const DigitColors& colors);

    // Background (also the digits' outline and unlit segments), and the lit
    // colour of every digit and caption.
    void ApplyColors(const QColor& background, const QColor& lit);
    QColor Background() const { return background_; }

    // Paint events received, whole or in part.
    int PaintCount() const { return paintCount_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void DigitChanged(const QRect& area);
    void BeginChanges() { ++changing_; }
    void EndChanges();

    std::array<PanelDigit*, 5> digits_{};
    QList<PanelCaption*> captions_;
    QRegion digitArea_;
    QColor background_ = Qt::black;
    QColor lit_;
    QRegion pending_;  // changed while changes are being made
    int changing_ = 0;
    int paintCount_ = 0;
};
