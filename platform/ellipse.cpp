// Filled ellipses with a one-pixel outline.
//
// The pixel (cx + dx, cy + dy) belongs to the ellipse when
//     (dx / (rx + 1/2))^2 + (dy / (ry + 1/2))^2 <= 1,
// which, in whole numbers with X = 2 rx + 1 and Y = 2 ry + 1, is
//     (2 dx Y)^2 <= X^2 (Y^2 - 4 dy^2).
// Half a pixel beyond each radius makes the shape reach exactly rx and ry
// from the centre (the next pixel, rx + 1, is out) and keeps the top and
// bottom rows short flats rather than single points. Each row is then one
// span, cx - w .. cx + w, with w its half-width (-1 for rows outside).
//
// The outline is the set of ellipse pixels with a neighbour to the left,
// right, above or below that is not in the ellipse; on one row that is the
// span ends, plus whatever overhangs the shorter of the rows above and
// below. It is therefore closed and 8-connected at any proportions.
//
// Only rows that meet the canvas are visited, and spans are clipped in x,
// so huge radii cost no more than the canvas height.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/canvas.h"
#include "platform/raster.h"

namespace gfx {
namespace {

Wide IntegerSqrt(Wide v) {  // v >= 0; the largest s with s * s <= v
    Wide s = static_cast<Wide>(std::sqrt(static_cast<long double>(v)));
    while (s > 0 && s * s > v) --s;
    while ((s + 1) * (s + 1) <= v) ++s;
    return s;
}

struct Shape {
    int64_t rx;
    int64_t ry;
    // Half-width of row dy, counted from the centre row; -1 beyond the top
    // and bottom rows.
    int64_t HalfWidth(int64_t dy) const {
        if (dy < -ry || dy > ry) return -1;
        const Wide X = 2 * rx + 1;
        const Wide Y = 2 * ry + 1;
        const Wide room = X * X * (Y * Y - Wide(4) * dy * dy);
        return static_cast<int64_t>(IntegerSqrt(room) / (2 * Y));
    }
};

}  // namespace

void FillEllipse(Canvas c, const Pen& pen, int cx, int cy, int rx, int ry) {
    if (c.width <= 0 || c.height <= 0) return;
    const Shape shape{std::abs(static_cast<int64_t>(rx)), std::abs(static_cast<int64_t>(ry))};
    const int64_t top = std::max<int64_t>(static_cast<int64_t>(cy) - shape.ry, 0);
    const int64_t bottom = std::min<int64_t>(static_cast<int64_t>(cy) + shape.ry, c.height - 1);
    if (top > bottom) return;
    const uint8_t fill = FillColor(pen);

    // A sliding window of half-widths: the row above, this row, the row below.
    int64_t above = shape.HalfWidth(top - 1 - cy);
    int64_t here = shape.HalfWidth(top - cy);
    for (int64_t y = top; y <= bottom; ++y) {
        const int64_t below = shape.HalfWidth(y + 1 - cy);
        // Pixels with |dx| <= inner have ellipse pixels on all four sides.
        const int64_t inner = std::min({above, below, here - 1});
        WriteSpan(c, y, cx - here, cx + here, fill);
        WriteSpan(c, y, cx - here, cx - inner - 1, pen.color);
        WriteSpan(c, y, cx + inner + 1, cx + here, pen.color);
        above = here;
        here = below;
    }
}

}  // namespace gfx
