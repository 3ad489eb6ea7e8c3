/*
 * Draws a six-cell time readout in which every character is copied from a cached picture, kept per
 * size class (large or small), lit state and glyph. SetValue splits the milliseconds, compares
 * each new cell with the old one and schedules a repaint only for cells that changed; paintEvent
 * fills the margins with the background and copies pictures into the damaged cells. ApplyPixelSize
 * runs on every resize and finds the largest font size up to the wanted one at which all six cells
 * fit. Because each picture bakes in both the size and the colours, any change to either must drop
 * the cache through DropPictures.
 */
#include "audience/clocktext.h"

#include "audience/fitline.h"
#include "display/colors.h"
#include "platform/desktop/designfonts.h"

#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>

namespace audience {

ClockText::ClockText(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ClockText"));
    // Every pixel is painted here, so nothing needs to be erased first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
    // The cell sizes must exist before SetValue, because SetValue uses CellRect to mark changed
    // cells for repainting.
    SetPixelSize(wantedPixelSize_);
    SetValue(0);
}

void ClockText::SetColors(const DigitColors& colors, const QColor& background) {
    // Leaving everything unchanged keeps the cached pictures and avoids a repaint.
    if (colors == colors_ && background == background_) {
        return;
    }
    colors_ = colors;
    background_ = background;
    DropPictures();
    update();
}

namespace {

// The hundredths at three fifths of the seconds' height.
int SmallPixelSize(int pixelSize) {
    // For example 48 gives 28 and 10 gives 6; a size of 1 would give 0, so max keeps it at 1.
    return std::max(1, pixelSize * 3 / 5);
}

// Each cell is as wide as the widest digit or comma, so the digits do not shift sideways as the
// value changes.
QSize CellSize(const QFontMetrics& metrics) {
    int width = 0;
    for (char c : {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', ','}) {
        width = std::max(width, metrics.horizontalAdvance(QLatin1Char(c)));
    }
    return QSize(width, metrics.height());
}

// Three large cells and three small ones.
QSize TextSizeAt(int pixelSize) {
    const QSize large = CellSize(QFontMetrics(platform::ArialFont(pixelSize)));
    const QSize small = CellSize(QFontMetrics(platform::ArialFont(SmallPixelSize(pixelSize))));
    return QSize(large.width() * 3 + small.width() * 3, large.height());
}

}  // namespace

void ClockText::SetPixelSize(int pixelSize) {
    wantedPixelSize_ = std::max(1, pixelSize);
    ApplyPixelSize();
}

void ClockText::ApplyPixelSize() {
    int pixelSize = wantedPixelSize_;
    // With an empty widget nothing could fit and the search would fall to 1, so the wanted size is
    // kept until the widget has a size.
    if (!size().isEmpty()) {
        // A binary search works here because the text's width and height grow with the font size.
        pixelSize = std::max(1, LargestFittingSize(1, wantedPixelSize_, [&](int s) {
                                 const QSize text = TextSizeAt(s);
                                 return text.width() <= width() && text.height() <= height();
                             }));
    }
    // cellSize_ starts out invalid, so the first call always computes the metrics.
    if (pixelSize == pixelSize_ && cellSize_.isValid()) {
        return;
    }
    pixelSize_ = pixelSize;
    const QFontMetrics large(platform::ArialFont(pixelSize_));
    const QFontMetrics small(platform::ArialFont(SmallPixelSize(pixelSize_)));
    cellSize_ = CellSize(large);
    smallCellSize_ = CellSize(small);
    // The small cells move down by the difference in ascent; for example, ascents of 44 and 26
    // give a shift of 18.
    baselineShift_ = large.ascent() - small.ascent();  // one baseline for both
    DropPictures();
    updateGeometry();
    update();
}

void ClockText::DropPictures() {
    for (auto& sized : pictures_) {
        for (auto& set : sized) {
            // A null picture makes Picture draw that glyph again on its next use.
            set.fill(QPixmap());
        }
    }
}

QSize ClockText::TextSize() const {
    return QSize(cellSize_.width() * 3 + smallCellSize_.width() * 3, cellSize_.height());
}

QSize ClockText::sizeHint() const {
    // The hint uses the wanted size rather than the shrunk one, so a layout offers room for the
    // full size.
    return TextSizeAt(wantedPixelSize_);
}

QRect ClockText::TextRect() const {
    return CellRect(0).united(CellRect(kCells - 1)).united(CellRect(2));
}

QRect ClockText::CellRect(int index) const {
    const QSize text = TextSize();
    // Integer division centres the text; when the spare space is odd, the extra pixel ends up
    // right of and below the text.
    const int left = (width() - text.width()) / 2;
    const int top = (height() - text.height()) / 2;
    if (!Small(index)) {
        return QRect(left + index * cellSize_.width(), top, cellSize_.width(), cellSize_.height());
    }
    // For example, with large cells 30 wide and small cells 18 wide, index 4 starts at left + 90 +
    // 18.
    return QRect(left + 3 * cellSize_.width() + (index - 3) * smallCellSize_.width(),
                 top + baselineShift_, smallCellSize_.width(), smallCellSize_.height());
}

void ClockText::SetValue(std::int32_t ms) {
    value_ = ms;
    const PanelSplit split = SplitPanelValue(ms);
    // Taking d % 10 keeps every cell to a single character.
    const auto digit = [](std::int32_t d) { return QChar(QLatin1Char(char('0' + d % 10))); };
    const std::array<Cell, kCells> next{{
        {digit(split.digits[0]), split.firstLit},
        {digit(split.digits[1]), split.secondLit},
        {digit(split.digits[2]), true},
        {QLatin1Char(','), true},
        {digit(split.digits[3]), true},
        {digit(split.digits[4]), true},
    }};
    for (int i = 0; i < kCells; ++i) {
        // Cell compares both the character and the lit flag, so a digit that only switches between
        // dim and lit is also repainted.
        if (next[i] != cells_[i]) {
            cells_[i] = next[i];
            update(CellRect(i));
        }
    }
}

QString ClockText::Text() const {
    QString text;
    for (const Cell& cell : cells_) {
        text += cell.ch;
    }
    return text;
}

const QPixmap& ClockText::Picture(int index) {
    const Cell& cell = cells_[index];
    const bool small = Small(index);
    // Digits map to glyphs 0 to 9 and the comma to 10, matching the 11 pictures in each set.
    const int glyph = cell.ch == QLatin1Char(',') ? 10 : cell.ch.digitValue();
    QPixmap& picture = pictures_[small ? 1 : 0][cell.lit ? 1 : 0][glyph];
    if (picture.isNull()) {
        const QSize size = small ? smallCellSize_ : cellSize_;
        const qreal ratio = devicePixelRatioF();
        // The picture is sized in device pixels so it stays sharp at high DPI, while its pixel
        // ratio makes drawPixmap place it at its logical size.
        picture = QPixmap(size * ratio);
        picture.setDevicePixelRatio(ratio);
        // The background is filled in because the picture is copied over the widget as it is, and
        // the widget is marked as painting opaquely.
        picture.fill(background_);
        QPainter p(&picture);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setFont(platform::ArialFont(small ? SmallPixelSize(pixelSize_) : pixelSize_));
        p.setPen(QColorFromTColor(cell.lit ? colors_.lit : colors_.dim));
        p.drawText(QRect(QPoint(0, 0), size), Qt::AlignCenter, QString(cell.ch));
    }
    return picture;
}

void ClockText::paintEvent(QPaintEvent* event) {
    ++paintCount_;
    QPainter p(this);
    QRegion cells;
    for (int i = 0; i < kCells; ++i) {
        cells += CellRect(i);
    }
    // Only what lies around the cells is filled; the cells are copies.
    const QRegion margins = event->region() - cells;
    for (const QRect& r : margins) {
        // Without this fill, the margins would show stale content, because nothing is erased
        // before painting.
        p.fillRect(r, background_);
    }
    for (int i = 0; i < kCells; ++i) {
        const QRect cell = CellRect(i);
        // Only the cells that the damaged region touches are copied again.
        if (event->region().intersects(cell)) {
            p.drawPixmap(cell.topLeft(), Picture(i));
        }
    }
}

void ClockText::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    ApplyPixelSize();
    // ApplyPixelSize may return early when the size stays the same, but the centred cells still
    // move, so the whole widget is repainted.
    update();
}

}  // namespace audience
