// What the primitives share once a shape is clipped: wide arithmetic for
// the exact clip tests, rounding division, the colour a fill paints, and
// the one span writer.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/canvas.h"

namespace gfx {

// Products of two 64-bit coordinates and lengths fit without overflow.
// GCC and Clang have the type on every 64-bit target, Windows' (mingw-w64)
// among them; __extension__ keeps -Wpedantic quiet about it.
#if !defined(__SIZEOF_INT128__)
#error "the surface needs a 128-bit integer type: GCC or Clang for a 64-bit target"
#endif
__extension__ typedef __int128 Wide;

// The largest s with s * s <= v, for 0 <= v; exact for every such v.
Wide IntegerSqrt(Wide v);

// Division rounding toward minus and plus infinity; b > 0.
template <typename T>
constexpr T FloorDiv(T a, T b) {
    T q = a / b;
    if (a % b != 0 && a < 0) --q;
    return q;
}

template <typename T>
constexpr T CeilDiv(T a, T b) {
    T q = a / b;
    if (a % b != 0 && a > 0) ++q;
    return q;
}

// The empty pattern paints the background whatever the fill colour.
inline uint8_t FillColor(const Pen& pen) { return pen.fillPattern == FillPattern::kEmpty ? pen.background : pen.fillColor; }

// Paints x1 .. x2 of row y, both ends included, trimmed to the canvas
// width; x1 > x2 paints nothing. The row must be on the canvas.
inline void WriteSpan(Canvas c, int64_t y, int64_t x1, int64_t x2, uint8_t color) {
    assert(y >= 0 && y < c.height);
    x1 = std::max<int64_t>(x1, 0);
    x2 = std::min<int64_t>(x2, c.width - 1);
    if (x1 > x2) return;
    assert(x2 < c.stride);
    std::memset(c.pixels + y * c.stride + x1, color, static_cast<size_t>(x2 - x1 + 1));
}

}  // namespace gfx
