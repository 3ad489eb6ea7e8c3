#include "paneldigit.h"

#include <QImage>
#include <QPainter>

#include <utility>

PanelDigit::PanelDigit(QObject* panel, const QString& name, const QRect& geometry,
                       std::function<void(PanelDigit&, const QRect&)> changed)
    : QObject(panel), geometry_(geometry), changed_(std::move(changed)) {
    setObjectName(name);
    const auto segments =
        DigitSegments(geometry.width(), geometry.height(), Thickness(), Separation());
    const QRect own(QPoint(0, 0), geometry.size());
    for (std::size_t i = 0; i < segments.size(); ++i) {
        // The outline pen reaches half a pixel past the corners.
        segmentAreas_[i] = segments[i].boundingRect().adjusted(-1, -1, 1, 1) & own;
    }
}

void PanelDigit::ColoursChanged() {
    pictures_.fill(QImage());
    Changed(geometry_);
}

void PanelDigit::Changed(const QRect& area) {
    if (changed_) {
        changed_(*this, area);
    }
}

// Only the segments that went on or off differ between the two pictures
// (the outlines keep the background colour either way), so only their
// area need be drawn and sent again: most steps of the hundredths change a
// part of the digit.
void PanelDigit::MaskChanged(std::uint8_t before) {
    const std::uint8_t flipped = before ^ valueBinary_;
    QRect area;
    for (int i = 0; i < kDigitSegmentCount; ++i) {
        if ((flipped >> i) & 1) {
            area |= segmentAreas_[static_cast<std::size_t>(i)];
        }
    }
    if (!area.isEmpty()) {
        Changed(area.translated(geometry_.topLeft()));
    }
}

void PanelDigit::SetColor(const QColor& color) {
    if (color == color_) {
        return;
    }
    color_ = color;
    ColoursChanged();
}

void PanelDigit::SetColorOff(const QColor& color) {
    if (color == colorOff_) {
        return;
    }
    colorOff_ = color;
    ColoursChanged();
}

void PanelDigit::SetColorOn(const QColor& color) {
    if (color == colorOn_) {
        return;
    }
    colorOn_ = color;
    ColoursChanged();
}

void PanelDigit::SetValue(std::int32_t value) {
    if (value == value_) {
        return;
    }
    const std::uint8_t before = valueBinary_;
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
    MaskChanged(before);
}

void PanelDigit::SetValueBinary(std::uint8_t mask) {
    if (mask == valueBinary_) {
        return;
    }
    const std::uint8_t before = valueBinary_;
    valueBinary_ = mask;
    MaskChanged(before);
}

DigitLook PanelDigit::Look(qreal devicePixelRatio) const {
    return {geometry_.size(), Thickness(),      Separation(), color_.rgba(),
            colorOn_.rgba(),  colorOff_.rgba(), valueBinary_, devicePixelRatio};
}

const QImage& PanelDigit::Picture(qreal devicePixelRatio) {
    if (picturesRatio_ != devicePixelRatio) {
        pictures_.fill(QImage());
        picturesRatio_ = devicePixelRatio;
    }
    QImage& picture = pictures_[valueBinary_];
    if (picture.isNull()) {
        // Shared with the other digits of the same look.
        picture = DigitPicture(Look(devicePixelRatio));
    }
    return picture;
}

namespace {

// Bounding box of the pixels the caption's text touches, found by drawing
// it once: the font's metrics give the advance, not where the ink falls.
QRect FindInkRect(const PanelCaption& caption) {
    const QRect place = caption.Geometry();
    QImage ink(place.size(), QImage::Format_ARGB32_Premultiplied);
    ink.fill(Qt::transparent);
    {
        QPainter painter(&ink);
        painter.translate(-place.topLeft());
        caption.Paint(painter);
    }
    QRect found;
    for (int y = 0; y < ink.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(ink.constScanLine(y));
        for (int x = 0; x < ink.width(); ++x) {
            if (qAlpha(line[x]) != 0) {
                found |= QRect(x, y, 1, 1);
            }
        }
    }
    // One pixel more on each side: a glyph drawn over an opaque background
    // may be smoothed a little wider than over a transparent one.
    return found.isNull() ? QRect()
                          : found.adjusted(-1, -1, 1, 1).translated(place.topLeft()) & place;
}

}  // namespace

PanelCaption::PanelCaption(QObject* panel, const QString& name, const QString& text,
                           const QRect& geometry, const QFont& font, Qt::Alignment alignment,
                           const QColor& color)
    : QObject(panel),
      text_(text),
      geometry_(geometry),
      font_(font),
      alignment_(alignment),
      color_(color) {
    setObjectName(name);
    inkRect_ = FindInkRect(*this);
}

void PanelCaption::Paint(QPainter& painter) const {
    // As a label draws its plain text through the style: the palette's text
    // colour as the pen, left to right, clipped to the label's area.
    painter.save();
    painter.setClipRect(geometry_, Qt::IntersectClip);
    painter.setFont(font_);
    painter.setPen(color_);
    painter.drawText(geometry_, static_cast<int>(alignment_) | Qt::TextForceLeftToRight, text_);
    painter.restore();
}
