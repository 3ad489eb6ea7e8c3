#pragma once

#include "display/timepanels.h"

#include <QColor>
#include <QPixmap>
#include <QWidget>

#include <array>
#include <cstdint>

namespace audience {

// The running time in large letters, "012,34" like the main window's time
// panel: seconds in three places, leading zeros in the dim colour, the
// hundredths smaller, as race displays show them. Each character has a cell
// of its own and only cells whose character or colour changed are
// repainted, by copying a picture drawn once per size and colour; while a
// run is timed that is mostly the two small cells of the hundredths, which
// keeps what goes to the X server small for letters a third of a screen
// high.
class ClockText final : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kCells = 6;  // three seconds digits, comma, two hundredths digits

    explicit ClockText(QWidget* parent = nullptr);

    void SetColors(const DigitColors& colors, const QColor& background);
    // The letters' size when the widget has room for it; in a narrower
    // widget they shrink until the time fits.
    void SetPixelSize(int pixelSize);
    int ShownPixelSize() const { return pixelSize_; }
    // Where the time is painted.
    QRect TextRect() const;
    // Milliseconds, as the main window's time panel takes them.
    void SetValue(std::int32_t ms);
    std::int32_t Value() const { return value_; }
    // What the cells show, e.g. "012,34".
    QString Text() const;

    int PaintCount() const { return paintCount_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, 0}; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    struct Cell {
        QChar ch = QLatin1Char('0');
        bool lit = false;
        bool operator==(const Cell&) const = default;
    };
    // The comma and the hundredths are the small cells.
    static bool Small(int index) { return index >= 3; }
    QRect CellRect(int index) const;
    QSize TextSize() const;
    void ApplyPixelSize();
    const QPixmap& Picture(int index);
    void DropPictures();

    DigitColors colors_;
    QColor background_ = Qt::black;
    int wantedPixelSize_ = 48;
    int pixelSize_ = 0;  // as shown: wanted, or less in a narrow widget
    QSize cellSize_;
    QSize smallCellSize_;
    int baselineShift_ = 0;  // from the top of a large cell to the top of a small one
    std::int32_t value_ = 0;
    std::array<Cell, kCells> cells_{};
    // Pictures of '0'..'9' and ',' in the dim and the lit colour, large and small.
    std::array<std::array<std::array<QPixmap, 11>, 2>, 2> pictures_{};
    int paintCount_ = 0;
};

}  // namespace audience
