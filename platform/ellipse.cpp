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
#include <bit>
#include <cassert>
#include <cmath>
#include <cstdint>

#include "platform/canvas.h"
#include "platform/raster.h"

namespace gfx {

// Bit by bit from the highest even power of four not above v: res holds the
// root found so far, shifted so that each step tries one more bit of it.
// Whole-number work only, so the result is exact at every size.
template <typename U>
static U RootBits(U v, int bits) {
    U res = 0;
    U bit = U(1) << ((bits - 1) & ~1);
    while (bit != 0) {
        if (v >= res + bit) {
            v -= res + bit;
            res = (res >> 1) + bit;
        } else {
            res >>= 1;
        }
        bit >>= 2;
    }
    return res;
}

Wide IntegerSqrt(Wide v) {
    assert(v >= 0);
    __extension__ typedef unsigned __int128 UWide;
    const UWide u = static_cast<UWide>(v);
    const uint64_t high = static_cast<uint64_t>(u >> 64);
    if (high == 0) {
        // The rows of every ellipse the surface can be asked for land here.
        const uint64_t low = static_cast<uint64_t>(u);
        if (low == 0) return 0;
        return static_cast<Wide>(RootBits<uint64_t>(low, 64 - std::countl_zero(low)));
    }
    return static_cast<Wide>(RootBits<UWide>(u, 128 - std::countl_zero(high)));
}

namespace {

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
