/*
 * Fits the window one axis at a time, computing in 64 bits so an int32 start plus extent cannot
 * overflow.
 */
#include "app/windowbounds.h"

#include <algorithm>

namespace {

// One axis: the extent first, then the start that keeps it on the screen.
std::pair<int, int> FitAxis(std::int64_t start, std::int64_t extent, std::int64_t availableStart,
                            std::int64_t availableExtent, std::int64_t minimum) {
    // E.g. available width 1920, minimum 400: an extent 3000 becomes 1920, an extent 200 becomes
    // 400.
    const std::int64_t fitted = std::max(minimum, std::min(extent, availableExtent));
    // E.g. available 0..1920, fitted 800: the last start is 1120, so a start 1500 clamps to 1120.
    const std::int64_t last = std::max(availableStart, availableStart + availableExtent - fitted);
    return {static_cast<int>(std::clamp(start, availableStart, last)), static_cast<int>(fitted)};
}

}  // namespace

QRect FitWindowBounds(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height,
                      const QRect& available, const QSize& minimum) {
    const auto [x, w] = FitAxis(left, width, available.left(), available.width(), minimum.width());
    const auto [y, h] = FitAxis(top, height, available.top(), available.height(), minimum.height());
    return {x, y, w, h};
}
