// The fill of a polygon without its outline: what FillPolygon paints before
// it draws the outline, for callers (and tests) that need the fill alone.
#pragma once

#include "platform/canvas.h"

namespace gfx {

// Paints the pixel centres inside the polygon closed from the last point
// back to the first, even-odd, with the top-left rule for centres on the
// boundary; in the fill style. Fewer than three points paint nothing.
void FillPolygonInterior(Canvas c, const Pen& pen, const Point* points, int n);

}  // namespace gfx
