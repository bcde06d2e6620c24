// The drawing primitives pixel by pixel: lines (thin, thick, dotted),
// filled rectangles, ellipses, polygons, and text in the built-in font.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/canvas.h"
#include "platform/font8x8.h"
#include "platform/raster.h"
#include "platform/scanline_fill.h"
#include "tests/guarded_canvas.h"

namespace {

using Pixels = std::vector<std::pair<int, int>>;

// Draws small pictures on guarded canvases and compares them with pixel sets worked out by hand,
// by a formula or from a simpler primitive. The helpers make a pen, draw one shape on a fresh
// canvas, check that the guards around it are untouched and hand back the pixels. The thin solid
// line is the reference for thick and dotted lines and for polygon outlines, so when line tests
// fail together the thin ones are the place to start. The whole-number square root is tested by
// itself, and the text tests take the font's own rows as their reference.
constexpr uint8_t kInk = 15;

// Sets just the three line properties; the fill and background keep the defaults of a new pen.
gfx::Pen PenOf(uint8_t color, gfx::LineStyle style = gfx::LineStyle::kSolid,
              gfx::LineWidth thickness = gfx::LineWidth::kNormal) {
    gfx::Pen pen;
    pen.color = color;
    pen.lineStyle = style;
    pen.thickness = thickness;
    return pen;
}

// Orders pixels by row and then by column, the order in which PixelsOf results are compared here.
// Pairs sort by x first on their own, so a list taken from a std::set has to pass through this
// before it is compared.
Pixels Sorted(Pixels p) {
    std::sort(p.begin(), p.end(), [](auto a, auto b) { return a.second != b.second ? a.second < b.second : a.first < b.first; });
    return p;
}

// Coordinates must lie within w by h for the whole line to come back; by default that is 0 to 23
// both ways. The guard check is an EXPECT because ASSERT cannot be used in a function that returns
// a value.
Pixels LinePixels(int x1, int y1, int x2, int y2, const gfx::Pen& pen, int w = 24, int h = 24) {
    GuardedCanvas g(w, h);
    gfx::DrawLine(g.canvas(), pen, x1, y1, x2, y2);
    EXPECT_TRUE(g.GuardsIntact());
    return g.PixelsOf(pen.color);
}

// ---- lines -----------------------------------------------------------------

struct LineCase {
    const char* what;
    int x1, y1, x2, y2;
    Pixels expected;  // in any order
};

TEST(Line, ThinLinesSetExactlyTheNearestPixelsIncludingBothEnds) {
    // In the shallow case y rises by a third per column: x = 1 gives 0.33 and stays on row 0, x =
    // 2 gives 0.67 and goes to row 1, x = 5 gives 1.67 and goes to row 2. None of these lines
    // passes exactly halfway between two pixels, so no rule for ties is fixed here.
    const LineCase cases[] = {
        {"horizontal", 2, 3, 6, 3, {{2, 3}, {3, 3}, {4, 3}, {5, 3}, {6, 3}}},
        {"horizontal leftwards", 6, 3, 2, 3, {{2, 3}, {3, 3}, {4, 3}, {5, 3}, {6, 3}}},
        {"vertical", 4, 1, 4, 4, {{4, 1}, {4, 2}, {4, 3}, {4, 4}}},
        {"diagonal", 1, 1, 4, 4, {{1, 1}, {2, 2}, {3, 3}, {4, 4}}},
        {"anti-diagonal", 4, 1, 1, 4, {{4, 1}, {3, 2}, {2, 3}, {1, 4}}},
        {"shallow", 0, 0, 6, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 2}, {6, 2}}},
        {"steep", 0, 0, 2, 6, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {1, 4}, {2, 5}, {2, 6}}},
        {"steep upwards", 2, 6, 0, 0, {{2, 6}, {2, 5}, {1, 4}, {1, 3}, {1, 2}, {0, 1}, {0, 0}}},
        {"a single point", 3, 3, 3, 3, {{3, 3}}},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(LinePixels(c.x1, c.y1, c.x2, c.y2, PenOf(kInk)), Sorted(c.expected));
    }
}

TEST(Line, EveryStepMovesOnePixelAlongTheLongerAxis) {
    // A thin line is one pixel per column (or row), 8-connected, from end to end.
    const int lines[][4] = {{0, 0, 23, 5}, {3, 20, 21, 2}, {5, 0, 9, 23}, {20, 23, 1, 0}, {0, 11, 23, 12}};
    for (const auto& l : lines) {
        SCOPED_TRACE(::testing::Message() << l[0] << "," << l[1] << " - " << l[2] << "," << l[3]);
        const Pixels p = LinePixels(l[0], l[1], l[2], l[3], PenOf(kInk));
        // A line from (0, 0) to (23, 5) takes 23 steps along x and so has 24 pixels; a second
        // pixel in some column would break the count.
        const int major = std::max(std::abs(l[2] - l[0]), std::abs(l[3] - l[1]));
        EXPECT_EQ(static_cast<int>(p.size()), major + 1);
        const std::set<std::pair<int, int>> set(p.begin(), p.end());
        EXPECT_TRUE(set.count({l[0], l[1]}));
        EXPECT_TRUE(set.count({l[2], l[3]}));
    }
}

TEST(Line, ThickLineIsTheThinLineWidenedByOneOnEachSideAcrossItsLongerAxis) {
    // The lines keep a pixel clear of the canvas edge on the sides where they are widened, because
    // the expected set is not clipped.
    const int lines[][4] = {{2, 5, 18, 5}, {6, 2, 6, 20}, {1, 1, 20, 7}, {3, 21, 9, 2}, {2, 2, 18, 18}, {12, 12, 12, 12}};
    for (const auto& l : lines) {
        SCOPED_TRACE(::testing::Message() << l[0] << "," << l[1] << " - " << l[2] << "," << l[3]);
        // A tie counts as x-major, so the 45 degree line is widened up and down, and the single
        // point (12, 12) becomes a column of three, rows 11 to 13.
        const bool xMajor = std::abs(l[2] - l[0]) >= std::abs(l[3] - l[1]);
        std::set<std::pair<int, int>> expected;
        for (auto [x, y] : LinePixels(l[0], l[1], l[2], l[3], PenOf(kInk)))
            for (int d = -1; d <= 1; ++d) expected.insert(xMajor ? std::pair{x, y + d} : std::pair{x + d, y});
        const Pixels thick = LinePixels(l[0], l[1], l[2], l[3], PenOf(kInk, gfx::LineStyle::kSolid, gfx::LineWidth::kThick));
        EXPECT_EQ(thick, Sorted(Pixels(expected.begin(), expected.end())));
    }
}

TEST(Line, ThickHorizontalLineHasAThreePixelCrossSection) {
    GuardedCanvas g(12, 10);
    gfx::DrawLine(g.canvas(), PenOf(kInk, gfx::LineStyle::kSolid, gfx::LineWidth::kThick), 2, 5, 8, 5);
    // The ends are not lengthened: the line covers columns 2 to 8 on rows 4 to 6, 21 pixels in
    // all.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 12; ++x)
            EXPECT_EQ(g.at(x, y), (x >= 2 && x <= 8 && y >= 4 && y <= 6) ? kInk : 0) << x << "," << y;
}

TEST(Line, DottedPatternStartsAtTheFirstPointAndRunsAlongTheLine) {
    const gfx::Pen dotted = PenOf(kInk, gfx::LineStyle::kDotted);
    // Two on, two off, counted in steps from (x1, y1).
    EXPECT_EQ(LinePixels(0, 0, 7, 0, dotted), (Pixels{{0, 0}, {1, 0}, {4, 0}, {5, 0}}));
    // Drawn leftwards, steps 0 and 1 fall on x = 7 and 6 and steps 4 and 5 on x = 3 and 2, so the
    // gaps are not where the rightward line has them.
    EXPECT_EQ(LinePixels(7, 0, 0, 0, dotted), (Pixels{{2, 0}, {3, 0}, {6, 0}, {7, 0}}));
    // Here y is the longer axis, so the steps count rows: rows 0, 1, 4, 5, 8 and 9 are drawn.
    EXPECT_EQ(LinePixels(0, 0, 2, 9, dotted), Sorted({{0, 0}, {0, 1}, {1, 4}, {1, 5}, {2, 8}, {2, 9}}));
    // At any slope, the dots are the thin line's steps 0, 1, 4, 5, 8, 9 ...
    const int lines[][4] = {{0, 0, 23, 9}, {21, 3, 2, 17}, {4, 23, 10, 0}};
    for (const auto& l : lines) {
        const Pixels thin = LinePixels(l[0], l[1], l[2], l[3], PenOf(kInk));
        const bool xMajor = std::abs(l[2] - l[0]) >= std::abs(l[3] - l[1]);
        Pixels expected;
        for (auto [x, y] : thin) {
            // The distance from the first point along the longer axis is the step number. On the
            // line from (21, 3) to (2, 17), x = 17 is step 4 and drawn, while x = 19 is step 2 and
            // left out.
            const int step = xMajor ? std::abs(x - l[0]) : std::abs(y - l[1]);
            if (step % 4 < 2) expected.emplace_back(x, y);
        }
        // No sorting is needed, since picking from the thin line's pixels keeps their row order.
        EXPECT_EQ(LinePixels(l[0], l[1], l[2], l[3], dotted), expected);
    }
}

TEST(Line, ADottedLineMovedElsewhereGivesTheSamePictureMoved) {
    // The pattern follows the line, not the screen position.
    const gfx::Pen pens[] = {PenOf(kInk, gfx::LineStyle::kDotted), PenOf(kInk, gfx::LineStyle::kDotted, gfx::LineWidth::kThick)};
    // The pattern repeats every four steps, so shifts by multiples of four could not tell a
    // pattern tied to the screen from one tied to the line. The x shifts of 1, 3 and 5 and the y
    // shift of 1 can.
    const int shifts[][2] = {{1, 0}, {0, 1}, {3, 2}, {5, 7}};
    for (const gfx::Pen& pen : pens)
        for (const auto& s : shifts) {
            const Pixels base = LinePixels(2, 3, 15, 11, pen, 40, 40);
            Pixels moved;
            for (auto [x, y] : base) moved.emplace_back(x + s[0], y + s[1]);
            EXPECT_EQ(LinePixels(2 + s[0], 3 + s[1], 15 + s[0], 11 + s[1], pen, 40, 40), Sorted(moved));
        }
}

TEST(Line, ThickDottedLineShowsOrHidesWholeCrossSections) {
    // From x = 1 to 20 there are 20 steps, half of them drawn, each three pixels high, which makes
    // the 30 counted below. That count also shows that nothing lies outside rows 3 to 5.
    const Pixels p = LinePixels(1, 4, 20, 4, PenOf(kInk, gfx::LineStyle::kDotted, gfx::LineWidth::kThick));
    std::set<std::pair<int, int>> set(p.begin(), p.end());
    for (int x = 1; x <= 20; ++x)
        for (int y = 3; y <= 5; ++y) EXPECT_EQ(set.count({x, y}) == 1, (x - 1) % 4 < 2) << x << "," << y;
    EXPECT_EQ(p.size(), 30u);
}

// ---- filled rectangles -----------------------------------------------------

TEST(Rect, BothCornersIncludedInAnyOrderAndEmptyFillPaintsTheBackground) {
    struct {
        int x1, y1, x2, y2;
    } corners[] = {{2, 3, 6, 5}, {6, 5, 2, 3}, {6, 3, 2, 5}};
    for (auto r : corners) {
        // The canvas starts in colour 9, so a pixel left alone differs from both the fill colour
        // and background colour 0.
        GuardedCanvas g(10, 8, 9);
        gfx::Pen pen;
        pen.fillColor = 4;
        gfx::FillRect(g.canvas(), pen, r.x1, r.y1, r.x2, r.y2);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 10; ++x) EXPECT_EQ(g.at(x, y), (x >= 2 && x <= 6 && y >= 3 && y <= 5) ? 4 : 9);
    }
    GuardedCanvas g(10, 8, 9);
    gfx::Pen empty;
    empty.fillPattern = gfx::FillPattern::kEmpty;
    empty.fillColor = 4;  // ignored by the empty fill
    empty.background = 0;
    // The rectangle runs past the right edge and is cut to 10 columns by 4 rows, hence 40 pixels
    // painted and the other 40 still in colour 9.
    gfx::FillRect(g.canvas(), empty, 0, 0, 20, 3);
    EXPECT_EQ(g.PixelsOf(0).size(), 40u);
    EXPECT_EQ(g.PixelsOf(9).size(), 40u);
    EXPECT_TRUE(g.GuardsIntact());
}

// ---- ellipses --------------------------------------------------------------

struct EllipseView {
    GuardedCanvas g;
    int cx, cy;
    // Counts outline and fill alike as part of the shape, as the canvas starts at 0 and no pen
    // here paints with 0. Places off the canvas count as outside, so callers may ask about
    // neighbours without checking bounds.
    bool In(int x, int y) const {
        return x >= 0 && y >= 0 && x < g.width() && y < g.height() && g.at(x, y) != 0;
    }
};

EllipseView DrawEllipse(int rx, int ry, uint8_t outline, uint8_t fill,
                        gfx::FillPattern pattern = gfx::FillPattern::kSolid) {
    // Leaves four empty pixels on each side: rx = 10 gives a width of 29 and a centre at 14, with
    // the shape on columns 4 to 24. The centre is the exact middle of the canvas, which the mirror
    // checks rely on.
    EllipseView v{GuardedCanvas(2 * rx + 9, 2 * ry + 9), rx + 4, ry + 4};
    gfx::Pen pen;
    pen.color = outline;
    pen.fillColor = fill;
    pen.fillPattern = pattern;
    // Differs from the outline and fill colours the tests pass, so the inside of an empty fill can
    // be told from both.
    pen.background = 7;
    gfx::FillEllipse(v.g.canvas(), pen, v.cx, v.cy, rx, ry);
    EXPECT_TRUE(v.g.GuardsIntact());
    return v;
}

TEST(Ellipse, CoversExactlyTheRadiiAroundTheCentre) {
    const int radii[][2] = {{10, 7}, {1, 1}, {3, 12}, {40, 2}, {6, 6}, {5, 0}, {0, 3}, {0, 0}};
    for (const auto& r : radii) {
        SCOPED_TRACE(::testing::Message() << "radii " << r[0] << "," << r[1]);
        const EllipseView v = DrawEllipse(r[0], r[1], 14, 2);
        // The starting values lie beyond any coordinate, so a picture with no outline pixel fails
        // the four comparisons below.
        int minX = 1 << 20, maxX = -1, minY = 1 << 20, maxY = -1;
        for (auto [x, y] : v.g.PixelsOf(14)) {
            minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
        }
        EXPECT_EQ(minX, v.cx - r[0]);
        EXPECT_EQ(maxX, v.cx + r[0]);
        EXPECT_EQ(minY, v.cy - r[1]);
        EXPECT_EQ(maxY, v.cy + r[1]);
        // Mirror symmetric about both axes through the centre.
        for (int y = 0; y < v.g.height(); ++y)
            for (int x = 0; x < v.g.width(); ++x) {
                // The width is 2 * cx + 1, so the mirrored column 2 * cx - x stays on the canvas
                // for each x; the same holds for the rows.
                ASSERT_EQ(v.g.at(x, y), v.g.at(2 * v.cx - x, y)) << x << "," << y;
                ASSERT_EQ(v.g.at(x, y), v.g.at(x, 2 * v.cy - y)) << x << "," << y;
            }
    }
}

TEST(Ellipse, OutlineIsTheRimOfTheShapeAndTheFillIsEverythingInside) {
    const int radii[][2] = {{10, 7}, {1, 1}, {3, 12}, {40, 2}, {6, 6}, {25, 18}};
    for (const auto& r : radii) {
        SCOPED_TRACE(::testing::Message() << "radii " << r[0] << "," << r[1]);
        const EllipseView v = DrawEllipse(r[0], r[1], 14, 2);
        // Each row is one unbroken run, and an outline pixel is exactly one
        // with a 4-neighbour outside the shape.
        for (int y = 0; y < v.g.height(); ++y) {
            int runs = 0;
            for (int x = 0; x < v.g.width(); ++x) {
                // A run begins where a pixel is inside and its left neighbour is not. Rows above
                // and below the shape have no run, so the limit is at most one and not exactly
                // one.
                if (v.In(x, y) && !v.In(x - 1, y)) ++runs;
                if (!v.In(x, y)) continue;
                // Diagonal neighbours do not matter. With radii 1 and 1 the shape is a 3 by 3
                // block, and its centre alone has all four neighbours inside, so one pixel is
                // filled and eight are outline.
                const bool rim = !v.In(x - 1, y) || !v.In(x + 1, y) || !v.In(x, y - 1) || !v.In(x, y + 1);
                EXPECT_EQ(v.g.at(x, y), rim ? 14 : 2) << x << "," << y << "\n" << v.g.Dump();
            }
            EXPECT_LE(runs, 1) << "row " << y;
        }
    }
}

TEST(Ellipse, NodeBodyHasFlatTopAndRoomForTwoDigits) {
    const EllipseView v = DrawEllipse(10, 7, 14, 2);
    // The top row is a short flat, not a single point.
    int top = 0;
    // Adds one for each pixel of the topmost row that belongs to the shape. With these radii the
    // row reaches three pixels to each side of the centre, seven in all, well over the limit.
    for (int x = 0; x < v.g.width(); ++x) top += v.In(x, v.cy - 7);
    EXPECT_GE(top, 3);
    // A two-digit key at (x - 7, y - 3) lies wholly on the fill.
    GuardedCanvas text(v.g.width(), v.g.height());
    // The text goes on a canvas of its own, the same size as the ellipse's, so its pixels can be
    // looked up in the untouched ellipse. Two cells are 16 wide with the last column blank, so the
    // digits span cx - 7 to cx + 7 and stay centred.
    gfx::DrawText(text.canvas(), PenOf(1), v.cx - 7, v.cy - 3, "88");
    const Pixels glyphs = text.PixelsOf(1);
    ASSERT_FALSE(glyphs.empty());
    for (auto [x, y] : glyphs) EXPECT_EQ(v.g.at(x, y), 2) << x << "," << y;
}

TEST(Ellipse, ZeroRadiiGiveALineOrAPointInTheOutlineColour) {
    // A radius of r covers 2 * r + 1 pixels, so 5 gives 11 and 3 gives 7. The shape is one pixel
    // thick, every pixel has a neighbour outside, and nothing is left to fill.
    const struct {
        int rx, ry;
        size_t pixels;
    } cases[] = {{0, 0, 1}, {5, 0, 11}, {0, 3, 7}};
    for (auto c : cases) {
        const EllipseView v = DrawEllipse(c.rx, c.ry, 14, 2);
        EXPECT_EQ(v.g.PixelsOf(14).size(), c.pixels);
        EXPECT_TRUE(v.g.PixelsOf(2).empty());
    }
}

TEST(Ellipse, EmptyFillPaintsTheBackgroundInside) {
    const EllipseView v = DrawEllipse(10, 7, 14, 2, gfx::FillPattern::kEmpty);
    EXPECT_TRUE(v.g.PixelsOf(2).empty());
    // 7 is the background that DrawEllipse gives its pen; the fill colour 2 must not appear at
    // all.
    EXPECT_EQ(v.g.at(v.cx, v.cy), 7);
    EXPECT_EQ(v.g.at(v.cx + 10, v.cy), 14);
}

// Every pixel, outline and fill alike, is exactly one that satisfies the
// shape's inequality (2 dx Y)^2 <= X^2 (Y^2 - 4 dy^2), X = 2 rx + 1 and
// Y = 2 ry + 1, worked out here in wide whole numbers without any root.
TEST(Ellipse, PixelsAreExactlyThoseInsideTheInequality) {
    const int radii[][2] = {{10, 7}, {1, 1}, {3, 12}, {40, 2}, {97, 61}, {2, 150}, {255, 254}, {0, 9}};
    for (const auto& r : radii) {
        SCOPED_TRACE(::testing::Message() << "radii " << r[0] << "," << r[1]);
        const EllipseView v = DrawEllipse(r[0], r[1], 14, 2);
        const gfx::Wide X = 2 * r[0] + 1, Y = 2 * r[1] + 1;
        for (int y = 0; y < v.g.height(); ++y)
            for (int x = 0; x < v.g.width(); ++x) {
                const gfx::Wide dx = x - v.cx, dy = y - v.cy;
                // For radii 10 and 7, X is 21 and Y is 15. At dy = 7 the right side is 441 * 29 =
                // 12789 and the left is 900 * dx * dx, so dx = 3 gives 8100 and is inside, while
                // dx = 4 gives 14400 and is outside.
                const bool inside = 4 * dy * dy <= Y * Y && (2 * dx * Y) * (2 * dx * Y) <= X * X * (Y * Y - 4 * dy * dy);
                ASSERT_EQ(v.In(x, y), inside) << x << "," << y;
            }
    }
}

// The root's defining property, checked with products that cannot overflow
// for any v below 2^127.
void ExpectRootOf(gfx::Wide v) {
    // Unsigned gives the one extra bit needed: for v just below 2^127 the square of s + 1 can pass
    // 2^127, which a signed 128-bit number cannot hold. The __extension__ mark keeps pedantic
    // builds from complaining about a type outside the standard.
    __extension__ typedef unsigned __int128 UWide;
    const UWide s = static_cast<UWide>(gfx::IntegerSqrt(v));
    const UWide u = static_cast<UWide>(v);
    // Streams have no output for 128-bit numbers, so the message prints the upper and lower 64
    // bits separately. A failed ASSERT returns from this helper alone, and the caller's loop goes
    // on.
    ASSERT_TRUE(s * s <= u && (s + 1) * (s + 1) > u)
        << "v = " << static_cast<uint64_t>(u >> 64) << ":" << static_cast<uint64_t>(u) << " gave " << static_cast<uint64_t>(s);
}

TEST(IntegerSqrt, EverySmallInputFollowsTheSquares) {
    // A running root steps up exactly at each square.
    gfx::Wide root = 0;
    for (gfx::Wide v = 0; v < (gfx::Wide(1) << 24); ++v) {
        // One step per value is enough because neighbouring squares are at least 1 apart: the root
        // becomes 1 at v = 1, 2 at v = 4 and 3 at v = 9. No other square root is needed for
        // reference.
        if ((root + 1) * (root + 1) <= v) ++root;
        ASSERT_EQ(gfx::IntegerSqrt(v), root) << static_cast<int64_t>(v);
    }
}

TEST(IntegerSqrt, ExactAtEverySquareAndBesideIt) {
    std::vector<gfx::Wide> roots;
    for (gfx::Wide s = 1; s < (gfx::Wide(1) << 21); ++s) roots.push_back(s);
    // Takes the roots on and beside each power of two, up to 2^63 + 2, whose square still fits
    // below 2^127.
    for (int k = 2; k < 64; ++k)
        for (int d = -2; d <= 2; ++d) roots.push_back((gfx::Wide(1) << k) + d);
    // Ellipses of every radius the drawing calls take, 0 .. 65535, give rows
    // up to (2 * 65535 + 1)^4 < 2^69; beyond that to the type's own limit.
    std::mt19937_64 random(29);
    // The two shifts give roots of up to 63 and up to 35 bits in turn; squares of the latter reach
    // 2^70 and so cover the ellipse range. Setting the lowest bit keeps the root from being 0, for
    // which s * s - 1 would be negative.
    for (int i = 0; i < 200000; ++i) roots.push_back(static_cast<gfx::Wide>(random() >> (i % 2 ? 29 : 1)) | 1);
    for (const gfx::Wide s : roots) {
        ASSERT_EQ(gfx::IntegerSqrt(s * s), s);
        // For s = 5 the four checks take 25, 24, 26 and 35, which must give 5, 4, 5 and 5.
        ASSERT_EQ(gfx::IntegerSqrt(s * s - 1), s - 1);
        ASSERT_EQ(gfx::IntegerSqrt(s * s + 1), s);
        ASSERT_EQ(gfx::IntegerSqrt(s * s + 2 * s), s) << "the last value before the next square";
    }
}

TEST(IntegerSqrt, RandomInputsOverTheWholeRange) {
    // The fixed seed gives the same numbers on each run, so a failure can be repeated.
    std::mt19937_64 random(350);
    for (int i = 0; i < 300000; ++i) {
        // Dropping one bit of the upper half leaves the sign bit clear once it is shifted up by
        // 64, so v is never negative.
        const gfx::Wide high = static_cast<gfx::Wide>(random() >> 1), low = static_cast<gfx::Wide>(random());
        const gfx::Wide v = (high << 64) | low;
        // Every size from a few bits to 127, the drawing's own below 2^69.
        ExpectRootOf(v >> (i % 120));
        // Uses the lower half alone, with shifts of 0 to 63, for inputs of 64 bits down to a
        // single one.
        ExpectRootOf(low >> (i % 64));
    }
    // The largest value and the square just below it.
    __extension__ typedef unsigned __int128 UWide;
    const gfx::Wide largest = static_cast<gfx::Wide>(~UWide(0) >> 1);
    // The whole part of the square root of 2^127 - 1, so the square of the next number no longer
    // fits the type. The ull suffix is needed because the value is above the signed 64-bit range.
    const gfx::Wide top = static_cast<gfx::Wide>(13043817825332782212ull);
    EXPECT_EQ(gfx::IntegerSqrt(largest), top);
    EXPECT_EQ(gfx::IntegerSqrt(top * top), top);
    EXPECT_EQ(gfx::IntegerSqrt(top * top - 1), top - 1);
}

// ---- polygons --------------------------------------------------------------

gfx::Pen FillPen(uint8_t fill) {
    // Leaves the outline colour and line style at their defaults; tests that look at the outline
    // set them or read pen.color.
    gfx::Pen pen;
    pen.fillColor = fill;
    return pen;
}

TEST(Polygon, RectangleFillTakesTopAndLeftEdgesButNotBottomAndRight) {
    GuardedCanvas g(12, 10);
    // The first point is repeated to close the outline, and the count of 5 includes it. The filled
    // part is columns 2 to 7 and rows 2 to 5.
    const gfx::Point square[] = {{2, 2}, {8, 2}, {8, 6}, {2, 6}, {2, 2}};
    gfx::FillPolygonInterior(g.canvas(), FillPen(4), square, 5);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 12; ++x) EXPECT_EQ(g.at(x, y), (x >= 2 && x < 8 && y >= 2 && y < 6) ? 4 : 0) << x << "," << y;
}

TEST(Polygon, PolygonsSharingEdgesCoverTheirUnionOnceWithNoGap) {
    // A 40 x 30 rectangle cut into a fan of slanted pieces around an inner
    // point and across two off-grid points of its border.
    const gfx::Point hub{17, 13};
    // The points (23, 0), (9, 30) and (0, 7) lie partway along a side and (40, 19) on the right
    // one, so the cuts from the hub have many different slopes.
    const gfx::Point rim[] = {{0, 0}, {23, 0}, {40, 0}, {40, 19}, {40, 30}, {9, 30}, {0, 30}, {0, 7}};
    const int n = 8;
    std::vector<int> count(48 * 40, 0);
    for (int i = 0; i < n; ++i) {
        // Each piece gets its own canvas, because painting them over one another would hide a
        // pixel covered twice. In count, 0 inside the rectangle means a gap and 2 an overlap.
        GuardedCanvas g(48, 40);
        // Three points without the first repeated, so the fill has to close the piece itself. The
        // remainder joins the last rim point back to the first.
        const gfx::Point piece[] = {hub, rim[i], rim[(i + 1) % n]};
        gfx::FillPolygonInterior(g.canvas(), FillPen(1), piece, 3);
        for (auto [x, y] : g.PixelsOf(1)) ++count[y * 48 + x];
    }
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 48; ++x) EXPECT_EQ(count[y * 48 + x], (x < 40 && y < 30) ? 1 : 0) << x << "," << y;
}

TEST(Polygon, SelfCrossingOutlineFillsEvenOdd) {
    // A five-pointed star drawn in one stroke: its centre is crossed twice.
    GuardedCanvas g(44, 44);
    // Going right from the centre (22, 24) a ray crosses two sides, near x = 29.7 and x = 30.1, so
    // the point counts as outside. From (22, 8) it crosses one, near x = 24.3, and the point is
    // filled.
    const gfx::Point star[] = {{22, 1}, {35, 40}, {2, 15}, {42, 15}, {9, 40}, {22, 1}};
    gfx::FillPolygonInterior(g.canvas(), FillPen(4), star, 6);
    EXPECT_EQ(g.at(22, 24), 0);  // centre
    EXPECT_EQ(g.at(22, 8), 4);   // top point
    EXPECT_EQ(g.at(6, 17), 4);   // left point
}

TEST(Polygon, TurnedBarIsFilledAndClosedByItsOutline) {
    GuardedCanvas g(60, 60);
    gfx::Pen pen = FillPen(4);
    pen.color = kInk;
    const gfx::Point bar[] = {{10, 40}, {45, 12}, {53, 22}, {18, 50}, {10, 40}};
    gfx::FillPolygon(g.canvas(), pen, bar, 5);
    for (const gfx::Point& p : bar) EXPECT_EQ(g.at(p.x, p.y), kInk);
    // Makes sure there is a fill to look at, since the neighbour loop below would pass on an empty
    // one.
    ASSERT_GT(g.PixelsOf(4).size(), 150u);
    // No fill pixel touches the outside: the outline closes the shape.
    for (auto [x, y] : g.PixelsOf(4)) {
        EXPECT_NE(g.at(x - 1, y), 0);
        EXPECT_NE(g.at(x + 1, y), 0);
        EXPECT_NE(g.at(x, y - 1), 0);
        EXPECT_NE(g.at(x, y + 1), 0);
    }
    // Every outline pixel is a pixel of one of the four sides.
    std::set<std::pair<int, int>> sides;
    // The sides are drawn from point i to point i + 1, as the list gives them. The repeated first
    // point supplies the end of the fourth side.
    for (int i = 0; i < 4; ++i)
        for (auto p : LinePixels(bar[i].x, bar[i].y, bar[i + 1].x, bar[i + 1].y, PenOf(kInk), 60, 60)) sides.insert(p);
    // Equality works both ways: no outline pixel lies off the sides, and the fill has not covered
    // any pixel of a side.
    EXPECT_EQ(g.PixelsOf(kInk), Sorted(Pixels(sides.begin(), sides.end())));
}

TEST(Polygon, OutlineFollowsThePenStyleAndThickness) {
    const gfx::Pen pens[] = {PenOf(kInk, gfx::LineStyle::kDotted), PenOf(kInk, gfx::LineStyle::kSolid, gfx::LineWidth::kThick)};
    const gfx::Point tri[] = {{3, 3}, {30, 8}, {12, 28}, {3, 3}};
    for (gfx::Pen pen : pens) {
        pen.fillColor = 4;
        GuardedCanvas g(40, 40);
        gfx::FillPolygon(g.canvas(), pen, tri, 4);
        GuardedCanvas lines(40, 40);
        // Each side is a separate line starting at its own first corner, so the dotted pattern has
        // to begin afresh at each corner to match.
        for (int i = 0; i < 3; ++i) gfx::DrawLine(lines.canvas(), pen, tri[i].x, tri[i].y, tri[i + 1].x, tri[i + 1].y);
        EXPECT_EQ(g.PixelsOf(kInk), lines.PixelsOf(kInk));
    }
}

TEST(Polygon, OneOrTwoPointsDrawAPointOrALine) {
    GuardedCanvas g(20, 20);
    const gfx::Point one[] = {{5, 6}};
    gfx::Pen pen = FillPen(4);
    gfx::FillPolygon(g.canvas(), pen, one, 1);
    EXPECT_EQ(g.PixelsOf(pen.color), (Pixels{{5, 6}}));
    GuardedCanvas h(20, 20);
    const gfx::Point two[] = {{2, 3}, {15, 9}};
    gfx::FillPolygon(h.canvas(), pen, two, 2);
    // The line must equal what DrawLine gives for the same two points, in the default outline
    // colour, and no fill colour may appear.
    EXPECT_EQ(h.PixelsOf(pen.color), LinePixels(2, 3, 15, 9, PenOf(pen.color), 20, 20));
    EXPECT_TRUE(h.PixelsOf(4).empty());
}

// ---- text ------------------------------------------------------------------

bool GlyphBit(unsigned char code, int col, int row) {
    const uint8_t* rows = gfx::GlyphRows(code);
    // The highest bit is the leftmost column: column 0 tests 0x80 and column 7 tests 0x01. A code
    // without a glyph has no rows and reads as blank.
    return rows != nullptr && (rows[row] & (0x80u >> col)) != 0;
}

TEST(Text, SetsOnlyTheGlyphPixelsAtTheCellAndLeavesTheRest) {
    GuardedCanvas g(30, 20, 9);
    gfx::DrawText(g.canvas(), PenOf(12), 5, 6, "Ag");
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x) {
            const int cell = (x - 5) / 8;
            const bool inText = x >= 5 && x < 21 && y >= 6 && y < 14;
            // The test of inText must come first, as it keeps cell within the two letters. With
            // the text at x = 5, x = 12 is the last column of the first cell and x = 13 the first
            // column of the second.
            const bool set = inText && GlyphBit("Ag"[cell], (x - 5) % 8, y - 6);
            EXPECT_EQ(g.at(x, y), set ? 12 : 9) << x << "," << y;
        }
}

TEST(Text, EachCharacterAdvancesOneEightPixelCell) {
    const struct {
        std::string text;
        std::string alone;  // what should stand in the last cell
    } cases[] = {{"AB", "B"}, {"Hi!", "!"}, {std::string("\x01Z"), "Z"}, {"\x7f\x80y", "y"}, {"9 9", "9"}};
    for (const auto& c : cases) {
        GuardedCanvas whole(60, 12);
        gfx::DrawText(whole.canvas(), PenOf(kInk), 3, 2, c.text);
        GuardedCanvas parts(60, 12);
        // Character k is drawn alone at 3 + 8 * k, so the two pictures agree only if the whole
        // string moves on by eight for each character, drawn or not.
        for (size_t k = 0; k < c.text.size(); ++k)
            gfx::DrawText(parts.canvas(), PenOf(kInk), 3 + 8 * static_cast<int>(k), 2, c.text.substr(k, 1));
        EXPECT_EQ(whole.Dump(), parts.Dump());
        GuardedCanvas last(60, 12);
        gfx::DrawText(last.canvas(), PenOf(kInk), 3 + 8 * static_cast<int>(c.text.size() - 1), 2, c.alone);
        GuardedCanvas tail(60, 12);
        gfx::DrawText(tail.canvas(), PenOf(kInk), 3 + 8 * static_cast<int>(c.text.size() - 1), 2,
                      c.text.substr(c.text.size() - 1));
        EXPECT_EQ(last.Dump(), tail.Dump());
    }
}

TEST(Text, StepBoxWordsFillTheirCells) {
    // The limits follow from eight columns per character: "Stop!" at x = 6 takes 40 columns, 6 to
    // 45. Its last inked column may then be 42 to 44, since column 45 stays blank and the final
    // glyph may be up to two columns narrower.
    const struct {
        const char* text;
        int x, minX, maxX;
    } cases[] = {{"Move Right", 0, 0, 79}, {"Move Left", 0, 0, 71}, {"Stop!", 6, 6, 45}};
    for (auto c : cases) {
        GuardedCanvas g(100, 30);
        gfx::DrawText(g.canvas(), PenOf(11), c.x, 12, c.text);
        const Pixels p = g.PixelsOf(11);
        ASSERT_FALSE(p.empty());
        int lo = 1000, hi = -1;
        for (auto [x, y] : p) {
            lo = std::min(lo, x), hi = std::max(hi, x);
            EXPECT_TRUE(y >= 12 && y <= 19);
        }
        EXPECT_EQ(lo, c.minX) << c.text;  // the first glyph starts at its cell's left edge
        EXPECT_LE(hi, c.maxX - 1) << c.text;  // the last cell keeps its blank column
        EXPECT_GE(hi, c.maxX - 3) << c.text;
    }
}

TEST(Text, FontHasAGlyphForEachPrintableCodeAndEnterOnly) {
    std::set<std::vector<uint8_t>> seen;
    for (int code = 0; code < 256; ++code) {
        const uint8_t* rows = gfx::GlyphRows(static_cast<unsigned char>(code));
        const bool printable = code >= 32 && code <= 126;
        if (!printable && code != 13) {
            EXPECT_EQ(rows, nullptr) << code;
            // There are no rows to look at for these codes, so the checks below would read through
            // a null pointer.
            continue;
        }
        ASSERT_NE(rows, nullptr) << code;
        const std::vector<uint8_t> glyph(rows, rows + gfx::kGlyphRows);
        // insert reports false when an equal glyph is already in the set, which catches one shape
        // given to two codes.
        EXPECT_TRUE(seen.insert(glyph).second) << "glyph of " << code << " repeats another";
        // The lowest bit is the right-hand column; keeping it clear leaves a gap between
        // neighbouring characters, which are drawn with no extra spacing.
        for (int r = 0; r < gfx::kGlyphRows; ++r) EXPECT_EQ(rows[r] & 1, 0) << "right column of " << code;
        const bool blank = std::all_of(glyph.begin(), glyph.end(), [](uint8_t b) { return b == 0; });
        EXPECT_EQ(blank, code == 32) << code;
    }
    // Capitals and digits are seven rows high; the descenders use row 7.
    for (const char* s : {"ABCDEFGHIJKLMNOPRSTUVWXYZ0123456789", "gjpqy"})
        for (const char* c = s; *c; ++c) {
            const uint8_t* rows = gfx::GlyphRows(static_cast<unsigned char>(*c));
            const bool descends = std::string("gjpqy").find(*c) != std::string::npos;
            // The letter Q is not in the list above, so its bottom row is not held to this rule.
            EXPECT_EQ(rows[7] != 0, descends) << *c;
            if (!descends) {
                EXPECT_NE(rows[0], 0) << *c;
                EXPECT_NE(rows[6], 0) << *c;
            }
        }
    // Digits use all seven columns, so two of them sit symmetric about the
    // blank column between them.
    for (char d = '0'; d <= '9'; ++d) {
        uint8_t cols = 0;
        // Gathers the columns used in any row. The result 0xFE means columns 0 to 6 are all used
        // and column 7 is blank, so two digits together are 15 columns wide.
        for (int r = 0; r < 8; ++r) cols |= gfx::GlyphRows(static_cast<unsigned char>(d))[r];
        EXPECT_EQ(cols, 0xFE) << d;
    }
}

TEST(Text, CodesWithoutAGlyphAndSpaceDrawNothing) {
    GuardedCanvas g(40, 12, 9);
    std::string nothing;
    for (int code = 0; code < 256; ++code)
        if ((code < 32 || code > 126) && code != 13) nothing += static_cast<char>(code);
    nothing += "    ";
    gfx::DrawText(g.canvas(), PenOf(kInk), 0, 2, nothing);
    gfx::DrawText(g.canvas(), PenOf(kInk), 3, 1, std::string(1, '\0'));
    EXPECT_TRUE(g.PixelsOf(kInk).empty());
    GuardedCanvas enter(40, 12);
    gfx::DrawText(enter.canvas(), PenOf(kInk), 0, 0, "\r");
    // Code 13 is the one control code with a glyph, so Enter has to leave a visible mark.
    EXPECT_GE(enter.PixelsOf(kInk).size(), 8u);
}

}  // namespace
