// Lines: one-pixel and three-pixel, solid and dotted.
//
// A line is walked along its major axis (the axis in which it is longer)
// one pixel per step; step i, counted from (x1, y1), lies i pixels along
// the major axis and q(i) = floor((2 i M + L) / (2 L)) pixels along the
// minor one, where L and M are the line's lengths in the two axes. That is
// the Bresenham choice (the nearest pixel, halves rounding away from the
// start), written in closed form so that the walk can begin at any step
// with exactly the state it would have had coming from the start. The
// visible part of the line is found first, as a range of steps; only those
// steps are walked.
//
// Dotted lines keep their pattern by step index from (x1, y1): a step is
// drawn when its bit of kDotPattern is set. A translated line therefore
// gives a translated picture, and clipping does not move the dots.
//
// A thick line is three pixels across, centred on the thin line: each step
// also sets the pixels one before and one after it along the minor axis.
#include <algorithm>
#include <cstdint>

#include "platform/canvas.h"
#include "platform/raster.h"

namespace gfx {
namespace {

// Two pixels on, two off, from the first step on.
constexpr unsigned kDotPattern = 0b0011;
constexpr int kDotPeriod = 4;

// The steps i in [0, length] at which start + sign * offset(i) lies in
// [lo, hi], for the major axis, where offset(i) = i.
bool ClipMajor(int64_t start, int sign, int64_t length, int64_t lo, int64_t hi, int64_t& first,
               int64_t& last) {
    int64_t from = sign > 0 ? lo - start : start - hi;
    int64_t to = sign > 0 ? hi - start : start - lo;
    first = std::max<int64_t>(from, 0);
    last = std::min<int64_t>(to, length);
    return first <= last;
}

}  // namespace

void DrawLine(Canvas c, const Pen& pen, int x1, int y1, int x2, int y2) {
    if (c.width <= 0 || c.height <= 0) return;
    const int64_t dx = static_cast<int64_t>(x2) - x1;
    const int64_t dy = static_cast<int64_t>(y2) - y1;
    const int64_t adx = dx < 0 ? -dx : dx;
    const int64_t ady = dy < 0 ? -dy : dy;

    // Major axis a, minor axis b. A single point counts as x-major.
    const bool xMajor = adx >= ady;
    const int64_t L = xMajor ? adx : ady;
    const int64_t M = xMajor ? ady : adx;
    const int64_t a1 = xMajor ? x1 : y1;
    const int64_t b1 = xMajor ? y1 : x1;
    const int sa = (xMajor ? dx : dy) < 0 ? -1 : 1;
    const int sb = (xMajor ? dy : dx) < 0 ? -1 : 1;
    const int64_t majorSize = xMajor ? c.width : c.height;
    const int64_t minorSize = xMajor ? c.height : c.width;
    const int half = pen.thickness == LineWidth::kThick ? 1 : 0;

    // Steps whose major coordinate is on the canvas.
    int64_t first = 0;
    int64_t last = 0;
    if (!ClipMajor(a1, sa, L, 0, majorSize - 1, first, last)) return;

    // Steps whose minor coordinate, widened by the half thickness, touches
    // the canvas: q(i) must lie in [qlo, qhi], and q is non-decreasing.
    const int64_t bLo = -half;
    const int64_t bHi = minorSize - 1 + half;
    int64_t qlo = sb > 0 ? bLo - b1 : b1 - bHi;
    int64_t qhi = sb > 0 ? bHi - b1 : b1 - bLo;
    qlo = std::max<int64_t>(qlo, 0);
    qhi = std::min<int64_t>(qhi, M);
    if (qlo > qhi) return;
    if (M > 0) {
        const Wide twoL = Wide(2) * L;
        const Wide twoM = Wide(2) * M;
        // q(i) >= qlo  <=>  2 i M + L >= 2 L qlo
        const Wide iLo = CeilDiv(twoL * qlo - L, twoM);
        // q(i) <= qhi  <=>  2 i M + L <= 2 L (qhi + 1) - 1
        const Wide iHi = FloorDiv(twoL * (qhi + 1) - L - 1, twoM);
        if (iLo > first) first = static_cast<int64_t>(iLo);
        if (iHi < last) last = static_cast<int64_t>(iHi);
        if (first > last) return;
    }

    // Bresenham state at step `first`: q and the remainder of 2 i M + L
    // over 2 L. Each step adds 2 M <= 2 L to the numerator, so the minor
    // coordinate moves by at most one per step.
    const int64_t twoL = 2 * L;
    const int64_t twoM = 2 * M;
    int64_t q = 0;
    int64_t r = 0;
    if (L > 0) {
        const Wide numerator = Wide(2) * first * M + L;
        q = static_cast<int64_t>(numerator / twoL);
        r = static_cast<int64_t>(numerator % twoL);
    }

    uint8_t* const pixels = c.pixels;
    const int64_t stride = c.stride;
    const uint8_t color = pen.color;
    const bool dotted = pen.lineStyle == LineStyle::kDotted;
    for (int64_t i = first; i <= last; ++i) {
        if (!dotted || ((kDotPattern >> (i % kDotPeriod)) & 1u) != 0) {
            const int64_t a = a1 + sa * i;
            const int64_t b = b1 + sb * q;
            // a is on the canvas by the major clip; b is within half of it
            // by the minor clip, so only the cross-section needs trimming.
            const int64_t from = std::max<int64_t>(b - half, 0);
            const int64_t to = std::min<int64_t>(b + half, minorSize - 1);
            for (int64_t m = from; m <= to; ++m) {
                if (xMajor)
                    pixels[m * stride + a] = color;
                else
                    pixels[a * stride + m] = color;
            }
        }
        r += twoM;
        if (r >= twoL) {
            r -= twoL;
            ++q;
        }
    }
}

}  // namespace gfx
