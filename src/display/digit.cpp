/*
 * Draws seven-segment digits with a corner point: DigitSegments lays out the polygons, PaintDigit
 * fills them by mask, and RenderDigit turns a DigitLook into an image. DigitPicture keeps these
 * images in one least-recently-used cache for the GUI thread. TDigit builds its look on each paint
 * and copies the cached picture over its whole area.
 */
#include "digit.h"

#include <QPaintEvent>
#include <QPainter>

namespace {

constexpr std::array<std::uint8_t, 10> kDigitMasks = {125, 80, 55, 87, 90, 79, 111, 81, 127, 95};

QPolygon HorizontalSegment(int w, int y0, int t, int s) {
    return QPolygon({QPoint(s + t, y0 + t), QPoint(s + 2 * t, y0), QPoint(w - s - 2 * t, y0),
                     QPoint(w - s - t, y0 + t), QPoint(w - s - 2 * t, y0 + 2 * t),
                     QPoint(s + 2 * t, y0 + 2 * t)});
}

QPolygon VerticalSegment(int x0, int y0, int m, int t, int s) {
    return QPolygon({QPoint(x0, y0 + 2 * t + s), QPoint(x0 + t, y0 + t + s),
                     QPoint(x0 + 2 * t, y0 + 2 * t + s), QPoint(x0 + 2 * t, y0 + m - t - s),
                     QPoint(x0 + t, y0 + m - s), QPoint(x0, y0 + m - t - s)});
}

// The pictures of the digits on show. A running clock cycles through ten
// pictures per colour, so a few dozen entries hold everything the panels
// need; the least recently used one makes room for a new look.
class DigitPictureCache {
  public:
    // Each call advances the clock. A hit stamps its entry and returns; otherwise the entry with
    // the smallest stamp is overwritten. Empty entries hold 0, which is below any stamp, so they
    // fill before any picture is evicted.
    const QImage& Picture(const DigitLook& look) {
        ++clock_;
        Entry* oldest = &entries_[0];
        for (Entry& entry : entries_) {
            if (entry.used != 0 && entry.look == look) {
                entry.used = clock_;
                return entry.image;
            }
            if (entry.used < oldest->used) {
                oldest = &entry;
            }
        }
        oldest->look = look;
        oldest->image = RenderDigit(look);
        oldest->used = clock_;
        return oldest->image;
    }

  private:
    struct Entry {
        DigitLook look;
        QImage image;
        std::uint64_t used = 0;  // 0: empty
    };
    std::array<Entry, 48> entries_;
    std::uint64_t clock_ = 0;
};

DigitPictureCache& PictureCache() {
    // Digits live on the GUI thread only.
    static DigitPictureCache cache;
    return cache;
}

}  // namespace

std::array<QPolygon, kDigitSegmentCount> DigitSegments(int width, int height, int thickness,
                                                       int separation) {
    // Coordinates of the last pixel column and row, as the outline pen covers them.
    const int w = width - 1;
    const int h = height - 1;
    const int t = thickness;
    const int s = separation;
    // Worked case, 16 x 32 with t 2 and s 1: w 15, h 31, m 15. The top bar spans rows 0..4, the
    // middle 13..17 around row 15, and the bottom 27..31. Upper verticals run from a tip at row 3
    // to one at row 14, and lower ones from row 16 to 27.
    const int m = h / 2;
    std::array<QPolygon, kDigitSegmentCount> segments;
    segments[dsTop] = HorizontalSegment(w, 0, t, s);
    segments[dsMiddle] = HorizontalSegment(w, m - t, t, s);
    segments[dsBottom] = HorizontalSegment(w, h - 2 * t, t, s);
    segments[dsUpperLeft] = VerticalSegment(0, 0, m, t, s);
    segments[dsUpperRight] = VerticalSegment(w - 2 * t, 0, m, t, s);
    segments[dsLowerLeft] = VerticalSegment(0, m - t, m, t, s);
    segments[dsLowerRight] = VerticalSegment(w - 2 * t, m - t, m, t, s);
    // The point is a triangle in the bottom-right corner whose legs are 2t - s long.
    segments[dsPoint] =
        QPolygon({QPoint(w, h), QPoint(w - 2 * t + s, h), QPoint(w, h - 2 * t + s)});
    return segments;
}

std::uint8_t DigitMask(int value) {
    // Out-of-range values take the mask of 0 rather than reading past the table.
    if (value < 0 || value > 9) {
        return kDigitMasks[0];
    }
    return kDigitMasks[static_cast<std::size_t>(value)];
}

void PaintDigit(QPainter& painter, const DigitLook& look) {
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(QRect(QPoint(0, 0), look.size), QColor::fromRgba(look.color));
    // The outline in the background colour keeps neighbouring segments apart
    // even without a separation.
    painter.setPen(QPen(QColor::fromRgba(look.color), 1));
    const auto segments =
        DigitSegments(look.size.width(), look.size.height(), look.thickness, look.separation);
    const QColor on = QColor::fromRgba(look.colorOn);
    const QColor off = QColor::fromRgba(look.colorOff);
    for (int i = 0; i < kDigitSegmentCount; ++i) {
        const bool lit = (look.mask >> i) & 1;
        painter.setBrush(lit ? on : off);
        painter.drawPolygon(segments[static_cast<std::size_t>(i)]);
    }
}

const QImage& DigitPicture(const DigitLook& look) {
    return PictureCache().Picture(look);
}

QImage RenderDigit(const DigitLook& look) {
    // When every colour is fully opaque, the image needs no alpha channel.
    const bool opaque =
        qAlpha(look.color) == 255 && qAlpha(look.colorOn) == 255 && qAlpha(look.colorOff) == 255;
    // The pixel size scales with the ratio: 16 x 32 at ratio 1.5 gives 24 x 48 pixels, while
    // painting stays in logical units.
    QImage image(look.size * look.devicePixelRatio,
                 opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(look.devicePixelRatio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    PaintDigit(painter, look);
    return image;
}

TDigit::TDigit(QWidget* parent) : QWidget(parent) {
    // The cached picture covers every pixel, so Qt need not clear the background before painting.
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(16, 32);
}

void TDigit::SetBorderStyle(TBorderStyle style) {
    if (style == borderStyle_) {
        return;
    }
    borderStyle_ = style;
    repaint();
}

void TDigit::SetColor(const QColor& color) {
    if (color == color_) {
        return;
    }
    color_ = color;
    // repaint paints at once rather than queuing, and the early return above keeps an equal colour
    // from costing a paint.
    repaint();
}

void TDigit::SetColorOff(const QColor& color) {
    if (color == colorOff_) {
        return;
    }
    colorOff_ = color;
    repaint();
}

void TDigit::SetColorOn(const QColor& color) {
    if (color == colorOn_) {
        return;
    }
    colorOn_ = color;
    repaint();
}

void TDigit::SetValue(std::int32_t value) {
    // Only value_ is compared, so setting the value already held keeps a mask written by
    // SetValueBinary. Repeating an out-of-range value fires OnOverflow each time, since value_ is
    // then 0.
    if (value == value_) {
        return;
    }
    if (value < 0 || value > 9) {
        value_ = 0;
        if (OnOverflow) {
            OnOverflow(*this);
        }
    } else {
        value_ = value;
    }
    // A written mask (the corner point, say) gives way to the digit.
    valueBinary_ = DigitMask(value_);
    repaint();
}

void TDigit::SetValueBinary(std::uint8_t mask) {
    if (mask == valueBinary_) {
        return;
    }
    valueBinary_ = mask;
    repaint();
}

void TDigit::SetThickness(std::int32_t thickness) {
    // A thickness over half the width or half the height is ignored rather than clamped; a 16 x 32
    // digit accepts up to 8.
    if (thickness > width() / 2 || thickness > height() / 2) {
        return;
    }
    thickness_ = thickness;
    update();
}

void TDigit::SetSeparation(std::int32_t separation) {
    separation_ = separation;
    update();
}

DigitLook TDigit::Look() const {
    // The pixel ratio is part of the look, so a screen with another ratio gets pictures of its
    // own.
    return {size(),          thickness_,       separation_,  color_.rgba(),
            colorOn_.rgba(), colorOff_.rgba(), valueBinary_, devicePixelRatioF()};
}

void TDigit::paintEvent(QPaintEvent* event) {
    ++paintCount_;
    QPainter painter(this);
    // The picture covers the whole digit; the painter clips it to the event's region.
    Q_UNUSED(event);
    painter.drawImage(QPoint(0, 0), DigitPicture(Look()));
}
