/*
 * Draws a millisecond value as a row of fixed-width character cells: three digits, a comma and two
 * more digits, where the first two digits may be shown dim. SetValue splits the value through
 * SplitPanelValue and repaints only the cells that changed; paintEvent copies one cached picture
 * per character and lit state, drawn on demand by Picture. SetColors and SetPixelSize empty that
 * cache, so every picture is redrawn in the new look.
 */
#include "spectator/clocktext.h"

#include "display/colors.h"

#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>

namespace spectator {

ClockText::ClockText(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ClockText"));
    // Every pixel is painted here, so nothing needs to be erased first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
    SetPixelSize(pixelSize_);
    SetValue(0);
}

void ClockText::SetColors(const DigitColors& colors, const QColor& background) {
    if (colors == colors_ && background == background_) {
        return;
    }
    colors_ = colors;
    background_ = background;
    DropPictures();
    update();
}

void ClockText::SetPixelSize(int pixelSize) {
    // An invalid cellSize_ forces the measuring even when the size is unchanged.
    if (pixelSize == pixelSize_ && cellSize_.isValid()) {
        return;
    }
    pixelSize_ = pixelSize;
    const QFontMetrics metrics(ArialFont(pixelSize_));
    int width = 0;
    // The widest of the digits and the comma sets every cell's width, so the text never shifts as
    // the digits change.
    for (char c : {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', ','}) {
        width = std::max(width, metrics.horizontalAdvance(QLatin1Char(c)));
    }
    cellSize_ = QSize(width, metrics.height());
    DropPictures();
    updateGeometry();
    update();
}

void ClockText::DropPictures() {
    for (auto& set : pictures_) {
        set.fill(QPixmap());
    }
}

QSize ClockText::sizeHint() const {
    return QSize(cellSize_.width() * kCells, cellSize_.height());
}

QRect ClockText::CellRect(int index) const {
    // Centres the row; for a widget 200 wide and a row 120 wide, left is (200 - 120) / 2 = 40.
    const int left = (width() - cellSize_.width() * kCells) / 2;
    const int top = (height() - cellSize_.height()) / 2;
    return QRect(left + index * cellSize_.width(), top, cellSize_.width(), cellSize_.height());
}

void ClockText::SetValue(std::int32_t ms) {
    value_ = ms;
    const PanelSplit split = SplitPanelValue(ms);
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
        // Only a changed cell is invalidated, so a ticking clock repaints few cells.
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

const QPixmap& ClockText::Picture(const Cell& cell) {
    // The comma takes slot 10, after the digits 0 to 9.
    const int index = cell.ch == QLatin1Char(',') ? 10 : cell.ch.digitValue();
    QPixmap& picture = pictures_[cell.lit ? 1 : 0][index];
    if (picture.isNull()) {
        const qreal ratio = devicePixelRatioF();
        // Device pixels: a 20x30 cell at ratio 2 gives a 40x60 pixmap that still paints as 20x30.
        picture = QPixmap(cellSize_ * ratio);
        picture.setDevicePixelRatio(ratio);
        picture.fill(background_);
        QPainter p(&picture);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setFont(ArialFont(pixelSize_));
        p.setPen(QColorFromTColor(cell.lit ? colors_.lit : colors_.dim));
        p.drawText(QRect(QPoint(0, 0), cellSize_), Qt::AlignCenter, QString(cell.ch));
    }
    return picture;
}

void ClockText::paintEvent(QPaintEvent* event) {
    ++paintCount_;
    QPainter p(this);
    const QRect text(CellRect(0).topLeft(), sizeHint());
    // Only the margins around the text are filled; the cells are copies.
    const QRegion margins = event->region() - text;
    for (const QRect& r : margins) {
        p.fillRect(r, background_);
    }
    for (int i = 0; i < kCells; ++i) {
        const QRect cell = CellRect(i);
        if (event->region().intersects(cell)) {
            p.drawPixmap(cell.topLeft(), Picture(cells_[i]));
        }
    }
}

void ClockText::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A resize moves the centred cells, so the whole widget is repainted.
    update();
}

}  // namespace spectator
