// Clearing and filled rectangles.
#include <algorithm>
#include <cstring>

#include "platform/canvas.h"

namespace gfx {

void Clear(Canvas c, uint8_t color) {
    for (int y = 0; y < c.height; ++y) std::memset(c.pixels + y * c.stride, color, c.width);
}

void FillRect(Canvas c, const Pen& pen, int x1, int y1, int x2, int y2) {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, c.width - 1);
    y2 = std::min(y2, c.height - 1);
    if (x1 > x2 || y1 > y2) return;
    const uint8_t color = pen.fillPattern == kEmptyFill ? pen.background : pen.fillColor;
    for (int y = y1; y <= y2; ++y) std::memset(c.pixels + y * c.stride + x1, color, x2 - x1 + 1);
}

}  // namespace gfx
