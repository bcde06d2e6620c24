// Clearing and filled rectangles.
#include <algorithm>

#include "platform/canvas.h"
#include "platform/raster.h"

namespace gfx {

void Clear(Canvas c, uint8_t color) {
    // Going row by row leaves any bytes between width and stride untouched.
    for (int y = 0; y < c.height; ++y) WriteSpan(c, y, 0, c.width - 1, color);
}

void FillRect(Canvas c, const Pen& pen, int x1, int y1, int x2, int y2) {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    // WriteSpan trims only x, so rows are clamped here; a rectangle wholly above or below leaves
    // y1 > y2.
    y1 = std::max(y1, 0);
    y2 = std::min(y2, c.height - 1);
    const uint8_t color = FillColor(pen);
    for (int y = y1; y <= y2; ++y) WriteSpan(c, y, x1, x2, color);
}

}  // namespace gfx
