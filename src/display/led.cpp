/*
 * Draws 16 x 16 lamps from fixed pixel maps. Each map holds one colour slot per pixel, checked at
 * compile time by ParseMap, and LedSlotColor turns a slot and a lamp kind into a colour. TLed
 * picks the map by shape and lit state and fills each non-zero pixel. Setting the value repaints,
 * updates the linked label's caption and then calls OnChange. A left press followed by a left
 * release inside the lamp calls OnClick.
 */
#include "led.h"

#include <QMouseEvent>
#include <QPainter>

#include <stdexcept>
#include <string_view>

namespace {

// Rows of digits, '.' for slot 0; a malformed row fails the build.
consteval TLedPixelMap ParseMap(std::array<std::string_view, kLedSize> rows) {
    // Because the function is consteval, a throw here stops compilation instead of failing at run
    // time; a '3' is stored as slot 3.
    TLedPixelMap map{};
    for (std::size_t y = 0; y < rows.size(); ++y) {
        if (rows[y].size() != kLedSize) {
            throw std::logic_error("lamp row must have 16 cells");
        }
        for (std::size_t x = 0; x < kLedSize; ++x) {
            const char c = rows[y][x];
            if (c == '.') {
                map[y][x] = 0;
            } else if (c >= '1' && c <= '6') {
                map[y][x] = static_cast<std::uint8_t>(c - '0');
            } else {
                throw std::logic_error("lamp cell must be '.' or 1..6");
            }
        }
    }
    return map;
}

constexpr TLedPixelMap kCircleDark = ParseMap({
    ".....222222.....",
    "...2233333322...",
    "..233333333331..",
    ".23333333333331.",
    ".23334443333331.",
    "2333443333333331",
    "2333433333333331",
    "2333433333333331",
    "2333333333333331",
    "2333333333333331",
    "2333333333333331",
    ".23333333333331.",
    ".23333333333331.",
    "..133333333331..",
    "...1133333311...",
    ".....111111.....",
});

constexpr TLedPixelMap kCircleLit = ParseMap({
    ".....222222.....",
    "...2234444422...",
    "..234455544441..",
    ".23455544444441.",
    ".24566644444441.",
    "2345664444444431",
    "2455644444444431",
    "2454444444444431",
    "2454444444444431",
    "2444444444444331",
    "2444444444444331",
    ".24444444444331.",
    ".24444444443331.",
    "..144444433331..",
    "...1133333311...",
    ".....111111.....",
});

constexpr TLedPixelMap kRectangleDark = ParseMap({
    "................",
    "................",
    "................",
    "2222222222222222",
    "2333333333333331",
    "2344443333333331",
    "2344333333333331",
    "2333333333333331",
    "2333333333333331",
    "2333333333333331",
    "2333333333333331",
    "2333333333333331",
    "2111111111111111",
    "................",
    "................",
    "................",
});

constexpr TLedPixelMap kRectangleLit = ParseMap({
    "................",
    "................",
    "................",
    "2222222222222222",
    "2444444444444441",
    "2455555555555431",
    "2456554444444431",
    "2455544444444431",
    "2455444444444431",
    "2454444444444431",
    "2444444444444431",
    "2433333333333331",
    "2111111111111111",
    "................",
    "................",
    "................",
});

struct SlotPair {
    QRgb body;       // slot 4
    QRgb highlight;  // slot 5
};

// Indexed by TLedKind.
constexpr std::array<SlotPair, 7> kKindSlots = {{
    {qRgb(255, 0, 0), qRgb(255, 0, 255)},        // lkRed
    {qRgb(0, 255, 0), qRgb(255, 255, 0)},        // lkGreen
    {qRgb(255, 255, 0), qRgb(255, 255, 255)},    // lkYellow
    {qRgb(0, 128, 128), qRgb(0, 255, 255)},      // lkCyan
    {qRgb(255, 0, 255), qRgb(255, 255, 255)},    // lkMagenta
    {qRgb(0, 0, 255), qRgb(0, 255, 255)},        // lkBlue
    {qRgb(128, 128, 128), qRgb(192, 192, 192)},  // lkWhite
}};

}  // namespace

const TLedPixelMap& LedPixelMap(TLedShape shape, bool lit) {
    // Any shape other than lsRectangle gets the circle.
    if (shape == lsRectangle) {
        return lit ? kRectangleLit : kRectangleDark;
    }
    return lit ? kCircleLit : kCircleDark;
}

QColor LedSlotColor(TLedKind kind, int slot) {
    const auto index = static_cast<std::size_t>(kind);
    // Slots 1, 2, 3 and 6 are the same for every kind; only 4 and 5 come from kKindSlots. A kind
    // outside its seven rows gives an invalid colour, as slot 0 and any other slot do.
    switch (slot) {
        case 1:
        case 6:
            return QColor(255, 255, 255);
        case 2:
            return QColor(128, 128, 128);
        case 3:
            return QColor(0, 0, 0);
        case 4:
            return index < kKindSlots.size() ? QColor(kKindSlots[index].body) : QColor();
        case 5:
            return index < kKindSlots.size() ? QColor(kKindSlots[index].highlight) : QColor();
        default:
            return QColor();
    }
}

TLed::TLed(QWidget* parent) : QWidget(parent) {
    // The size is fixed at the map's size, because the maps are drawn pixel for pixel and do not
    // scale.
    resize(kLedSize, kLedSize);
}

void TLed::SetKind(TLedKind kind) {
    if (kind == kind_) {
        return;
    }
    kind_ = kind;
    repaint();
}

void TLed::SetShape(TLedShape shape) {
    if (shape == shape_) {
        return;
    }
    shape_ = shape;
    repaint();
}

void TLed::SetValue(bool value) {
    // An equal value returns early: no paint, no label update and no OnChange.
    if (value == value_) {
        return;
    }
    // The new picture is painted and the label updated before OnChange runs, so the handler sees
    // both already changed.
    value_ = value;
    repaint();
    UpdateLabel();
    if (OnChange) {
        OnChange(*this);
    }
}

void TLed::SetLabelLinked(QLabel* label) {
    if (label == label_) {
        return;
    }
    label_ = label;
    // A null label is accepted, and UpdateLabel then leaves it alone.
    UpdateLabel();
}

void TLed::SetLabelOnText(const QString& text) {
    if (text == labelOnText_) {
        return;
    }
    labelOnText_ = text;
    UpdateLabel();
}

void TLed::SetLabelOffText(const QString& text) {
    if (text == labelOffText_) {
        return;
    }
    labelOffText_ = text;
    UpdateLabel();
}

void TLed::UpdateLabel() {
    if (label_) {
        label_->setText(value_ ? labelOnText_ : labelOffText_);
    }
}

void TLed::paintEvent(QPaintEvent*) {
    ++paintCount_;
    QPainter painter(this);
    // This makes up to 256 single-pixel fills, each looking up its colour afresh.
    const TLedPixelMap& map = LedPixelMap(shape_, value_);
    for (int y = 0; y < kLedSize; ++y) {
        for (int x = 0; x < kLedSize; ++x) {
            const int slot = map[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
            if (slot != 0) {
                painter.fillRect(x, y, 1, 1, LedSlotColor(kind_, slot));
            }
        }
    }
}

void TLed::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // Only the left button arms the click; other buttons pass through unchanged.
        pressed_ = true;
    }
    QWidget::mousePressEvent(event);
}

void TLed::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // Releasing outside the lamp cancels the click, and any left release disarms it, so a
        // later release cannot fire on an old press.
        const bool inside = rect().contains(event->position().toPoint());
        const bool click = pressed_ && inside;
        pressed_ = false;
        if (click && OnClick) {
            OnClick(*this);
        }
    }
    QWidget::mouseReleaseEvent(event);
}
