// Filled polygons, outlined through the line primitive.
//
// The fill samples pixel centres, which sit on whole coordinates, and
// follows the even-odd rule: a centre is inside when a ray from it to the
// left crosses the boundary an odd number of times. Centres that lie
// exactly on the boundary are decided the top-left way: an edge counts on
// the rows y with ymin <= y < ymax (its top row in, its bottom row out, and
// horizontal edges never), and a span covers x with xa <= x < xb between
// two crossings xa <= xb (its left end in, its right end out). Two polygons
// that share an edge thus split the pixels along it with no gap and none
// painted twice.
//
// For the fill the polygon is closed from the last point back to the
// first; the outline only joins the points in the order given, so a caller
// that wants it closed repeats the first point at the end.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/canvas.h"
#include "platform/raster.h"
#include "platform/scanline_fill.h"

namespace gfx {
namespace {

// An edge oriented downwards: y0 < y1.
struct Edge {
    int64_t x0, y0, x1, y1;
    // The first pixel centre at or right of the edge on row y (y0 <= y < y1).
    int64_t CeilCrossing(int64_t y) const {
        return x0 + static_cast<int64_t>(CeilDiv(Wide(y - y0) * (x1 - x0), Wide(y1 - y0)));
    }
};

}  // namespace

void FillPolygonInterior(Canvas c, const Pen& pen, const Point* points, int n) {
    if (points == nullptr || n < 3 || c.width <= 0 || c.height <= 0) return;
    std::vector<Edge> edges;
    edges.reserve(static_cast<size_t>(n));
    int64_t top = INT64_MAX;
    int64_t bottom = INT64_MIN;
    for (int i = 0; i < n; ++i) {
        const Point& p = points[i];
        const Point& q = points[(i + 1) % n];
        if (p.y == q.y) continue;
        const Edge e = p.y < q.y ? Edge{p.x, p.y, q.x, q.y} : Edge{q.x, q.y, p.x, p.y};
        edges.push_back(e);
        top = std::min(top, e.y0);
        bottom = std::max(bottom, e.y1);
    }
    if (edges.empty()) return;
    // Rows [top, bottom) hold centres that may be inside; keep those on the canvas.
    top = std::max<int64_t>(top, 0);
    bottom = std::min<int64_t>(bottom, c.height);
    const uint8_t color = FillColor(pen);

    std::vector<int64_t> crossings;
    crossings.reserve(edges.size());
    for (int64_t y = top; y < bottom; ++y) {
        crossings.clear();
        for (const Edge& e : edges)
            if (e.y0 <= y && y < e.y1) crossings.push_back(e.CeilCrossing(y));
        // Every closed boundary crosses a row an even number of times.
        std::sort(crossings.begin(), crossings.end());
        // A span covers its left crossing and stops short of its right one.
        for (size_t k = 0; k + 1 < crossings.size(); k += 2)
            WriteSpan(c, y, crossings[k], crossings[k + 1] - 1, color);
    }
}

void FillPolygon(Canvas c, const Pen& pen, const Point* points, int n) {
    if (points == nullptr || n <= 0 || c.width <= 0 || c.height <= 0) return;
    FillPolygonInterior(c, pen, points, n);
    if (n == 1) {
        DrawLine(c, pen, points[0].x, points[0].y, points[0].x, points[0].y);
        return;
    }
    for (int i = 0; i + 1 < n; ++i) DrawLine(c, pen, points[i].x, points[i].y, points[i + 1].x, points[i + 1].y);
}

}  // namespace gfx
