// Clipping: every primitive stays inside its canvas whatever it is given,
// far-off shapes cost no more than their visible part, and what a clipped
// primitive shows is exactly what it would show on a larger canvas.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/canvas.h"
#include "tests/guarded_canvas.h"

namespace {

constexpr int kW = 640;
constexpr int kH = 350;

// One call of a primitive, with everything it needs, so that the same call
// can be made on two canvases with an offset.
struct Shape {
    enum Kind { kLine, kRect, kEllipse, kPolygon, kText } kind = kLine;
    gfx::Pen pen;
    std::vector<gfx::Point> points;  // ends, corners, centre
    int rx = 0, ry = 0;
    std::string text;

    void Draw(gfx::Canvas c, int dx, int dy) const {
        std::vector<gfx::Point> p = points;
        for (gfx::Point& q : p) q = {q.x + dx, q.y + dy};
        switch (kind) {
            case kLine: gfx::DrawLine(c, pen, p[0].x, p[0].y, p[1].x, p[1].y); break;
            case kRect: gfx::FillRect(c, pen, p[0].x, p[0].y, p[1].x, p[1].y); break;
            case kEllipse: gfx::FillEllipse(c, pen, p[0].x, p[0].y, rx, ry); break;
            case kPolygon: gfx::FillPolygon(c, pen, p.data(), static_cast<int>(p.size())); break;
            case kText: gfx::DrawText(c, pen, p[0].x, p[0].y, text); break;
        }
    }

    std::string Describe() const {
        static const char* names[] = {"line", "rect", "ellipse", "polygon", "text"};
        std::ostringstream s;
        s << names[kind] << " style " << int(pen.lineStyle) << " width " << int(pen.thickness) << " fill "
          << int(pen.fillPattern) << " points";
        for (const gfx::Point& q : points) s << " (" << q.x << "," << q.y << ")";
        if (kind == kEllipse) s << " radii " << rx << "," << ry;
        if (kind == kText) s << " text of " << text.size();
        return s.str();
    }
};

Shape MakeShape(Shape::Kind kind, gfx::Pen pen, std::vector<gfx::Point> points, int rx = 0, int ry = 0,
                std::string text = {}) {
    Shape s;
    s.kind = kind;
    s.pen = pen;
    s.points = std::move(points);
    s.rx = rx;
    s.ry = ry;
    s.text = std::move(text);
    return s;
}

gfx::Pen APen(gfx::LineStyle style = gfx::LineStyle::kSolid, gfx::LineWidth thickness = gfx::LineWidth::kNormal) {
    gfx::Pen pen;
    pen.color = 14;
    pen.fillColor = 4;
    pen.background = 2;
    pen.lineStyle = style;
    pen.thickness = thickness;
    return pen;
}

// ---- extreme arguments -----------------------------------------------------

TEST(Clipping, ExtremeArgumentsStayInsideTheCanvas) {
    const int lo = -32768, hi = 32767;
    const std::vector<Shape> shapes = {
        MakeShape(Shape::kLine, APen(), {{lo, lo}, {hi, hi}}),
        MakeShape(Shape::kLine, APen(gfx::LineStyle::kDotted, gfx::LineWidth::kThick), {{hi, lo}, {lo, hi}}),
        MakeShape(Shape::kLine, APen(gfx::LineStyle::kSolid, gfx::LineWidth::kThick), {{lo, -1}, {hi, -1}}),
        MakeShape(Shape::kLine, APen(gfx::LineStyle::kSolid, gfx::LineWidth::kThick), {{kW, lo}, {kW, hi}}),
        MakeShape(Shape::kLine, APen(), {{lo, 0}, {lo, 0}}),
        MakeShape(Shape::kLine, APen(), {{lo, 17}, {hi, 18}}),
        MakeShape(Shape::kLine, APen(), {{3, lo}, {4, hi}}),
        MakeShape(Shape::kRect, APen(), {{lo, lo}, {hi, hi}}),
        MakeShape(Shape::kRect, APen(), {{kW, kH}, {hi, hi}}),
        MakeShape(Shape::kEllipse, APen(), {{320, 175}}, 65535, 65535),
        MakeShape(Shape::kEllipse, APen(), {{lo, lo}}, 65535, 65535),
        MakeShape(Shape::kEllipse, APen(), {{hi, 175}}, 65535, 3),
        MakeShape(Shape::kEllipse, APen(), {{320, hi}}, 0, 65535),
        MakeShape(Shape::kEllipse, APen(), {{-10, -7}}, 10, 7),
        MakeShape(Shape::kEllipse, APen(), {{kW + 10, kH + 7}}, 10, 7),
        MakeShape(Shape::kPolygon, APen(gfx::LineStyle::kSolid, gfx::LineWidth::kThick), {{lo, lo}, {hi, lo}, {hi, hi}, {lo, hi}, {lo, lo}}),
        MakeShape(Shape::kPolygon, APen(), {{lo, hi}, {hi, 0}, {lo, lo}, {lo, hi}}),
        MakeShape(Shape::kPolygon, APen(), {{hi, hi}}),
        MakeShape(Shape::kText, APen(), {{lo, 100}}, 0, 0, std::string(32767, 'W')),
        MakeShape(Shape::kText, APen(), {{-7, -7}}, 0, 0, "gjpqy"),
        MakeShape(Shape::kText, APen(), {{kW - 1, kH - 1}}, 0, 0, "MW"),
        MakeShape(Shape::kText, APen(), {{hi, hi}}, 0, 0, std::string(32767, 'W')),
    };
    for (const Shape& s : shapes) {
        SCOPED_TRACE(s.Describe());
        GuardedCanvas g(kW, kH);
        s.Draw(g.canvas(), 0, 0);
        EXPECT_TRUE(g.GuardsIntact());
    }
}

TEST(Clipping, FarEndsDrawTheSameVisiblePixels) {
    // The diagonal from corner to corner of the 16-bit plane crosses the
    // screen exactly on x == y.
    GuardedCanvas g(kW, kH);
    gfx::DrawLine(g.canvas(), APen(), -32768, -32768, 32767, 32767);
    const auto diagonal = g.PixelsOf(14);
    ASSERT_EQ(diagonal.size(), static_cast<size_t>(kH));
    for (auto [x, y] : diagonal) EXPECT_EQ(x, y);

    // A long dotted line keeps the phase it has counted from its far start.
    GuardedCanvas d(kW, kH);
    gfx::DrawLine(d.canvas(), APen(gfx::LineStyle::kDotted), -32767, 5, 32767, 5);
    for (int x = 0; x < kW; ++x) EXPECT_EQ(d.at(x, 5) == 14, (x + 32767) % 4 < 2) << x;

    // A huge ellipse around the screen fills it without its outline showing.
    GuardedCanvas e(kW, kH);
    gfx::FillEllipse(e.canvas(), APen(), 320, 175, 65535, 65535);
    EXPECT_EQ(e.PixelsOf(4).size(), static_cast<size_t>(kW * kH));

    // Text starting far to the left shows the cells that reach the screen,
    // in their places.
    GuardedCanvas t(kW, kH);
    gfx::DrawText(t.canvas(), APen(), -32768, 100, std::string(32767, 'H'));
    GuardedCanvas u(kW, kH);
    gfx::DrawText(u.canvas(), APen(), 0, 100, std::string(kW / 8, 'H'));
    EXPECT_EQ(t.Dump(), u.Dump());
}

TEST(Clipping, ShapesAtAndBeyondEachEdge) {
    // Each shape straddles or just misses an edge; its visible part must
    // match the same shape drawn wholly inside a canvas with room around it.
    for (int edge = 0; edge < 4; ++edge)
        for (int overlap : {-9, -1, 0, 1, 5, 12}) {
            // Position of a 20 x 16 box whose inside reaches `overlap` pixels
            // onto the screen across the edge.
            int x = 300, y = 160;
            if (edge == 0) x = overlap - 20;
            if (edge == 1) x = kW - overlap;
            if (edge == 2) y = overlap - 16;
            if (edge == 3) y = kH - overlap;
            const std::vector<Shape> shapes = {
                MakeShape(Shape::kLine, APen(gfx::LineStyle::kDotted, gfx::LineWidth::kThick), {{x, y}, {x + 19, y + 15}}),
                MakeShape(Shape::kLine, APen(gfx::LineStyle::kSolid, gfx::LineWidth::kThick), {{x + 19, y}, {x, y + 15}}),
                MakeShape(Shape::kRect, APen(), {{x, y}, {x + 19, y + 15}}),
                MakeShape(Shape::kEllipse, APen(), {{x + 10, y + 8}}, 9, 7),
                MakeShape(Shape::kPolygon, APen(), {{x, y + 3}, {x + 19, y}, {x + 15, y + 15}, {x, y + 3}}),
                MakeShape(Shape::kText, APen(), {{x, y + 4}}, 0, 0, "AVL!"),
            };
            for (const Shape& s : shapes) {
                SCOPED_TRACE(s.Describe());
                GuardedCanvas direct(kW, kH);
                s.Draw(direct.canvas(), 0, 0);
                ASSERT_TRUE(direct.GuardsIntact());
                GuardedCanvas roomy(kW + 80, kH + 80);
                s.Draw(roomy.canvas(), 40, 40);
                for (int py = 0; py < kH; ++py)
                    for (int px = 0; px < kW; ++px)
                        ASSERT_EQ(direct.at(px, py), roomy.at(px + 40, py + 40)) << px << "," << py;
            }
        }
}

// ---- the property: clipped equals cropped ----------------------------------

class RandomShapes {
public:
    explicit RandomShapes(uint32_t seed) : rng_(seed) {}

    Shape Next() {
        Shape s = MakeShape(static_cast<Shape::Kind>(Pick(0, 4)), RandomPen(), {});
        switch (s.kind) {
            case Shape::kLine:
            case Shape::kRect: s.points = {Coord(), Coord()}; break;
            case Shape::kEllipse:
                s.points = {Coord()};
                s.rx = Radius();
                s.ry = Radius();
                break;
            case Shape::kPolygon: {
                const int n = Pick(1, 7);
                for (int i = 0; i < n; ++i) s.points.push_back(Coord());
                if (n > 2 && Pick(0, 1)) s.points.push_back(s.points.front());
                break;
            }
            case Shape::kText: {
                s.points = {Coord()};
                const int length = Pick(0, 3) == 0 ? Pick(0, 9000) : Pick(0, 12);
                for (int i = 0; i < length; ++i) s.text += static_cast<char>(Pick(0, 255));
                break;
            }
        }
        return s;
    }

private:
    int Pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

    gfx::Pen RandomPen() {
        gfx::Pen pen = APen(Pick(0, 1) ? gfx::LineStyle::kDotted : gfx::LineStyle::kSolid,
                            Pick(0, 1) ? gfx::LineWidth::kThick : gfx::LineWidth::kNormal);
        pen.fillPattern = Pick(0, 3) == 0 ? gfx::FillPattern::kEmpty : gfx::FillPattern::kSolid;
        return pen;
    }

    // Near the screen, around its edges, far away, or anywhere in 16 bits.
    gfx::Point Coord() {
        switch (Pick(0, 3)) {
            case 0: return {Pick(-30, kW + 30), Pick(-30, kH + 30)};
            case 1: return {Pick(-400, kW + 400), Pick(-400, kH + 400)};
            case 2: return {Pick(-3000, 3000), Pick(-3000, 3000)};
            default: return {Pick(-32768, 32767), Pick(-32768, 32767)};
        }
    }

    int Radius() {
        switch (Pick(0, 3)) {
            case 0: return Pick(0, 3);
            case 1: return Pick(0, 40);
            case 2: return Pick(0, 1000);
            default: return Pick(0, 65535);
        }
    }

    std::mt19937 rng_;
};

TEST(Clipping, ClippedPictureEqualsTheMiddleOfAPictureThreeTimesAsLarge) {
    // On a 1920 x 1050 canvas the screen is the middle third; the same shape
    // moved by (640, 350) must show there exactly what it shows on a canvas
    // of the screen's own size.
    GuardedCanvas large(3 * kW, 3 * kH);
    GuardedCanvas screen(kW, kH);
    RandomShapes shapes(20240607);
    for (int i = 0; i < 1500; ++i) {
        const Shape s = shapes.Next();
        SCOPED_TRACE(::testing::Message() << "shape " << i << ": " << s.Describe());
        large.Clear(0);
        screen.Clear(0);
        s.Draw(large.canvas(), kW, kH);
        s.Draw(screen.canvas(), 0, 0);
        ASSERT_TRUE(large.GuardsIntact());
        ASSERT_TRUE(screen.GuardsIntact());
        bool same = true;
        int firstX = -1, firstY = -1;
        for (int y = 0; y < kH && same; ++y)
            for (int x = 0; x < kW && same; ++x)
                if (screen.at(x, y) != large.at(x + kW, y + kH)) {
                    same = false;
                    firstX = x;
                    firstY = y;
                }
        ASSERT_TRUE(same) << "first difference at " << firstX << "," << firstY;
    }
}

}  // namespace
