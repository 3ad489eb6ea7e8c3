/*
 * Builds a colour list of swatch entries: the constructor adds the 16 fixed colours and then the
 * user entry at kUserIndex, so the indices line up. Each entry keeps its colour as item data,
 * which Selected and UserColor read back, plus an icon and a hex tooltip. SetSelected looks among
 * the fixed entries first and rewrites the user entry only when none matches.
 */
#include "colorbox.h"

#include <QPainter>
#include <QPixmap>

namespace {
const QSize kSwatch(56, 14);
}

const std::array<TColor, 16>& TColorBox::StandardColors() {
    // black, maroon, green, olive, navy, purple, teal, grey, silver, red,
    // lime, yellow, blue, fuchsia, aqua, white
    static const std::array<TColor, 16> colors = {
        0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0x808080,
        0xC0C0C0, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF,
    };
    return colors;
}

// The fixed entries must be added before the user entry, because kUserIndex assumes the user entry
// is the 17th item.
TColorBox::TColorBox(QWidget* parent) : QComboBox(parent) {
    setIconSize(kSwatch);
    for (TColor color : StandardColors()) {
        addItem(QString());
        SetEntryColor(count() - 1, color);
    }
    addItem(QString());
    SetEntryColor(kUserIndex, 0x000000);
    setCurrentIndex(0);
}

// If a colour appears twice, the first matching fixed entry wins, and a fixed match leaves the
// user entry's colour as it was.
void TColorBox::SetSelected(TColor color) {
    const auto& fixed = StandardColors();
    for (int i = 0; i < static_cast<int>(fixed.size()); ++i) {
        if (fixed[i] == color) {
            setCurrentIndex(i);
            return;
        }
    }
    SetEntryColor(kUserIndex, color);
    setCurrentIndex(kUserIndex);
}

TColor TColorBox::Selected() const {
    const int index = currentIndex();
    // An empty list or a cleared selection gives index -1, which reads as black instead of invalid
    // item data.
    return index < 0 ? 0 : itemData(index).value<TColor>();
}

TColor TColorBox::UserColor() const {
    return itemData(kUserIndex).value<TColor>();
}

void TColorBox::SetEntryColor(int index, TColor color) {
    QPixmap swatch(kSwatch);
    swatch.fill(QColorFromTColor(color));
    QPainter painter(&swatch);
    painter.setPen(Qt::darkGray);
    // The outline is shrunk by one pixel so that its right and bottom edges fall inside the 56 x
    // 14 swatch.
    painter.drawRect(swatch.rect().adjusted(0, 0, -1, -1));
    painter.end();
    setItemIcon(index, QIcon(swatch));
    setItemData(index, QVariant::fromValue(color));
    // No name on the swatch, but a readable one for screen readers and hints.
    setItemData(index,
                QStringLiteral("#%1").arg(QColorFromTColor(color).rgb() & 0xFFFFFF, 6, 16,
                                          QLatin1Char('0')),
                Qt::ToolTipRole);
}
