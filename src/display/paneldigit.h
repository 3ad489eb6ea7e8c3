#pragma once

#include "display/digit.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QObject>
#include <QRect>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>

// One digit of a time panel: what a TDigit holds and how its setters behave,
// without a widget of its own. The panel paints it from its picture; every
// change reports the digit to the panel, which repaints its place.
class PanelDigit : public QObject {
    Q_OBJECT

  public:
    // geometry: the digit's place in the panel. changed: called after every
    // change that alters the picture, with the part of the place that changed.
    PanelDigit(QObject* panel, const QString& name, const QRect& geometry,
               std::function<void(PanelDigit&, const QRect&)> changed);

    QRect Geometry() const { return geometry_; }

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

    // The panels' design: half a segment 5 pixels thick, segment tips 1 apart.
    std::int32_t Thickness() const { return 5; }
    std::int32_t Separation() const { return 1; }

    // Times the panel painted this digit, so callers can see that equal
    // values cost nothing.
    int PaintCount() const { return paintCount_; }
    void CountPaint() { ++paintCount_; }

    std::function<void(PanelDigit& sender)> OnOverflow;

    DigitLook Look(qreal devicePixelRatio) const;

    // The picture of the present look. The pictures of every mask shown in
    // the present colours are kept, so a running clock finds its ten at once.
    const QImage& Picture(qreal devicePixelRatio);

  private:
    void Changed(const QRect& area);
    void ColoursChanged();
    void MaskChanged(std::uint8_t before);

    QRect geometry_;
    std::function<void(PanelDigit&, const QRect&)> changed_;
    // Where each segment may change a pixel, in the digit's own coordinates.
    std::array<QRect, kDigitSegmentCount> segmentAreas_{};
    std::array<QImage, 256> pictures_{};  // by mask
    qreal picturesRatio_ = 0;
    QColor color_ = Qt::black;
    QColor colorOff_ = Qt::black;
    QColor colorOn_ = Qt::yellow;
    std::int32_t value_ = 0;
    std::uint8_t valueBinary_ = 125;
    int paintCount_ = 0;
};

// A caption of a time panel ("Sek.", "100", the comma): what its label
// showed, painted by the panel over its background.
class PanelCaption : public QObject {
    Q_OBJECT

  public:
    PanelCaption(QObject* panel, const QString& name, const QString& text, const QRect& geometry,
                 const QFont& font, Qt::Alignment alignment, const QColor& color);

    QString Text() const { return text_; }
    QRect Geometry() const { return geometry_; }
    QFont Font() const { return font_; }
    Qt::Alignment Alignment() const { return alignment_; }

    QColor Color() const { return color_; }
    void SetColor(const QColor& color) { color_ = color; }

    // The pixels the text covers, within the geometry: a repaint that does
    // not reach them need not draw the caption.
    QRect InkRect() const { return inkRect_; }

    // Draws the text as a label of that geometry would, clipped to it.
    void Paint(QPainter& painter) const;

  private:
    QString text_;
    QRect geometry_;
    QFont font_;
    Qt::Alignment alignment_;
    QColor color_;
    QRect inkRect_;
};
