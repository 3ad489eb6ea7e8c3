/*
 * Lays out one standings page as cells and paints it. LayOutStandings measures every column at a
 * trial letter size and picks the largest size at which everything fits the width. Failing that,
 * it picks a size at which only the uncut columns fit and elides the names. It then places the
 * cells line by line. StandingsView holds the page and colours, rebuilds the layout on each paint,
 * and calls OnLinesChanged when height or letter size changes how many lines fit.
 */
#include "audience/standingsview.h"

#include "platform/desktop/designfonts.h"

#include <QFontMetrics>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>

namespace audience {

namespace {

// Grey, used for participant lines without a place.
const QColor kQuiet(0xC0, 0xC0, 0xC0);
const QChar kEllipsis(0x2026);

bool Ranked(const StandingsLine& line) {
    return !line.heading && !line.entry && !line.rank.isEmpty();
}

// What the columns need at one size, each as wide as its widest text.
struct Needs {
    // One zero's width separates neighbouring columns.
    int gutter = 0;
    int rank = 0;
    int number = 0;
    int name = 0;
    int result = 0;
    int gap = 0;
    int span = 0;  // a reason or a start list's class, in place of result and gap

    // With gutter 10, rank 30, number 40, result 80 and gap 60: Lead is 90, RankedBlock 150, Fixed
    // 250, and Wanted is 250 plus the widest name.
    int Lead() const { return (rank ? rank + gutter : 0) + (number ? number + gutter : 0); }
    int RankedBlock() const { return result + (gap ? gutter + gap : 0); }
    // The texts that are never cut, with the gutter before the right block.
    int Fixed() const { return Lead() + (RankedBlock() ? gutter + RankedBlock() : 0); }
    // A reason gives way to the names; a start list's class is its only
    // other column and counts for the size.
    int Wanted() const { return Fixed() + name + (!RankedBlock() && span ? gutter + span : 0); }
};

// Headings take no column. Number and name are measured on every other line; result and gap only
// on ranked lines. The result text of the remaining lines widens span.
Needs Measure(const StandingsPage& page, const QFontMetrics& m) {
    Needs n;
    n.gutter = m.horizontalAdvance(QLatin1Char('0'));
    for (const StandingsLine& line : page) {
        if (line.heading) {
            continue;
        }
        n.number = std::max(n.number, m.horizontalAdvance(line.number));
        n.name = std::max(n.name, m.horizontalAdvance(line.name));
        if (Ranked(line)) {
            n.rank = std::max(n.rank, m.horizontalAdvance(line.rank));
            n.result = std::max(n.result, m.horizontalAdvance(line.result));
            n.gap = std::max(n.gap, m.horizontalAdvance(line.gap));
        } else {
            n.span = std::max(n.span, m.horizontalAdvance(line.result));
        }
    }
    return n;
}

}  // namespace

int StandingsLineHeight(int pixelSize) {
    return pixelSize * 5 / 4;
}

StandingsLayout LayOutStandings(const StandingsPage& page, int width, int pixelSize,
                                const FontOfSize& font) {
    const auto measure = [&](int size) { return Measure(page, QFontMetrics(font(size))); };
    // A result below floor is treated as no size between floor and pixelSize fitting.
    const int floor = ShrinkFloor(pixelSize);
    int size =
        LargestFittingSize(floor, pixelSize, [&](int s) { return measure(s).Wanted() <= width; });
    if (size < floor) {
        // Names shorten; the numbers decide how small it gets.
        size = std::max(1, LargestFittingSize(1, floor, [&](int s) {
                            const int ellipsis = QFontMetrics(font(s)).horizontalAdvance(kEllipsis);
                            return measure(s).Fixed() + ellipsis <= width;
                        }));
    }
    const QFontMetrics m(font(size));
    const Needs n = measure(size);
    const int nameLeft = n.Lead();
    // Ranked lines: the name takes all between number and result. Other
    // lines: the name as wide as the widest, the reason or class the rest.
    const int rankedName = std::max(0, width - n.Fixed());
    int nameColumn = std::min(n.name, rankedName);
    if (!n.RankedBlock() && n.span) {
        // Without ranked lines but with a class or reason, ShareOut divides the room after the
        // lead; its first share is the name column.
        nameColumn = ShareOut({n.name, n.span}, std::max(0, width - nameLeft - n.gutter))[0];
    }
    const int spanLeft = nameLeft + nameColumn + n.gutter;

    StandingsLayout out;
    out.pixelSize = size;
    // Taken from the requested size, not the chosen one, so that LinesThatFit and the layout
    // agree.
    out.lineHeight = StandingsLineHeight(pixelSize);
    int y = 0;
    for (const StandingsLine& line : page) {
        StandingsRow row;
        row.heading = line.heading;
        row.quiet = !line.heading && !line.entry && line.rank.isEmpty();
        const auto cell = [&](int left, int w, const QString& text, Qt::Alignment align,
                              bool shortens) {
            StandingsCell c{QRect(left, y, std::max(0, w), out.lineHeight), text, align, false};
            if (shortens) {
                // Elided with metrics of the chosen size; shortened records whether anything was
                // cut.
                c.text = m.elidedText(text, Qt::ElideRight, c.rect.width());
                c.shortened = c.text != text;
            }
            row.cells.push_back(c);
        };
        if (line.heading) {
            cell(0, width, line.name, Qt::AlignLeft, true);
        } else {
            if (n.rank) {
                cell(0, n.rank, line.rank, Qt::AlignRight, false);
            }
            if (n.number) {
                cell(n.rank ? n.rank + n.gutter : 0, n.number, line.number, Qt::AlignRight, false);
            }
            if (Ranked(line)) {
                cell(nameLeft, rankedName, line.name, Qt::AlignLeft, true);
                cell(width - n.RankedBlock(), n.result, line.result, Qt::AlignRight, false);
                if (n.gap) {
                    cell(width - n.gap, n.gap, line.gap, Qt::AlignRight, false);
                }
            } else {
                // Without a reason or class, the name takes the rest of the line.
                cell(nameLeft, line.result.isEmpty() ? width - nameLeft : nameColumn, line.name,
                     Qt::AlignLeft, true);
                if (!line.result.isEmpty()) {
                    // A start list's class reads from the left, a reason from the right.
                    cell(spanLeft, width - spanLeft, line.result,
                         line.entry ? Qt::AlignLeft : Qt::AlignRight, true);
                }
            }
        }
        out.rows.push_back(std::move(row));
        y += out.lineHeight;
    }
    return out;
}

StandingsView::StandingsView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Standings"));
    setFocusPolicy(Qt::NoFocus);
    // The Ignored policy and zero minimum hint let the surrounding layout size the view, not its
    // content.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
}

void StandingsView::SetPage(const StandingsPage& page) {
    if (page == page_) {
        return;
    }
    page_ = page;
    update();
}

void StandingsView::SetLook(int pixelSize, const QColor& heading, const QColor& text) {
    // The line count depends on the letter size, so it is compared across the change.
    const int before = LinesThatFit();
    pixelSize_ = pixelSize;
    heading_ = heading;
    text_ = text;
    update();
    if (LinesThatFit() != before && OnLinesChanged) {
        OnLinesChanged(*this);
    }
}

int StandingsView::LinesThatFit() const {
    // At least two lines, like PageStandings' minimum; max(1) avoids dividing by a zero line
    // height.
    return std::max(2, height() / std::max(1, StandingsLineHeight(pixelSize_)));
}

StandingsLayout StandingsView::Layout() const {
    return LayOutStandings(page_, width(), pixelSize_,
                           [](int size) { return platform::ArialFont(size); });
}

void StandingsView::resizeEvent(QResizeEvent* event) {
    // The same formula on the old size. On the first resize, the old size is invalid, which gives
    // 0 here and so 2.
    const int before =
        std::max(2, event->oldSize().height() / std::max(1, StandingsLineHeight(pixelSize_)));
    QWidget::resizeEvent(event);
    if (LinesThatFit() != before && OnLinesChanged) {
        OnLinesChanged(*this);
    }
}

void StandingsView::paintEvent(QPaintEvent*) {
    const StandingsLayout layout = Layout();
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(platform::ArialFont(layout.pixelSize));
    for (const StandingsRow& row : layout.rows) {
        p.setPen(row.heading ? heading_ : row.quiet ? kQuiet : text_);
        for (const StandingsCell& cell : row.cells) {
            p.drawText(cell.rect, cell.align | Qt::AlignVCenter | Qt::TextSingleLine, cell.text);
        }
    }
}

}  // namespace audience
