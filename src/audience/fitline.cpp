/*
 * Fits a line made of text parts into a box, and provides a widget that shows such a line.
 * FitParts first tries the requested size, shrinking it by binary search down to three quarters of
 * it. If the line is still too wide, it picks the largest size at which the kept parts plus one
 * ellipsis per shortening part fit, then shortens those parts to widths handed out by ShareOut.
 * FitLine stores its parts, size and colour, refits through Refit after every change or resize,
 * and paints the fitted texts joined into one line.
 */
#include "audience/fitline.h"

#include "platform/desktop/designfonts.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <numeric>

namespace audience {

namespace {

// One ellipsis character; its width is the least room that FitParts reserves for each non-empty
// shortening part.
const QChar kEllipsis(0x2026);

QString Joined(const std::vector<QString>& texts) {
    // Concatenates the texts in order.
    return std::accumulate(texts.begin(), texts.end(), QString());
}

std::vector<QString> Whole(const std::vector<LinePart>& parts) {
    std::vector<QString> texts;
    for (const LinePart& part : parts) {
        texts.push_back(part.text);
    }
    return texts;
}

}  // namespace

// Visits the texts from the smallest need to the largest; each one gets the smaller of its need
// and an equal share of what is left. For example, needs {50, 200, 300} with room 400 get 50, then
// 175 (350/2), then 175. An empty list returns an empty result.
std::vector<int> ShareOut(const std::vector<int>& needs, int room) {
    std::vector<std::size_t> order(needs.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](auto a, auto b) { return needs[a] < needs[b]; });
    std::vector<int> given(needs.size(), 0);
    std::size_t left = needs.size();
    for (std::size_t i : order) {
        // Room that has gone negative gives shares of 0 rather than negative widths.
        const int share = std::max(0, room) / static_cast<int>(left);
        given[i] = std::min(needs[i], share);
        room -= given[i];
        --left;
    }
    return given;
}

QString FittedLine::Text() const {
    return Joined(texts);
}

int ShrinkFloor(int pixelSize) {
    // For example, 24 gives 18; a size of 1 stays at 1.
    return std::max(1, pixelSize * 3 / 4);
}

int LargestFittingSize(int low, int high, const std::function<bool(int size)>& fits) {
    // For example, searching [18, 24] when sizes up to 21 fit tries 21, then 23, then 22, and
    // returns 21; when nothing fits it returns low - 1.
    int best = low - 1;
    while (low <= high) {
        const int mid = low + (high - low) / 2;
        if (fits(mid)) {
            best = mid;
            low = mid + 1;
        } else {
            high = mid - 1;
        }
    }
    return best;
}

FittedLine FitParts(const std::vector<LinePart>& parts, int width, int height, int pixelSize,
                    const FontOfSize& font) {
    const auto advance = [&](int size, const QString& text) {
        return QFontMetrics(font(size)).horizontalAdvance(text);
    };
    int top = std::max(1, pixelSize);
    // A height of 0 or less means the widget has not been laid out yet, so only the width limits
    // the size.
    if (height > 0) {
        // The line's height bounds the letters too.
        top = std::max(1, LargestFittingSize(1, top, [&](int size) {
                           return QFontMetrics(font(size)).height() <= height;
                       }));
    }
    FittedLine out;
    const QString whole = Joined(Whole(parts));
    // A small height may already have pushed top below three quarters of the size, so the floor is
    // capped at top to keep the search range non-empty.
    const int floor = std::min(top, ShrinkFloor(pixelSize));
    const int size =
        LargestFittingSize(floor, top, [&](int s) { return advance(s, whole) <= width; });
    // A result below the floor is the search's low - 1, meaning the line is too wide even at the
    // floor.
    if (size >= floor) {
        out.pixelSize = size;
        out.texts = Whole(parts);
        out.width = advance(size, whole);
        return out;
    }

    // Too wide even at the floor: the parts that keep their text, and an
    // ellipsis for each that shortens, decide the size.
    const auto least = [&](int s) {
        const QFontMetrics m(font(s));
        int w = 0;
        for (const LinePart& part : parts) {
            w += part.shortens && !part.text.isEmpty() ? m.horizontalAdvance(kEllipsis)
                                                       : m.horizontalAdvance(part.text);
        }
        return w;
    };
    out.pixelSize =
        std::max(1, LargestFittingSize(1, floor, [&](int s) { return least(s) <= width; }));
    const QFontMetrics m(font(out.pixelSize));
    // The room left after subtracting the kept parts, which may be negative.
    int room = width;
    std::vector<int> needs;
    std::vector<std::size_t> shortening;
    // needs is filled in the order of the shortening indexes, so given[k] belongs to
    // shortening[k].
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (parts[i].shortens) {
            shortening.push_back(i);
            needs.push_back(m.horizontalAdvance(parts[i].text));
        } else {
            room -= m.horizontalAdvance(parts[i].text);
        }
    }
    out.texts = Whole(parts);
    // Letters that join across parts can add a pixel; the next round takes it.
    for (int round = 0; round < 3; ++round) {
        const std::vector<int> given = ShareOut(needs, room);
        for (std::size_t k = 0; k < shortening.size(); ++k) {
            const QString& text = parts[shortening[k]].text;
            // elidedText returns the text unchanged when it fits in its share, and otherwise cuts
            // the end and adds an ellipsis.
            out.texts[shortening[k]] = m.elidedText(text, Qt::ElideRight, given[k]);
        }
        out.width = m.horizontalAdvance(Joined(out.texts));
        if (out.width <= width) {
            break;
        }
        // The next round shares out less by the amount of the overflow; for example, width 300 and
        // a joined width of 302 take 2 pixels off. After the third round the last result stands.
        room -= out.width - width;
    }
    return out;
}

FitLine::FitLine(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void FitLine::SetText(const QString& text, bool shortens) {
    SetParts({{text, shortens}});
}

void FitLine::SetParts(std::vector<LinePart> parts) {
    // Comparing both ranges also compares their lengths, so an identical list causes no refit and
    // no repaint.
    const bool same = std::equal(parts.begin(), parts.end(), parts_.begin(), parts_.end(),
                                 [](const LinePart& a, const LinePart& b) {
                                     return a.text == b.text && a.shortens == b.shortens;
                                 });
    if (same) {
        return;
    }
    parts_ = std::move(parts);
    // sizeHint depends on the text, so the layout has to ask for it again.
    updateGeometry();
    Refit();
}

void FitLine::SetLook(int pixelSize, const QColor& color) {
    if (pixelSize == pixelSize_ && color == color_) {
        return;
    }
    pixelSize_ = pixelSize;
    color_ = color;
    updateGeometry();
    Refit();
}

void FitLine::SetAlignment(Qt::Alignment alignment) {
    // Only the horizontal flags are kept; TextRect always centres the text vertically.
    alignment_ = alignment & Qt::AlignHorizontal_Mask;
    update();
}

QString FitLine::text() const {
    QString all;
    for (const LinePart& part : parts_) {
        all += part.text;
    }
    return all;
}

QRect FitLine::TextRect() const {
    const int h = QFontMetrics(platform::ArialFont(fitted_.pixelSize)).height();
    int x = 0;
    if (alignment_ & Qt::AlignRight) {
        x = width() - fitted_.width;
    } else if (alignment_ & Qt::AlignHCenter) {
        x = (width() - fitted_.width) / 2;
    }
    return QRect(x, (height() - h) / 2, fitted_.width, h);
}

QSize FitLine::sizeHint() const {
    const QFontMetrics m(platform::ArialFont(pixelSize_));
    // The hint uses the full text at the wanted size, while the minimum of 0 still lets a layout
    // squeeze the line.
    return {m.horizontalAdvance(text()), m.height()};
}

void FitLine::Refit() {
    fitted_ = FitParts(parts_, width(), height(), pixelSize_,
                       [](int size) { return platform::ArialFont(size); });
    update();
}

void FitLine::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Refit();
}

void FitLine::paintEvent(QPaintEvent*) {
    // Empty texts occur only when there are no parts, because every other path copies all the
    // parts.
    if (fitted_.texts.empty()) {
        return;
    }
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(platform::ArialFont(fitted_.pixelSize));
    p.setPen(color_);
    // The parts are drawn as one string, so any joins between letters across parts match the
    // joined width that FitParts measured.
    p.drawText(TextRect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, fitted_.Text());
}

}  // namespace audience
