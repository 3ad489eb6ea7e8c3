#pragma once

#include <QRect>
#include <QSize>

#include <cstdint>

// The main window's outer bounds from stored (or design) values, kept on
// the available part of the screen: a size larger than the screen shrinks
// to it, a position that would put part of the window off the screen moves
// it back on. The minimum size wins over a screen smaller than it; then the
// window sits at the screen's top left corner. Values are taken as stored,
// so a hand-edited 0x7FFFFFFF is simply too large.
QRect FitWindowBounds(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height,
                      const QRect& available, const QSize& minimum);
