// Drawing primitives over a plain pixel buffer.
//
// Every primitive takes the canvas it draws on and the pen state it draws
// with, clips its shape to the canvas once, and then writes only pixels that
// lie inside it, without further checks. Coordinates are plain ints so that a
// caller may translate a shape (the clipping property test draws on a larger
// canvas with an offset); the graphics API narrows them to 16 bits first.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/colors.h"

namespace gfx {

// A rectangle of palette indices; row y starts at pixels + y * stride.
struct Canvas {
    uint8_t* pixels;
    int width;
    int height;
    int stride;
};

struct Point {
    int x;
    int y;
};

// What the pen's settings mean to the primitives. The graphics operations
// take the classic numbers (platform/styles.h) and map them onto these.
enum class LineStyle : uint8_t { kSolid, kDotted };
enum class FillPattern : uint8_t { kEmpty, kSolid };  // empty paints the background
enum class LineWidth : uint8_t { kNormal = 1, kThick = 3 };  // pixels across

// The pen: what the graphics settings mean at the moment of a call.
struct Pen {
    uint8_t color = kWhite;       // lines, outlines, text
    uint8_t background = kBlack;  // what clearing and the empty fill paint
    FillPattern fillPattern = FillPattern::kSolid;
    uint8_t fillColor = kWhite;
    LineStyle lineStyle = LineStyle::kSolid;
    LineWidth thickness = LineWidth::kNormal;
};

// Paints the whole canvas in one colour.
void Clear(Canvas c, uint8_t color);

// Fills the rectangle with both corners included, in the fill style; the
// corners may come in any order. No outline.
void FillRect(Canvas c, const Pen& pen, int x1, int y1, int x2, int y2);

// A line in the pen's colour, style and thickness. A dotted line's pattern
// starts at (x1, y1) and runs on along the line, whatever its slope.
void DrawLine(Canvas c, const Pen& pen, int x1, int y1, int x2, int y2);

// Fills the ellipse centred on (cx, cy), which covers cx - rx .. cx + rx and
// cy - ry .. cy + ry, in the fill style, then draws its one-pixel outline in
// the pen colour.
void FillEllipse(Canvas c, const Pen& pen, int cx, int cy, int rx, int ry);

// Fills the polygon through the n points in the fill style, then outlines it
// in the pen's colour, style and thickness. The outline runs from point to
// point; a caller closes it by repeating the first point at the end.
void FillPolygon(Canvas c, const Pen& pen, const Point* points, int n);

// Sets the pixels of the 8 x 8 glyphs of text, left to right from the
// top-left corner (x, y), in the pen colour. Nothing else is touched.
void DrawText(Canvas c, const Pen& pen, int x, int y, std::string_view text);

}  // namespace gfx
