#pragma once

#include <QColor>
#include <QImage>
#include <QPolygon>
#include <QSize>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>

enum TBorderStyle { bsNone, bsSingle };

// Segment bits of a digit's mask, in drawing order.
enum DigitSegment : int {
    dsTop,
    dsMiddle,
    dsBottom,
    dsUpperLeft,
    dsUpperRight,
    dsLowerLeft,
    dsLowerRight,
    dsPoint,
};

inline constexpr int kDigitSegmentCount = 8;

// Outlines of the seven segments and the corner point of a digit of the given
// size, indexed by DigitSegment; thickness is half a segment's thickness and
// separation the gap between neighbouring segment tips, both in pixels.
std::array<QPolygon, kDigitSegmentCount> DigitSegments(int width, int height, int thickness,
                                                       int separation);

// Segment mask that shows the digit value (0..9); any other value gives 0's.
std::uint8_t DigitMask(int value);

class QPainter;

// Everything a digit's picture depends on.
struct DigitLook {
    QSize size;
    std::int32_t thickness = 0;
    std::int32_t separation = 0;
    QRgb color = 0;  // background and segment outlines
    QRgb colorOn = 0;
    QRgb colorOff = 0;
    std::uint8_t mask = 0;
    qreal devicePixelRatio = 1;

    bool operator==(const DigitLook&) const = default;
};

// Draws the digit polygon by polygon over its whole area.
void PaintDigit(QPainter& painter, const DigitLook& look);

// The digit drawn into an image of its own (at the look's pixel ratio).
QImage RenderDigit(const DigitLook& look);

// RenderDigit's picture of the look, drawn once and then kept while it is in
// use: a running clock shows the same ten pictures per colour over and over.
// GUI thread only; the reference holds until the next call.
const QImage& DigitPicture(const DigitLook& look);

// One painted seven-segment digit with a corner point. It paints every pixel
// of its area itself, so it can repaint at once on each change without its
// parent drawing first; this keeps a 10 ms time display cheap. Pictures are
// drawn once per look and then only copied, since a running clock shows the
// same ten pictures over and over.
class TDigit : public QWidget {
    Q_OBJECT

  public:
    explicit TDigit(QWidget* parent = nullptr);

    TBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TBorderStyle style);

    // Background, also the outline of every segment.
    QColor Color() const { return color_; }
    void SetColor(const QColor& color);

    QColor ColorOff() const { return colorOff_; }
    void SetColorOff(const QColor& color);

    QColor ColorOn() const { return colorOn_; }
    void SetColorOn(const QColor& color);

    // 0..9; anything else shows 0 and reports OnOverflow.
    std::int32_t Value() const { return value_; }
    void SetValue(std::int32_t value);

    // Lit segments, bit n = DigitSegment n; the only way to light the point.
    std::uint8_t ValueBinary() const { return valueBinary_; }
    void SetValueBinary(std::uint8_t mask);

    std::int32_t Thickness() const { return thickness_; }
    void SetThickness(std::int32_t thickness);

    std::int32_t Separation() const { return separation_; }
    void SetSeparation(std::int32_t separation);

    // Paint events received, so callers can see that equal values cost nothing.
    int PaintCount() const { return paintCount_; }

    std::function<void(TDigit& sender)> OnOverflow;

    DigitLook Look() const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    TBorderStyle borderStyle_ = bsSingle;
    QColor color_ = Qt::black;
    QColor colorOff_ = Qt::black;
    QColor colorOn_ = Qt::yellow;
    std::int32_t value_ = 0;
    std::uint8_t valueBinary_ = 125;
    std::int32_t thickness_ = 2;
    std::int32_t separation_ = 1;
    int paintCount_ = 0;
};
