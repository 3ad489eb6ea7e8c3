/*
 * Converts between Windows colour values and QColor. Red sits in the low byte, so QColor(0x11,
 * 0x22, 0x33) becomes 0x00332211.
 */
#include "colors.h"

QColor QColorFromTColor(TColor color) {
    return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                  static_cast<int>((color >> 16) & 0xFF));
}

TColor TColorFromQColor(const QColor& color) {
    const QColor rgb = color.toRgb();
    return static_cast<TColor>(rgb.red()) | (static_cast<TColor>(rgb.green()) << 8) |
           (static_cast<TColor>(rgb.blue()) << 16);
}
